#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The menu from a keyboard shortcut, `orvanto --menu`, on a virtual desktop with HOST for the
# icon: "trayer" (XEmbed, no session bus) or "xfce" (xfce4-panel, a StatusNotifierItem host that
# draws the icon's own menu, on a private session bus). With no copy running, the icon comes up
# and the menu opens; with a copy running, the later start hands over and ends, and the running
# copy opens its own popup at the pointer with the first entry selected: Return starts it, Esc
# closes it, Up reaches "Exit". While the error box of a missing program waits, no menu opens and
# the box comes forward. `orvanto --settings` shows the settings window.
#
# usage: menu_e2e.sh HOST ORVANTO RECORDARGS WINDOWPROGRAM ARTEFACTS
set -euo pipefail

host=$1 orvanto=$2 recordargs=$3 windowprogram=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
prepare_run "$5"
sni() { /usr/bin/python3 "$here/sni.py" "$@"; }

cat > "$out/config/orvanto/settings.ini" <<INI
[Orvanto/settings]
list=First,Missing
First=$recordargs first
Missing=/no/such/program
INI
record=$out/record
export XDG_CONFIG_HOME=$out/config XDG_DATA_HOME=$out/data ORVANTO_RECORD=$record
start_desktop || fail "no virtual desktop"
cd "$out"

case $host in
    trayer)
        export DBUS_SESSION_BUS_ADDRESS=disabled:
        start_tray || fail "no tray host"
        ;;
    xfce)
        start_session_bus || fail "no session bus"
        start_xfce_panel "$out/panel.log" || fail "no panel"
        ;;
    *) fail "HOST is trayer or xfce, not $host" ;;
esac

# The icon: docked in trayer (a window of ours whose parent is not the root), or the item
# registered with the panel's watcher.
docked_icon() {
    local w tree
    for w in $(xdotool search --classname '^orvanto$' 2>/dev/null); do
        tree=$(xwininfo -id "$w" -tree 2>/dev/null) || continue
        [ "$(sed -n 's/^ *Root window id: \(0x[0-9a-f]*\).*/\1/p' <<<"$tree")" != \
          "$(sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p' <<<"$tree")" ] &&
            { echo "$w"; return 0; }
    done
    return 1
}
icon_up() {
    if [ "$host" = trayer ]; then docked_icon; else sni registered "$orvanto_pid"; fi
}
# Our popup: a visible window of ours that no window manager places.
menu_window() {
    local w
    for w in $(xdotool search --onlyvisible --classname '^orvanto$' 2>/dev/null); do
        [ "$w" != "${icon:-}" ] &&
            xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' &&
            { echo "$w"; return 0; }
    done
    return 1
}
menu_open() { menu_window >/dev/null; }
menu_closed() { ! menu_open; }
# The menu holds the pointer at $1,$2: it opened there (upwards or leftwards near an edge).
menu_at() {
    local w geometry x y width height
    w=$(menu_window) || return 1
    geometry=$(xwininfo -id "$w")
    x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$geometry")
    y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$geometry")
    width=$(sed -n 's/^ *Width: *//p' <<<"$geometry")
    height=$(sed -n 's/^ *Height: *//p' <<<"$geometry")
    ((x - 2 <= $1 && $1 <= x + width + 2 && y - 2 <= $2 && $2 <= y + height + 2))
}
active() { xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*# \(0x[0-9a-f]*\).*/\1/p'; }
is_active() { [ "$(active)" = "$(printf '0x%x' "$1")" ]; }
# A later start: it hands over and ends at once, with status 0.
later() {
    local status=0
    timeout 10 "$orvanto" "$@" >>"$out/later.log" 2>&1 || status=$?
    [ $status -eq 0 ] || fail "orvanto $* ended with status $status: $(tail -n 3 "$out/later.log")"
}

# No copy runs: the start with --menu brings the icon up and opens the menu at the pointer.
xdotool mousemove 400 300
"$orvanto" --menu >"$out/orvanto.log" 2>&1 & orvanto_pid=$!; pids+=($orvanto_pid)
until_true 30 icon_up || fail "the icon did not come up"
icon=$( [ "$host" = trayer ] && docked_icon || true)
until_true 10 menu_open || fail "the first start with --menu opened no menu"
menu_at 400 300 || fail "the menu is not at the pointer: $(xwininfo -id "$(menu_window)" | head -8)"
import -window root "$out/menu-at-start.png"
xdotool key Escape
until_true 5 menu_closed || fail "Esc left the menu open"
[ ! -e "$record" ] || fail "Esc started an entry"
step "$host: with no copy running, --menu brought the icon up and opened the menu at the pointer"

# A copy runs: the later start hands over, and Return alone starts the first entry.
xdotool mousemove 620 420
later --menu
until_true 10 menu_open || fail "the hand-over opened no menu"
menu_at 620 420 || fail "the menu is not at the pointer: $(xwininfo -id "$(menu_window)" | head -8)"
import -window root "$out/menu-handed-over.png"
kill -0 "$orvanto_pid" || fail "the running copy ended"
xdotool key Return
until_true 5 test -e "$record" || fail "Return started no entry"
grep -qx "arg=first" "$record" || fail "Return started another entry: $(cat "$record")"
until_true 5 menu_closed || fail "the menu stayed open"
step "$host: with a copy running, --menu opened its popup at the pointer; Return started the first entry"

# While the error box of a missing program waits, --menu opens no menu and brings the box
# forward instead; the user can still answer the box.
later --menu
until_true 10 menu_open || fail "no menu opened"
xdotool key Down Return
box() { first_window --onlyvisible --name '^ERROR!$'; }
until_true 10 box || fail "the missing program showed no error box"
box=$(box)
# Another window takes the focus, as a click elsewhere would.
ORVANTO_RECORD=$out/cover "$windowprogram" & pids+=($!)
until_true 10 test -s "$out/cover" || fail "the covering window did not show"
cover=$(xdotool search --onlyvisible --pid "${pids[-1]}" | head -n 1)
xdotool windowsize "$cover" 800 600 windowmove "$cover" 10 60
xdotool windowactivate --sync "$cover"
until_true 5 is_active "$cover" || fail "the covering window did not take the focus"
later --menu
until_true 5 is_active "$box" || fail "--menu left the box behind: $(active)"
sleep 0.5
menu_closed || fail "a menu opened over the waiting box"
box >/dev/null || fail "the box went"
import -window root "$out/box-raised.png"
xdotool windowactivate --sync "$box" key Return
until_true 5 sh -c '[ -z "$(xdotool search --onlyvisible --name "^ERROR!\$")" ]' ||
    fail "the box stayed open"
step "$host: with an error box waiting, --menu opened no menu and brought the box forward"

# --settings says explicitly what a bare second start does.
later --settings
settings() { first_window --onlyvisible --name '^Orvanto Settings$'; }
until_true 10 settings || fail "--settings showed no settings window"
step "$host: --settings showed the settings window"

# Up from the first entry wraps to "Exit", which ends the program.
later --menu
until_true 10 menu_open || fail "no menu opened"
xdotool key Up Return
until_true 10 sh -c "! kill -0 $orvanto_pid" || fail "Exit from the keyboard's menu did not end it"
wait "$orvanto_pid" || fail "exit status $?"
step "$host: Up and Return chose Exit, and the program ended"
echo PASS
