#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The built Linux program on a desktop without a notification area, as GNOME is without its
# extension: a session bus on which no StatusNotifierWatcher runs, and no XEmbed tray. Some
# seconds after start one box says where the icon will appear and how to get a tray, once; a
# tray started afterwards takes the icon, and a second start opens the settings. Then, on the
# same desktop, a tray started within those seconds, trayer (XEmbed) and then xfce4-panel
# (StatusNotifierItem): no box at all. Screenshots are kept in the artefacts folder.
#
# usage: notray_e2e.sh ORVANTO ARTEFACTS
set -euo pipefail

orvanto=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
prepare_run "$2"
atspi() { /usr/bin/python3 "$here/atspi.py" "$@"; }

cat >"$out/config/orvanto/settings.ini" <<INI
[Orvanto/settings]
list=First
First=/bin/true
INI
export XDG_CONFIG_HOME=$out/config XDG_DATA_HOME=$out/data
start_desktop || fail "no virtual desktop"
start_session_bus || fail "no session bus"
cd "$out"

# The program waits this long for a tray before it says that there is none.
wait_seconds=10
box() { first_window --onlyvisible --name '^Orvanto$'; }
# Any of the program's icon windows taken in by a tray host (harness.sh's docked, for each).
icon_docked() {
    local icon
    for icon in $(xdotool search --classname '^orvanto$' 2>/dev/null); do
        docked 2>/dev/null && return 0
    done
    return 1
}
stop_orvanto() {
    kill "$orvanto_pid" 2>/dev/null || true
    wait "$orvanto_pid" 2>/dev/null || true
}

# No tray at all: the box comes once the time is up, not before.
started=$SECONDS
QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$orvanto" >"$out/no-tray.log" 2>&1 &
orvanto_pid=$!; pids+=($orvanto_pid)
until_true $((wait_seconds + 30)) box || fail "no box said that there is no notification area"
shown_after=$((SECONDS - started))
((shown_after >= wait_seconds - 1)) || fail "the box came after ${shown_after} s, before the time"
import -window root "$out/no-tray-box.png"
until_true 10 sh -c "/usr/bin/python3 '$here/atspi.py' Orvanto | grep -q 'AppIndicator'" ||
    fail "the box does not name the extension: $(atspi Orvanto 2>&1 | head -20)"
atspi Orvanto >"$out/no-tray-box.txt"
grep -q "start Orvanto again to open its settings" "$out/no-tray-box.txt" ||
    fail "the box does not say that a second start opens the settings"
grep -q "no notification area" "$out/no-tray.log" || fail "no word about the tray on stderr"
step "with no tray, one box after ${shown_after} s names the extension and the second start"

send_keys box Return
until_true 5 sh -c "! xdotool search --onlyvisible --name '^Orvanto\$'" || fail "the box stayed open"
start_tray || fail "no tray host"
until_true 10 icon_docked || fail "the icon did not dock when a tray came after the box"
"$orvanto" >"$out/second.log" 2>&1 || fail "the second start ended with status $?"
until_true 10 first_window --onlyvisible --name '^Orvanto Settings$' ||
    fail "the second start did not open the settings"
sleep 1
[ -z "$(box)" ] || fail "a second box"
import -window root "$out/tray-after-the-box.png"
step "the box closes, a later tray takes the icon, a second start opens the settings"
stop_orvanto
kill "${pids[-1]}"  # trayer
until_true 10 sh -c "! xdotool search --class trayer" || fail "trayer did not go"

# A tray that comes within the time: no box, then or later.
started=$SECONDS
"$orvanto" >"$out/tray-in-time.log" 2>&1 & orvanto_pid=$!; pids+=($orvanto_pid)
until_true 10 grep -q "no notification area" "$out/tray-in-time.log" || fail "no word about the tray"
start_tray || fail "no tray host"
until_true 10 icon_docked || fail "the icon did not dock"
((SECONDS - started < wait_seconds)) ||
    { echo "-- skipped: the tray took $((SECONDS - started)) s to start, past the time" >&2; exit 77; }
while ((SECONDS - started < wait_seconds + 4)); do
    [ -z "$(box)" ] || fail "a box although a tray came in time"
    sleep 0.2
done
kill -0 "$orvanto_pid" || fail "the program ended"
import -window root "$out/tray-in-time.png"
step "an XEmbed tray that comes within ${wait_seconds} s: no box"
stop_orvanto
kill "${pids[-1]}"  # trayer
until_true 10 sh -c "! xdotool search --class trayer" || fail "trayer did not go"

# A StatusNotifierItem host that comes within the time: no box either.
started=$SECONDS
"$orvanto" >"$out/host-in-time.log" 2>&1 & orvanto_pid=$!; pids+=($orvanto_pid)
until_true 10 grep -q "no notification area" "$out/host-in-time.log" || fail "no word about the tray"
start_xfce_panel "$out/panel.log" || fail "no panel"
until_true 10 sh -c "/usr/bin/python3 '$here/sni.py' registered $orvanto_pid" ||
    fail "the item did not register with the panel"
((SECONDS - started < wait_seconds)) ||
    { echo "-- skipped: the panel took $((SECONDS - started)) s to start, past the time" >&2; exit 77; }
while ((SECONDS - started < wait_seconds + 4)); do
    [ -z "$(box)" ] || fail "a box although a StatusNotifierItem host came in time"
    sleep 0.2
done
kill -0 "$orvanto_pid" || fail "the program ended"
import -window root "$out/host-in-time.png"
step "a StatusNotifierItem host that comes within ${wait_seconds} s: no box"
