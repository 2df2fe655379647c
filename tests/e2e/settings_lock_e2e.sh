#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The built Linux program on xfce4-panel while another program holds the settings' lock
# (`flock FILE sleep 25`): "Close" in the settings window tries again for a moment, the item's
# menu keeps answering on the bus meanwhile, then a box says that another program is writing the
# settings and the window stays with the new entry in it; once the lock is free, "Close" saves it.
#
# usage: settings_lock_e2e.sh ORVANTO ARTEFACTS
set -euo pipefail

orvanto=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
prepare_run "$2"
sni() { /usr/bin/python3 "$here/sni.py" "$@"; }

settings=$out/config/orvanto/settings.ini
cat >"$settings" <<INI
[Orvanto/settings]
list=First
First=/bin/true
INI
export XDG_CONFIG_HOME=$out/config XDG_DATA_HOME=$out/data
start_desktop || fail "no virtual desktop"
start_session_bus || fail "no session bus"
cd "$out"
start_xfce_panel "$out/panel.log" || fail "no panel"
QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$orvanto" >"$out/orvanto.log" 2>&1 &
orvanto_pid=$!; pids+=($orvanto_pid)
until_true 10 sni registered "$orvanto_pid" || fail "the item did not register with the watcher"

# The centre of the control a screen reader calls ROLE: NAME, in screen pixels.
centre() {
    /usr/bin/python3 - "$1" "$2" <<'PY'
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def find(node, role, name):
    if node.get_role_name() == role and node.get_name() == name:
        return node
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        found = find(child, role, name) if child is not None else None
        if found is not None:
            return found
    return None


desktop = Atspi.get_desktop(0)
for index in range(desktop.get_child_count()):
    application = desktop.get_child_at_index(index)
    if application is not None and application.get_name() == "Orvanto":
        control = find(application, sys.argv[1], sys.argv[2])
        if control is not None:
            box = control.get_extents(Atspi.CoordType.SCREEN)
            if box.width > 0 and box.height > 0:
                print(box.x + box.width // 2, box.y + box.height // 2)
                sys.exit(0)
sys.exit(1)
PY
}
click() {
    local at
    at=$(centre "$1" "$2") || fail "no $1 \"$2\" on screen"
    # shellcheck disable=SC2086
    xdotool mousemove $at click 1
}
shown() { first_window --onlyvisible --name "^$1\$"; }

sni click "$orvanto_pid" 53
until_true 5 shown "Orvanto Settings" || fail "Settings did not open"
until_true 5 centre "push button" Close || fail "a screen reader finds no Close button"
click text Name
xdotool type --delay 20 Second
click "push button" Add
until_true 5 sh -c "/usr/bin/python3 '$here/atspi.py' Orvanto | grep -q 'list item: Second'" ||
    fail "Add did not list the new entry"
step "the settings window lists a new entry, not yet saved"

# -o: the lock is flock's own, so that ending flock frees it.
flock -o "$out/config/orvanto/.settings.ini.lock" sleep 25 </dev/null >/dev/null 2>&1 &
holder=$!; pids+=($holder)
# Its sleep goes with it, at the end at the latest.
on_exit() { pkill -P "$holder" 2>/dev/null || true; }
until_true 5 sh -c "! flock -n '$out/config/orvanto/.settings.ini.lock' true" || fail "no lock held"
clicked=$(date +%s%N)
click "push button" Close
# While "Close" tries again, the item's menu answers on the bus, every time within its timeout.
answered=0
for _ in 1 2 3; do
    sleep 0.3  # three calls spread over the wait
    before=$(date +%s%N)
    sni layout "$orvanto_pid" >/dev/null || fail "the bus did not answer during the wait"
    ms=$((($(date +%s%N) - before) / 1000000))
    [ "$ms" -lt 1000 ] || fail "the bus took $ms ms to answer during the wait"
    answered=$((answered + 1))
done
[ -z "$(shown Orvanto)" ] || fail "the box came before the wait was over"
until_true 10 shown Orvanto || fail "no box said that the settings could not be saved"
waited=$((($(date +%s%N) - clicked) / 1000000))
screenshot others-writing
[ "$waited" -lt 5000 ] || fail "the box came only after $waited ms"
grep -q '^list=First$' "$settings" || fail "the file changed while another program held it"
step "the bus answered $answered times during the wait; after $waited ms a box said so: $out/others-writing.png"

box() { shown Orvanto; }
send_keys box Return
until_true 5 sh -c "[ -z \"\$(xdotool search --onlyvisible --name '^Orvanto\$')\" ]" ||
    fail "Enter did not close the box"
[ -n "$(shown "Orvanto Settings")" ] || fail "the settings window did not stay"
on_exit
kill "$holder" 2>/dev/null || true  # it may have ended with its sleep
wait "$holder" 2>/dev/null || true
click "push button" Close
until_true 5 sh -c "[ -z \"\$(xdotool search --onlyvisible --name '^Orvanto Settings\$')\" ]" ||
    fail "Close did not save once the lock was free"
grep -q '^list=First,Second$' "$settings" || fail "not saved: $(cat "$settings")"
step "once the other program was done, Close saved the new entry and hid the window"

sni click "$orvanto_pid" 55
until_true 5 sh -c "! kill -0 $orvanto_pid" || fail "Exit did not end the program"
echo "PASS"
