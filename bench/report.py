#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The tables of docs/PERFORMANCE.md from one run of scripts/bench: each figure's median with the
# middle half of its runs (the spread), each paired ratio as the median of the per-round ratios
# with their spread, and each budget line as met or missed, and whether its limit lies within
# the spread (a line whose next run may fall on the other side).
#
# usage: report.py --runs FILE --micro FILE --text-bytes N --exe-kib N
#   runs: the probe's lines, "NAME key=value ... round=N"; micro: Google Benchmark's console table
import argparse
import statistics
import sys
from collections import defaultdict


def quartiles(values):
    """The median and the middle half (first and third quartile) of `values`."""
    values = sorted(values)
    if len(values) == 1:
        return values[0], values[0], values[0]
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[1], q[0], q[2]


class Runs:
    def __init__(self, path):
        # name -> round -> field -> value
        self.by = defaultdict(lambda: defaultdict(dict))
        with open(path, encoding="utf-8") as lines:
            for line in lines:
                words = line.split()
                if not words:
                    continue
                fields = dict(w.split("=", 1) for w in words[1:] if "=" in w)
                round_ = fields.pop("round", "?")
                for key, value in fields.items():
                    try:
                        number = float(value)
                    except ValueError:
                        continue
                    if number != -1:  # the probe's "not seen"
                        self.by[words[0]][round_][key] = number

    def values(self, name, field):
        return [r[field] for r in self.by[name].values() if field in r]

    def figure(self, name, field):
        values = self.values(name, field)
        return quartiles(values) + (len(values),) if values else None

    def paired(self, a, b, field, field_b=None, combine=None):
        """Per-round ratios of a's field to b's, in the rounds both ran."""
        field_b = field_b or field
        ratios = []
        for round_, fields in self.by[a].items():
            other = self.by[b].get(round_, {})
            if field in fields and field_b in other and other[field_b] > 0:
                ratios.append(fields[field] / other[field_b] if combine is None
                              else combine(fields[field], other[field_b]))
        return quartiles(ratios) + (len(ratios),) if ratios else None


def micro(path):
    """Google Benchmark's times, in ms, by benchmark name."""
    times = {}
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    try:
        lines = open(path, encoding="utf-8").read().splitlines()
    except OSError:
        return times
    for line in lines:
        words = line.split()
        if len(words) >= 3 and words[2] in scale:
            try:
                times[words[0]] = float(words[1]) * scale[words[2]]
            except ValueError:
                pass
        elif len(words) >= 2 and words[0].endswith("_BigO"):
            times[words[0]] = words[1] + " " + " ".join(words[2:3])
    return times


