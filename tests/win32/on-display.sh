#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows test program under Wine on a virtual display of its own: Wine makes windows
# only where there is one.
#
# usage: on-display.sh WINE_RUN PREFIX PROGRAM [ARGUMENTS...]
set -euo pipefail
wine_run=$1 prefix=$2; shift 2
pids=()
cleanup() {
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT
source "$(dirname "$0")/../../scripts/desktop.sh"
start_desktop
# Wine's desktop process binds to the display it started on: begin with a fresh one here.
WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
"$wine_run" "$prefix" "$@"
