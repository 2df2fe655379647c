#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Orvanto started where no graphical desktop can be reached: one plain line on stderr, nothing
# on stdout, status 1, for each way a display can be missing or dead: Wayland displays named by
# a path that is not there, by a file that is no socket, and by a socket that a compositor left
# behind when it ended.
# usage: no_display.sh ORVANTO
set -uo pipefail
orvanto=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "no socket" >"$work/plain-file"
# Bound and closed without listening: what a compositor that was killed leaves behind.
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$work/wayland-9"
failures=0
count=0
while IFS='|' read -r case settings wanted; do
    count=$((count + 1))
    # shellcheck disable=SC2086  # the settings are words for env
    env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM \
        XDG_RUNTIME_DIR="$work" $settings "$orvanto" >"$work/out" 2>"$work/err" &
    pid=$!
    # Qt's abort would be status 134; a program that somehow starts is stopped after 10 s.
    for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    kill $pid 2>/dev/null
    wait $pid; status=$?
    lines=$(wc -l <"$work/err")
    if [ $status -ne 1 ] || [ "$lines" -ne 1 ] || [ -s "$work/out" ] ||
        [[ "$(cat "$work/err")" != "orvanto: Orvanto needs a graphical desktop, $wanted" ]]; then
        echo "FAIL ($case): status $status, $lines lines on stderr:"
        cat "$work/err" "$work/out"
        failures=$((failures + 1))
    fi
done <<CASES
nothing set|XDG_SESSION_TYPE=tty|and there is none here (neither DISPLAY nor WAYLAND_DISPLAY is set).
X11 display that does not answer|DISPLAY=:987|and the display ":987" does not answer.
X11 platform chosen, no display|QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY=wayland-9|and there is none here (DISPLAY is not set).
Wayland socket not there|WAYLAND_DISPLAY=$work/no-such-socket|and the Wayland display "$work/no-such-socket" does not answer.
Wayland display that is no socket|WAYLAND_DISPLAY=$work/plain-file|and the Wayland display "$work/plain-file" does not answer.
Wayland socket left by a compositor|WAYLAND_DISPLAY=wayland-9 XDG_SESSION_TYPE=wayland|and the Wayland display "wayland-9" does not answer.
Wayland platform chosen, none running|QT_QPA_PLATFORM=wayland|and the Wayland display "wayland-0" does not answer.
Wayland and X11 both dead|WAYLAND_DISPLAY=wayland-9 DISPLAY=:987|and neither the Wayland display "wayland-9" nor the display ":987" answers.
CASES
[ $failures -eq 0 ] && echo "no display: $count cases passed"
exit $((failures > 0))
