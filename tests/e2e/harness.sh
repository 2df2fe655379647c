# SPDX-License-Identifier: MIT
# Sourced by the end-to-end scripts. `prepare_run OUT` makes a fresh artefacts folder OUT with a
# private runtime folder, and stops every process in the array `pids` when the script ends
# (after `on_exit`, where the script defines one). `fail` says why, with a screenshot; `step`
# says what held; `screenshot NAME` keeps one once the display has settled. `start_wine_desktop
# PREFIX` starts a virtual desktop for Wine's prefix PREFIX.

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

# The program's XEmbed icon window, and whether a tray host has taken the window $icon in: its
# parent is no longer the root window.
icon() { first_window --classname '^orvanto$'; }
docked() {
    local tree; tree=$(xwininfo -id "$icon" -tree)
    [ "$(sed -n 's/^ *Root window id: \(0x[0-9a-f]*\).*/\1/p' <<<"$tree")" != \
      "$(sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p' <<<"$tree")" ]
}

# What WINDOW shows, as a checksum of its pixels; `changed WINDOW SUM` once it shows something else.
window_image() { import -window "$1" -depth 8 rgb:- 2>/dev/null | md5sum; }
changed() { [ "$(window_image "$1")" != "$2" ]; }
# Whether WINDOW is the active window, which what is typed goes to.
active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# Waits until the display has settled: two looks a tenth of a second apart show the same (a
# window that draws itself changes between them), for at most three seconds.
settle() {
    local last="" now tries=30
    while ((tries-- > 0)); do
        now=$(window_image root)
        [ "$now" = "$last" ] && return 0
        last=$now
        sleep 0.1
    done
}
# A screenshot of the whole display as OUT/NAME.png, once it has settled.
screenshot() { settle; import -window root "$out/$1.png"; }

# Activates the window that FINDER (a function printing a window id) finds and sends it the keys
# that follow. xdotool ends with an X error when a window it looks at goes away meanwhile (another
# of the program's windows closing, say): it looks the window up again and tries once more, for at
# most five seconds, and says so when the keys never reached the window.
send_keys() {
    local finder=$1 window tries=25; shift
    while ((tries-- > 0)); do
        window=$("$finder") &&
            xdotool windowactivate --sync "$window" key --delay 50 "$@" 2>/dev/null && return 0
        sleep 0.2
    done
    fail "the keys $* did not reach the window $finder finds"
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