def number(value, unit=""):
    if value is None:
        return "-"
    if isinstance(value, str):
        return value
    text = f"{value:.3g}" if abs(value) < 100 else f"{value:.0f}"
    return text + unit


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", required=True)
    parser.add_argument("--micro", required=True)
    parser.add_argument("--text-bytes", type=float, required=True)
    parser.add_argument("--exe-kib", default="-")
    args = parser.parse_args()
    runs = Runs(args.runs)
    times = micro(args.micro)
    out = sys.stdout

    # The figures.
    out.write("| Figure | Median | Middle half | Runs | Paired ratio (middle half) |\n")
    out.write("|---|---|---|---|---|\n")

    def row(label, name, field, unit, *others, field_other=None):
        f = runs.figure(name, field)
        if f is None:
            out.write(f"| {label} | - | | 0 | |\n")
            return
        m, lo, hi, n = f
        ratios = []
        for other in others:
            p = runs.paired(name, other, field, field_other)
            if p:
                ratios.append(f"{p[0]:.2f} × {other} ({p[1]:.2f}–{p[2]:.2f})")
        out.write(f"| {label} | {number(m, unit)} | {number(lo)}–{number(hi)} | {n} | "
                  f"{', '.join(ratios)} |\n")

    ms, kib = " ms", " KiB"
    row("Start to icon painted", "orvanto", "paint_ms", ms, "mintray_qt")
    row("Start to icon painted, minimal Qt program", "mintray_qt", "paint_ms", ms)
    row("Start to icon painted, with a session bus", "orvanto_bus", "paint_ms", ms, "mintray_qt_bus")
    row("Start to icon painted, with a session bus, minimal Qt program", "mintray_qt_bus",
        "paint_ms", ms)
    row("Start to icon painted, minimal Xlib program", "mintray_x11", "paint_ms", ms)
    row("Start to icon painted, yad", "yad_full", "paint_ms", ms)
    row("Start to icon painted (long runs)", "orvanto_full", "paint_ms", ms, "yad_full",
        "mintray_x11")
    row("CPU time until idle", "orvanto", "cpu_ms", ms, "mintray_qt")
    row("CPU time until idle, minimal Qt program", "mintray_qt", "cpu_ms", ms)
    row("CPU time until idle, with a session bus", "orvanto_bus", "cpu_ms", ms, "mintray_qt_bus")
    row("Idle RSS", "orvanto_full", "rss_kb", kib, "mintray_qt_full", "yad_full")
    row("Idle RSS, with a session bus", "orvanto_bus_full", "rss_kb", kib, "mintray_qt_bus_full",
        "yad_bus_full")
    row("Idle USS", "orvanto_full", "uss_kb", kib, "mintray_qt_full", "yad_full")
    row("Idle USS, minimal Qt program", "mintray_qt_full", "uss_kb", kib, "yad_full")
    row("Idle USS, with a session bus", "orvanto_bus_full", "uss_kb", kib,
        "mintray_qt_bus_full", "yad_bus_full")
    row("Idle USS, minimal Xlib program", "mintray_x11", "uss_kb", kib)
    row("Idle private pages, all", "orvanto_full", "priv_kb", kib, "mintray_qt_full", "yad_full")
    for bus, tag in (("", ""), ("_bus", ", with a session bus")):
        row(f"RSS after one menu{tag}", f"orvanto{bus}_full", "menu_rss_kb", kib,
            f"mintray_qt{bus}_full", f"yad{bus}_full")
        row(f"RSS after one menu{tag}, minimal Qt program", f"mintray_qt{bus}_full",
            "menu_rss_kb", kib)
        row(f"RSS after one menu{tag}, yad", f"yad{bus}_full", "menu_rss_kb", kib)
        row(f"USS after one menu{tag}", f"orvanto{bus}_full", "menu_uss_kb", kib,
            f"mintray_qt{bus}_full", f"yad{bus}_full")
        row(f"USS after one menu{tag}, minimal Qt program", f"mintray_qt{bus}_full",
            "menu_uss_kb", kib, f"yad{bus}_full")
        row(f"USS after one menu{tag}, yad", f"yad{bus}_full", "menu_uss_kb", kib)
        row(f"Private pages after one menu{tag}, all", f"orvanto{bus}_full", "menu_priv_kb", kib,
            f"mintray_qt{bus}_full", f"yad{bus}_full")
    row("Menu mapped, first opening", "orvanto", "menu_ms", ms, "mintray_qt")
    row("Menu mapped, first opening, minimal Qt program", "mintray_qt", "menu_ms", ms)
    row("Menu drawn, first opening", "orvanto", "drawn_ms", ms, "mintray_qt")
    row("Menu drawn, first opening, minimal Qt program", "mintray_qt", "drawn_ms", ms)
    row("Menu mapped, second opening", "orvanto", "menu2_ms", ms, "mintray_qt")
    row("Menu mapped, second opening, minimal Qt program", "mintray_qt", "menu2_ms", ms)
    row("Menu drawn, second opening", "orvanto", "drawn2_ms", ms, "mintray_qt")
    row("Menu drawn, second opening, minimal Qt program", "mintray_qt", "drawn2_ms", ms)
    row("Menu of 53 entries drawn, first opening, with icons", "menu53", "drawn_ms", ms,
        "menu53_bare")
    row("Menu of 53 entries drawn, first opening, without icons", "menu53_bare", "drawn_ms", ms)
    row("Menu of 53 entries drawn, second opening, with icons", "menu53", "drawn2_ms", ms,
        "menu53_bare")
    row("Menu of 53 entries drawn, second opening, without icons", "menu53_bare", "drawn2_ms", ms)
    row("Menu choice to the program's first instruction", "orvanto_full", "start_ms", ms)
    row("Context switches in the 8 s after a menu choice", "orvanto_full", "switches", "",
        "mintray_qt_full")
    for name, count in (("settings0", "0"), ("settings53", "53"), ("settings1000", "1,000"),
                        ("large", "10,000"), ("settings100000", "100,000")):
        row(f"First Settings mapped, {count} entries", name, "settings_ms", ms)
        row(f"First Settings drawn, {count} entries", name, "settings_drawn_ms", ms)
    row("Close (save and rebuild), 10,000 entries", "large", "close_ms", ms)
    row("Start to icon painted, 10,000 entries", "large", "paint_ms", ms)
    row("Start to icon painted, 100,000 entries", "settings100000", "paint_ms", ms)
    row("Idle USS, 0 entries", "settings0", "uss_kb", kib)
    row("Idle USS 15 s after a menu, 0 entries", "settings0", "before_uss_kb", kib)
    row("Idle USS 15 s after a Settings visit, 0 entries", "settings0", "visit_uss_kb", kib)
    row("Idle USS, 10,000 entries", "large", "uss_kb", kib, "settings0")
    row("Idle USS 15 s after a menu, 10,000 entries", "large", "before_uss_kb", kib)
    row("Idle USS 15 s after a Settings visit, 10,000 entries", "large", "visit_uss_kb", kib)
    row("Idle private pages 15 s after a Settings visit, 10,000 entries, all", "large",
        "visit_priv_kb", kib)
    row("Idle USS, 53 entries with icons", "menu53", "uss_kb", kib, "menu53_bare")
    row("USS after two menus, 53 entries with icons", "menu53", "menus_uss_kb", kib,
        "menu53_bare")
    row("USS after two menus, 53 entries without icons", "menu53_bare", "menus_uss_kb", kib)
    row("USS after two menus", "orvanto", "menus_uss_kb", kib, "mintray_qt")
    row("Icon's first pixels on xfce4-panel", "xfce_orvanto", "paint_ms", ms, "xfce_mintray_qt")
    row("Icon's first pixels on xfce4-panel, minimal Qt program", "xfce_mintray_qt", "paint_ms",
        ms)
    for mode in ("warm", "cold"):
        row(f"Start to icon painted under Wine, {mode}", f"orvanto.exe_{mode}", "paint_ms", ms,
            f"mintray.exe_{mode}")
        row(f"Start to icon painted under Wine, {mode}, minimal tray program",
            f"mintray.exe_{mode}", "paint_ms", ms)
        row(f"USS under Wine, {mode}", f"orvanto.exe_{mode}", "uss_kb", kib,
            f"mintray.exe_{mode}")
    row("Windows store save, 10,000 entries, one change", "regstore", "write_one_ms", ms)
    row("Windows Close, 10,000 entries, one change, menu read back", "regstore", "close_one_ms",
        ms)
    for label, name in (("First settings window, offscreen, 10,000 entries",
                         "FirstSettings/10000/manual_time"),
                        ("Read and rebuild, 53 entries", "ReadAndRebuild/53"),
                        ("Store read, 10,000 entries", "StoreRead/10000"),
                        ("Store write, 10,000 entries", "StoreWrite/10000"),
                        ("Store read, fitted to N", "StoreRead_BigO"),
                        ("Store write, fitted to N", "StoreWrite_BigO")):
        value = times.get(name)
        out.write(f"| {label} (micro-benchmark) | {number(value, '' if isinstance(value, str) else ms)}"
                  " | | | |\n")
    if args.exe_kib != "-":
        out.write(f"| orvanto.exe size | {args.exe_kib} KiB | | | |\n")

    # The budget.
    out.write("\n| Budget | This run | Middle half | Limit | | Within the spread |\n")
    out.write("|---|---|---|---|---|---|\n")

    def budget(label, result, limit, unit=""):
        if result is None:
            out.write(f"| {label} | - | | ≤ {limit}{unit} | not measured | |\n")
            return
        m, lo, hi = result[0], result[1], result[2]
        met = "met" if m <= limit else "missed"
        near = "yes: may fall either side" if lo <= limit <= hi else "no"
        out.write(f"| {label} | {number(m, unit)} | {number(lo)}–{number(hi)} | ≤ {limit}{unit} | "
                  f"{met} | {near} |\n")

    def one(value):
        return None if value is None else (value, value, value)

    budget("Start to icon painted, × minimal Qt program",
           runs.paired("orvanto", "mintray_qt", "paint_ms"), 1.1)
    budget("Start to icon painted with a session bus, × minimal Qt program",
           runs.paired("orvanto_bus", "mintray_qt_bus", "paint_ms"), 1.1)
    budget("CPU time of the start, × minimal Qt program",
           runs.paired("orvanto", "mintray_qt", "cpu_ms"), 1.1)
    budget("CPU time of the start with a session bus, × minimal Qt program",
           runs.paired("orvanto_bus", "mintray_qt_bus", "cpu_ms"), 1.1)
    for field, what in (("menu_ms", "mapped, first"), ("drawn_ms", "drawn, first"),
                        ("menu2_ms", "mapped, second"), ("drawn2_ms", "drawn, second")):
        budget(f"Menu {what} opening, × minimal Qt program",
               runs.paired("orvanto", "mintray_qt", field), 1.1)
    budget("RSS after one menu with a session bus, × minimal Qt program",
           runs.paired("orvanto_bus_full", "mintray_qt_bus_full", "menu_rss_kb"), 1.05)
    budget("USS after one menu with a session bus, × minimal Qt program",
           runs.paired("orvanto_bus_full", "mintray_qt_bus_full", "menu_uss_kb"), 1.1)
    budget("USS after one menu with a session bus, × yad",
           runs.paired("orvanto_bus_full", "yad_bus_full", "menu_uss_kb"), 0.65)
    budget("Idle USS 15 s after a Settings visit − before it (15 s after a menu), 0 entries",
           runs.paired("settings0", "settings0", "visit_uss_kb", "before_uss_kb",
                       lambda a, b: a - b), 256, " KiB")
    text_kib = 2 * args.text_bytes * 10000 / 1024
    budget(f"Idle USS 15 s after a Settings visit, 10,000 entries, − with none before it, less "
           f"twice their text ({text_kib:.0f} KiB)",
           runs.paired("large", "settings0", "visit_uss_kb", "before_uss_kb",
                       lambda a, b: a - b - text_kib), 256, " KiB")
    budget("Private memory per entry before Settings, × its text",
           runs.paired("large", "settings0", "uss_kb", "uss_kb",
                       lambda a, b: (a - b) * 1024 / 10000 / args.text_bytes), 2)
    budget("First Settings drawn, 10,000 entries", runs.figure("large", "settings_drawn_ms"), 30,
           " ms")
    budget("First Settings drawn, 100,000 entries", runs.figure("settings100000",
                                                               "settings_drawn_ms"), 300, " ms")
    budget("Icon's first pixels on xfce4-panel, × minimal Qt program",
           runs.paired("xfce_orvanto", "xfce_mintray_qt", "paint_ms"), 1.1)
    budget("Context switches in the 8 s after a menu choice",
           runs.figure("orvanto_full", "switches"), 60)
    budget("Menu choice to the program's first instruction",
           runs.figure("orvanto_full", "start_ms"), 5, " ms")
    budget("Menu of 53 entries drawn with icons, first opening, − without icons",
           runs.paired("menu53", "menu53_bare", "drawn_ms", combine=lambda a, b: a - b), 10,
           " ms")
    budget("Menu of 53 entries drawn with icons, second opening, − without icons",
           runs.paired("menu53", "menu53_bare", "drawn2_ms", combine=lambda a, b: a - b), 2,
           " ms")
    budget("Start to icon painted under Wine, warm, × minimal tray program",
           runs.paired("orvanto.exe_warm", "mintray.exe_warm", "paint_ms"), 1.1)
    budget("USS under Wine, warm, × minimal tray program",
           runs.paired("orvanto.exe_warm", "mintray.exe_warm", "uss_kb"), 1.2)
    if args.exe_kib != "-":
        budget("orvanto.exe size", one(float(args.exe_kib)), 400, " KiB")
    budget("Read and rebuild, 53 entries", one(times.get("ReadAndRebuild/53")), 1, " ms")
    budget("Store read, 10,000 entries", one(times.get("StoreRead/10000")), 50, " ms")
    budget("Store write, 10,000 entries", one(times.get("StoreWrite/10000")), 50, " ms")


if __name__ == "__main__":
    main()
