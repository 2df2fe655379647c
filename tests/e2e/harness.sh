# SPDX-License-Identifier: MIT
# Sourced by the end-to-end scripts. `prepare_run OUT` makes a fresh artefacts folder OUT with a
# private runtime folder, and stops every process in the array `pids` when the script ends
# (after `on_exit`, where the script defines one). `fail` says why, with a screenshot; `step`
# says what held. `start_wine_desktop PREFIX` starts a virtual desktop for Wine's prefix PREFIX.

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/desktop.sh"

prepare_run() {
    out=$1
    rm -rf "$out" && mkdir -p "$out/config/orvanto" "$out/runtime"
    chmod 700 "$out/runtime"
    export XDG_RUNTIME_DIR=$out/runtime
    pids=()
    trap end_run EXIT
}

end_run() {
    if declare -F on_exit >/dev/null; then on_exit; fi
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}

# The first window that `xdotool search` finds with the remaining arguments; fails when there is
# none. A window that goes away while xdotool walks the tree ends its search with an X error,
# which counts as not found (yet), not as the end of the script.
first_window() {
    local found
    found=$(xdotool search "$@" 2>/dev/null | head -n 1) || true
    [ -n "$found" ] && echo "$found"
}

fail() { echo "FAIL: $*" >&2; import -window root "$out/failure.png" 2>/dev/null || true; exit 1; }
step() { echo "-- $*"; }

start_wine_desktop() {
    wine_prefix=$1
    on_exit() { WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null || true; }
    start_desktop
    # Wine's desktop process binds to the display it started on: begin with a fresh one here.
    WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null || true
    WINEPREFIX=$wine_prefix wineserver -w 2>/dev/null || true
}
