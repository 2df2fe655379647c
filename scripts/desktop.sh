# SPDX-License-Identifier: MIT
# A private virtual desktop with a tray host, for the end-to-end tests, the benchmarks and
# scripts/run on a machine without a display (which has a taskbar too). Source it; the caller
# keeps the array `pids` of what to stop at the end.

# Waits up to $1 seconds for the command in the remaining arguments to succeed.
until_true() {
    local tries=$(($1 * 20)); shift
    while ((tries-- > 0)); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
    return 1
}

# Starts Xvfb on a free display, with openbox, and exports DISPLAY. $1 is the screen,
# 1024x768x24 unless given. Xvfb picks the display itself (-displayfd), so desktops started
# side by side never race for one.
start_desktop() {
    local number
    number=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768x24}" -nolisten tcp 3>"$number" >/dev/null 2>&1 &
    pids+=($!)
    until_true 10 grep -q . "$number" || { rm -f "$number"; echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=:$(head -n 1 "$number")
    rm -f "$number"
    until_true 10 xdpyinfo || { echo "Xvfb did not start" >&2; return 1; }
    openbox >/dev/null 2>&1 & pids+=($!)
}

# Starts trayer, an XEmbed tray host, at the top right of the screen.
start_tray() {
    trayer --edge top --align right --widthtype pixel --width 160 --heighttype pixel --height 32 \
        --SetDockType true --transparent false --tint 0x404040 >/dev/null 2>&1 & pids+=($!)
    until_true 10 xdotool search --class trayer || { echo "trayer did not start" >&2; return 1; }
}

# Starts tint2, a panel along the bottom with a taskbar, the tray and a clock, so that a window
# started minimized can be found and restored. $1 is a folder for its configuration.
start_panel() {
    sed 's/^panel_items = .*/panel_items = TSC/' /etc/xdg/tint2/tint2rc >"$1/tint2rc"
    tint2 -c "$1/tint2rc" >/dev/null 2>&1 & pids+=($!)
    until_true 10 xdotool search --class tint2 || { echo "tint2 did not start" >&2; return 1; }
}
