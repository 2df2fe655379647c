#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real orvanto.exe under Wine on a virtual display with a real tray host (Xvfb, openbox,
# trayer), driven by the cross-built driver. Takes the screenshots the driver asks for.
#
# usage: e2e_win.sh WINE_RUN PREFIX DRIVER ORVANTO_EXE RECORDARGS_EXE ARTEFACTS
set -euo pipefail

wine_run=$1 prefix=$2 driver=$3 orvanto=$4 recordargs=$5
source "$(dirname "$0")/../e2e/harness.sh"
prepare_run "$6"
start_wine_desktop "$prefix"

windows() { printf 'Z:%s' "${1//\//\\}"; }
"$wine_run" "$prefix" "$driver" "$(windows "$orvanto")" "$(windows "$recordargs")" \
    "$(windows "$out")" & driver=$!

# The program starts before any tray host runs, and the driver says when its icon is added;
# once a host runs, the icon docks there.
added_or_ended() { [ -e "$out/icon-added" ] || ! kill -0 "$driver" 2>/dev/null; }
until_true 120 added_or_ended || fail "the driver did not see the icon added"
if [ ! -e "$out/icon-added" ]; then
    wait "$driver" || true  # its report says why
    fail "the driver ended before the icon was added"
fi
start_tray
wine_icon_docked() {
    local panel
    for panel in $(xdotool search --class trayer); do
        xwininfo -id "$panel" -tree | grep -q '"explorer.exe"' && return 0
    done
    return 1
}
until_true 10 wine_icon_docked || fail "the icon did not dock when the tray host came"
echo "-- started before the tray host, the icon docked when it came"

# Screenshots on request, once the tray is up: the driver writes NAME.request and waits until
# it is gone.
(
    while sleep 0.05; do
        for request in "$out"/*.request; do
            [ -e "$request" ] || continue
            screenshot "$(basename "$request" .request)"
            rm -f "$request"
        done
    done
) & pids+=($!)
wait "$driver"
