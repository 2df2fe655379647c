#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Orvanto started where no graphical desktop can be reached: one plain line on stderr, nothing
# on stdout, status 1, for each way a display can be missing.
# usage: no_display.sh ORVANTO
set -uo pipefail
orvanto=$1
failures=0
while IFS='|' read -r case settings wanted; do
    # shellcheck disable=SC2086  # the settings are words for env
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $settings "$orvanto" \
        >/tmp/no_display.$$.out 2>/tmp/no_display.$$.err &
    pid=$!
    # Qt's abort would be status 134; a program that somehow starts is stopped after 10 s.
    for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    kill $pid 2>/dev/null
    wait $pid; status=$?
    lines=$(wc -l </tmp/no_display.$$.err)
    if [ $status -ne 1 ] || [ "$lines" -ne 1 ] || [ -s /tmp/no_display.$$.out ] ||
        ! grep -q "^orvanto: Orvanto needs a graphical desktop, $wanted" /tmp/no_display.$$.err; then
        echo "FAIL ($case): status $status, $lines lines on stderr:"
        cat /tmp/no_display.$$.err /tmp/no_display.$$.out
        failures=$((failures + 1))
    fi
done <<'CASES'
nothing set|XDG_SESSION_TYPE=tty|and there is none here
X11 display that does not answer|DISPLAY=:987|and the display ":987" does not answer
X11 platform chosen, no display|QT_QPA_PLATFORM=xcb|and there is none here
CASES
rm -f /tmp/no_display.$$.out /tmp/no_display.$$.err
[ $failures -eq 0 ] && echo "no display: 3 cases passed"
exit $((failures > 0))
