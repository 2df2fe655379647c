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

# The program starts before any tray host runs; once one does, its icon docks there.
sleep 3
start_tray
wine_icon_docked() {
    local panel
    for panel in $(xdotool search --class trayer); do
        xwininfo -id "$panel" -tree | grep -q '"explorer.exe"' && return 0
    done
    return 1
}
until_true 10 wine_icon_docked || { echo "FAIL: the icon did not dock when the tray host came"; exit 1; }
echo "-- started before the tray host, the icon docked when it came"

# Screenshots on request, once the tray is up: the driver writes NAME.request and waits until
# it is gone.
(
    while sleep 0.05; do
        for request in "$out"/*.request; do
            [ -e "$request" ] || continue
            sleep 0.3
            import -window root "$out/$(basename "$request" .request).png"
            rm -f "$request"
        done
    done
) & pids+=($!)
wait "$driver"
