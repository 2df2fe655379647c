#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One running copy per session, with real processes of the built Linux program on trayer (the
# XEmbed path, without a session bus): in a runtime folder whose path is 150 characters long a
# second start hands over; starts beside a stopped running copy each end with one line on stderr
# and a box, status 1, within the limit, and the copy answers again once it goes on; after "Exit"
# with the About window open a new start is the running copy, with its own icon; a runtime folder
# open to everyone, holding another user's lock and a socket that never answers, is not used; and
# another user's socket in our own folder is never handed over to. Needs root, for the other
# user's processes.
#
# usage: single_e2e.sh ORVANTO ARTEFACTS
set -euo pipefail

orvanto=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
prepare_run "$2"
[ "$(id -u)" = 0 ] || fail "this test makes another user's files and processes: run it as root"
stranger=4242
limit=3  # seconds in which a later start reaches the running copy, or gives up

cat > "$out/config/orvanto/settings.ini" <<INI
[Orvanto/settings]
list=Only
Only=/bin/true
INI
export XDG_CONFIG_HOME=$out/config DBUS_SESSION_BUS_ADDRESS=disabled:
start_desktop || fail "no virtual desktop"
start_tray || fail "no tray host"
cd "$out"

# A runtime folder at a path of at least 150 characters, private as a runtime folder is.
long=$XDG_RUNTIME_DIR/r
while [ ${#long} -lt 150 ]; do long+=r; done
mkdir -m 700 "$long"
export XDG_RUNTIME_DIR=$long

# The program's windows that sit inside the tray host: its icons.
docked_icons() {
    local host inside w
    inside=$(for host in $(xdotool search --class trayer 2>/dev/null); do
        xwininfo -id "$host" -tree 2>/dev/null | grep -o '^ *0x[0-9a-f]*' | tr -d ' '
    done)
    for w in $(xdotool search --classname '^orvanto$' 2>/dev/null); do
        grep -qx "$(printf '0x%x' "$w")" <<<"$inside" && echo "$w"
    done
    return 0
}
icon_count() { docked_icons | wc -l; }
icons_are() { [ "$(icon_count)" = "$1" ]; }
settings() { first_window --onlyvisible --name '^Orvanto Settings$'; }
settings_gone() { [ -z "$(xdotool search --onlyvisible --name '^Orvanto Settings$' 2>/dev/null)" ]; }
close_settings() {
    send_keys settings shift+Tab Return  # the list, then Close
    until_true 5 settings_gone || fail "Close did not hide the settings window"
}
# A start that must hand over: it ends with status 0 within the limit, and the running copy shows
# its settings window.
hand_over() {
    local status=0
    timeout $((limit + 5)) "$orvanto" >>"$out/later.log" 2>&1 || status=$?
    [ $status = 0 ] || fail "a later start ended with status $status: $(tail -n 1 "$out/later.log")"
    until_true 5 settings || fail "the running copy did not show its settings window"
    close_settings
}
menu_open() {
    local w icons; icons=$(docked_icons)
    for w in $(xdotool search --onlyvisible --classname '^orvanto$' 2>/dev/null); do
        grep -qx "$w" <<<"$icons" && continue  # an icon is placed by no window manager either
        # a popup menu: placed by no window manager
        xwininfo -id "$w" | grep -q 'Override Redirect State: yes' && return 0
    done
    return 1
}
open_menu() {
    local icon; icon=$(docked_icons | head -n 1)
    xdotool mousemove --window "$icon" 10 12 mousedown 3
    sleep 0.2  # held as a user holds it
    xdotool mouseup 3  # the menu opens on the release
    until_true 5 menu_open || fail "the menu did not open"
    # The popup takes the keyboard as it shows, which no other program can see without taking
    # it itself: the keys that follow wait a moment.
    sleep 0.2
}

"$orvanto" >"$out/first.log" 2>&1 & first=$!; pids+=($first)
until_true 10 icons_are 1 || fail "the first copy shows no icon"
ls "$XDG_RUNTIME_DIR"/*.socket >/dev/null || fail "no socket in the runtime folder"
hand_over
[ "$(icon_count)" = 1 ] || fail "two icons after a second start"
step "with a runtime folder of ${#XDG_RUNTIME_DIR} characters, a second start handed over; one icon"

# The running copy stops. Twelve starts at once, more than its queue of waiting connections: each
# says so in one line and a box within the limit, and ends with status 1 once the box goes.
kill -STOP "$first"
later=()
for n in $(seq 1 12); do
    "$orvanto" >"$out/stopped-$n.out" 2>"$out/stopped-$n.err" & later+=($!); pids+=($!)
done
said() {
    local n
    for n in $(seq 1 12); do
        [ "$(wc -l <"$out/stopped-$n.err")" = 1 ] &&
            grep -qx "orvanto: Orvanto is already running in this session, but it does not answer\. .*" \
                "$out/stopped-$n.err" || return 1
    done
}
until_true $((limit + 3)) said || fail "not every start beside a stopped copy said why in time: \
$(cat "$out"/stopped-*.err)"
boxes() { xdotool search --onlyvisible --name '^Orvanto$' 2>/dev/null; }
boxes_are() { [ "$(boxes | wc -l)" = "$1" ]; }
until_true 10 boxes_are 12 || fail "$(boxes | wc -l) boxes instead of 12"
import -window root "$out/stopped-copy-boxes.png"
[ "$(icon_count)" = 1 ] || fail "a start beside a stopped copy added an icon"
for box in $(boxes); do xdotool windowactivate --sync "$box" key Return 2>/dev/null || true; done
for pid in "${later[@]}"; do
    status=0
    wait "$pid" || status=$?
    [ $status = 1 ] || fail "a start beside a stopped copy ended with status $status"
done
step "12 starts beside a stopped copy each said why within ${limit}s and ended with status 1"

# It goes on: the starts that gave up open nothing now, and the next start hands over again.
kill -CONT "$first"
sleep 1  # that the starts that gave up open nothing: the copy has taken their connections by now
settings_gone || fail "starts that had given up opened the settings window"
hand_over
step "the copy that went on answers the next start, and no one else's"

# "Exit" with the About window open: the icon goes, and a new start is the running copy.
open_menu
import -window root "$out/menu.png"
xdotool key Up Up Return
about() { first_window --onlyvisible --name '^About Orvanto$'; }
until_true 5 about || fail "About did not open"
about=$(about)
open_menu
xdotool key Up Return
until_true 5 icons_are 0 || fail "Exit left the icon"
kill -0 "$first" || fail "the copy ended with its About window open"
"$orvanto" >"$out/next.log" 2>&1 & next=$!; pids+=($next)
until_true $((limit + 5)) icons_are 1 || fail "the start after Exit shows no icon"
kill -0 "$next" || fail "the start after Exit ended: $(cat "$out/next.log")"
settings_gone || fail "the exiting copy took the hand-over"
import -window root "$out/exit-with-about-then-start.png"
hand_over
xdotool windowactivate --sync "$about" key Escape
until_true 5 sh -c "! kill -0 $first" || fail "dismissing About did not end the exiting copy"
wait "$first" || fail "the exiting copy ended with status $?"
kill -0 "$next" || fail "the new running copy ended with the old one"
[ "$(icon_count)" = 1 ] || fail "the new running copy lost its icon"
kill "$next"; wait "$next" 2>/dev/null || true
step "after Exit with About open, a new start became the running copy with its own icon"

# Another user's lock, held, and a socket that takes connections and never answers, in FOLDER.
# The socket listens as that user, which is what the other end of a connection sees.
session=orvanto-x11-_${DISPLAY#:}
impostor() {
    python3 - "$1" "$session" "$stranger" <<'PY' >"$1.says" &
import fcntl, os, socket, sys, time
folder, session, uid = sys.argv[1], sys.argv[2], int(sys.argv[3])
lock = open(os.path.join(folder, session + ".lock"), "w")
os.chown(lock.name, uid, uid)
fcntl.flock(lock, fcntl.LOCK_EX)
os.chdir(folder)  # a name relative to it fits in a socket address, whatever its path
server = socket.socket(socket.AF_UNIX)
server.bind(session + ".socket")
os.chown(session + ".socket", uid, uid)
os.setgroups([]); os.setresgid(uid, uid, uid); os.setresuid(uid, uid, uid)
server.listen(8)
print("listening", flush=True)
time.sleep(600)
PY
    pids+=($!)
    until_true 5 grep -qx listening "$1.says" || fail "the other user's socket does not listen"
}

shared=$out/shared
mkdir -m 1777 "$shared"
impostor "$shared"
export XDG_RUNTIME_DIR=$shared
"$orvanto" >"$out/shared.log" 2>&1 & own=$!; pids+=($own)
until_true $((limit + 5)) icons_are 1 ||
    fail "with another user's files in an open runtime folder, no icon: $(cat "$out/shared.log")"
kill -0 "$own" || fail "it handed over to another user's socket: $(cat "$out/shared.log")"
hand_over
kill "$own"; wait "$own" 2>/dev/null || true
step "an open runtime folder with another user's lock and socket is not used"

# Another user's socket in our own private folder (as only root could put it there): refused.
private=$out/private
mkdir -m 700 "$private"
impostor "$private"
export XDG_RUNTIME_DIR=$private
status=0
timeout $((limit + 5)) "$orvanto" >"$out/private.out" 2>"$out/private.err" & refused=$!
until_true $((limit + 3)) grep -q "answers for another user" "$out/private.err" ||
    fail "no word about another user's socket: $(cat "$out/private.err")"
until_true 5 boxes || fail "no box about another user's socket"
import -window root "$out/another-users-socket.png"
for box in $(boxes); do xdotool windowactivate --sync "$box" key Return 2>/dev/null || true; done
wait "$refused" || status=$?
[ $status = 1 ] || fail "with another user's socket, the start ended with status $status"
[ "$(icon_count)" = 0 ] || fail "with another user's socket, an icon appeared"
step "another user's socket is never handed over to: one line, a box, status 1"
echo "PASS"
