// SPDX-License-Identifier: MIT
// The portable code's costs: rebuilding the menu from the store, the Linux store's read and
// write as the entries grow, and a lookup that ignores case.
#include <benchmark/benchmark.h>

#include "posix/filestore.h"
#include "posix/icutext.h"
#include "store/entrystore.h"
#include "support/desk.h"
#include "support/saves.h"
#include "support/tempfolder.h"

namespace orvanto {
namespace {

std::vector<std::pair<std::string, std::string>> entries(std::int64_t count) {
    std::vector<std::pair<std::string, std::string>> made;
    for (std::int64_t i = 0; i < count; ++i) {
        made.emplace_back("Program number " + std::to_string(i),
                          "/usr/bin/program-" + std::to_string(i) + " --with 'an argument'");
    }
    return made;
}

void ReadAndRebuild(benchmark::State& state) {
    test::Desk desk;
    desk.store(entries(state.range(0)));
    for (auto _ : state) {
        desk.form.rebuildMenu();
        benchmark::DoNotOptimize(desk.form.launchSlots());
    }
}
BENCHMARK(ReadAndRebuild)->Arg(0)->Arg(53)->Arg(60)->Unit(benchmark::kMicrosecond);

// A table of `count` entries and its names, in order.
std::pair<EntryTable, std::vector<std::string>> filled(const platform::Text& text,
                                                       std::int64_t count) {
    std::pair<EntryTable, std::vector<std::string>> made{EntryTable(text), {}};
    for (const auto& [name, path] : entries(count)) {
        made.first.add(name, path);
        made.second.push_back(name);
    }
    return made;
}

void StoreWrite(benchmark::State& state) {
    posix::IcuText text;
    test::TempFolder folder(ORVANTO_BENCH_SCRATCH);
    const auto [table, rows] = filled(text, state.range(0));
    // The same names with other paths: a save writes only what changed, so the saves alternate
    // between the two and each one changes every entry.
    EntryTable other(text);
    for (const auto& name : rows) other.add(name, std::string(table.pathOf(name)) + " --other");
    posix::FileSettingsStore store(folder / "settings.ini", text);
    bool first = true;
    for (auto _ : state) {
        // Every save reads the file on disk, applies its changes and is flushed with fsync.
        test::saveTable(store, first ? table : other, text);
        first = !first;
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(StoreWrite)
    ->RangeMultiplier(10)
    ->Range(10, 10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void StoreRead(benchmark::State& state) {
    posix::IcuText text;
    test::TempFolder folder(ORVANTO_BENCH_SCRATCH);
    {
        const auto [table, rows] = filled(text, state.range(0));
        posix::FileSettingsStore store(folder / "settings.ini", text);
        test::saveTable(store, table, text);
    }
    for (auto _ : state) {
        posix::FileSettingsStore store(folder / "settings.ini", text);  // parses the file anew
        EntryTable table(text);
        readEntries(store, table, [](const std::string&, std::size_t) {});
        benchmark::DoNotOptimize(table.count());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(StoreRead)
    ->RangeMultiplier(10)
    ->Range(10, 10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void CaseInsensitiveLookup(benchmark::State& state) {
    posix::IcuText text;
    EntryTable table(text);
    for (const auto& [name, path] : entries(1000)) table.add(name, path);
    table.add("Éclair", "/usr/bin/eclair");
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.pathOf("PROGRAM NUMBER 500"));
        benchmark::DoNotOptimize(table.pathOf("éCLAIR"));
    }
}
BENCHMARK(CaseInsensitiveLookup);

}  // namespace
}  // namespace orvanto

BENCHMARK_MAIN();
