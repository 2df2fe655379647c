#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The built Linux program on xfce4-panel, a StatusNotifierItem host, on a virtual display with a
# private session bus. The panel starts first (as at login, ORDER "panel-first") or after the
# program ("panel-later"). Either way the icon is one StatusNotifierItem whose menu the panel
# draws from DBusMenu: the exported layout is the popup's, a right-click on the icon opens
# Orvanto's menu, choosing an entry there or through DBusMenu's Event starts it, malformed calls
# of the menu are refused and start nothing, left and middle clicks open nothing, ContextMenu
# opens Orvanto's own popup, Settings and About opened there show a screen reader every control
# by name, the item comes back when the panel restarts, and "Exit" ends it all.
#
# usage: sni_e2e.sh ORDER ORVANTO RECORDARGS ARTEFACTS
set -euo pipefail

order=$1 orvanto=$2 recordargs=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
prepare_run "$4"
sni() { /usr/bin/python3 "$here/sni.py" "$@"; }
atspi() { /usr/bin/python3 "$here/atspi.py" "$@"; }

cat > "$out/config/orvanto/settings.ini" <<INI
[Orvanto/settings]
list=First_entry,Second & more
First_entry=$recordargs first
Second & more=$recordargs second
INI
# The entries' program is an installed application with an icon of its own.
mkdir -p "$out/data/applications"
convert -size 16x16 xc:'#FF8000' "$out/data/tool.png"
printf '[Desktop Entry]\nType=Application\nName=Tool\nExec=%s %%F\nIcon=%s\n' \
    "$recordargs" "$out/data/tool.png" >"$out/data/applications/tool.desktop"
record=$out/record
export XDG_CONFIG_HOME=$out/config XDG_DATA_HOME=$out/data ORVANTO_RECORD=$record
start_desktop || fail "no virtual desktop"
start_session_bus || fail "no session bus"
cd "$out"

# With its accessibility bridge on, as when a screen reader runs.
start_orvanto() {
    QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$orvanto" >"$out/orvanto.log" 2>&1 &
    orvanto_pid=$!; pids+=($orvanto_pid)
}
if [ "$order" = panel-first ]; then
    start_xfce_panel "$out/panel.log" || fail "no panel"
    start_orvanto
else
    start_orvanto
    until_true 10 grep -q "no notification area" "$out/orvanto.log" || fail "no word about the tray"
    start_xfce_panel "$out/panel.log" || fail "no panel"
fi
until_true 10 sni registered "$orvanto_pid" || fail "the item did not register with the watcher"
step "$order: the item registered with the panel's watcher"

# One icon: no XEmbed icon of ours beside the item; a window of ours is none.
xembed_icon() {
    local w
    for w in $(xdotool search --onlyvisible --classname '^orvanto$' 2>/dev/null); do
        case $(xdotool getwindowname "$w") in "Orvanto Settings" | "About Orvanto") ;; *) return 0 ;; esac
    done
    return 1
}
sleep 0.5  # that no XEmbed icon follows the item: it would show by now
! xembed_icon || fail "an XEmbed icon shows beside the item"

expected="First__entry	true
Second & more	true"
for _ in $(seq 3 53); do expected+=$'\n\tfalse'; done
expected+=$'\nSettings\ttrue\nAbout...\ttrue\nExit\ttrue'
[ "$(sni layout "$orvanto_pid")" = "$expected" ] ||
    fail "the exported layout: $(sni layout "$orvanto_pid" | head -5)"
step "the exported layout is the popup's: two entries, 51 hidden slots, the three commands"
until_true 5 sh -c "[ \"\$(/usr/bin/python3 '$here/sni.py' icons $orvanto_pid | head -n 2 | sort -u)\" = png ]" ||
    fail "the exported entries carry no icon: $(sni icons "$orvanto_pid" | head -3)"
[ "$(sni icons "$orvanto_pid" | tail -n 51 | sort -u)" = "-" ] || fail "a command or hidden slot has an icon"
step "each exported entry carries its application's icon, the commands none"

# Where the panel drew the icon: its blue, in the panel's strip at the top of the screen.
icon_at() {
    import -window root -crop 400x32+0+0 -depth 8 "$out/panel.txt"
    local at; at=$(grep -m1 -i '#1F4E99' "$out/panel.txt") || return 1
    sed 's/^\([0-9]*\),\([0-9]*\):.*/\1 \2/' <<<"$at"
}
until_true 5 icon_at || fail "the panel shows no icon"
read -r x y <<<"$(icon_at)"
x=$((x + 4)) y=$((y + 4))

# A menu the panel shows: a popup of the panel, or of the wrapper process its notification area
# runs in.
menu_open() {
    local w
    for w in $(xdotool search --onlyvisible --classname '^(xfce4-panel|wrapper-2\.0)$' 2>/dev/null); do
        [[ $(xwininfo -id "$w") == *"Override Redirect State: yes"* ]] && return 0
    done
    return 1
}
# That nothing opens: a menu would show within the bounded wait.
xdotool mousemove "$x" "$y" click 1
sleep 0.5; ! menu_open || fail "a left click opened a menu"
xdotool click 2
sleep 0.5; ! menu_open || fail "a middle click opened a menu"
sni call "$orvanto_pid" Activate && sni call "$orvanto_pid" SecondaryActivate
sleep 0.5; ! menu_open || fail "Activate opened a menu"
step "left and middle clicks open nothing"

# A host that asks the item to show its menu itself (ContextMenu, as KDE Plasma may) gets
# Orvanto's own popup, at the pointer.
own_popup() {
    local w
    for w in $(xdotool search --onlyvisible --classname '^orvanto$' 2>/dev/null); do
        [[ $(xwininfo -id "$w") == *"Override Redirect State: yes"* ]] && return 0
    done
    return 1
}
xdotool mousemove 300 300
sni call "$orvanto_pid" ContextMenu
until_true 5 own_popup || fail "ContextMenu opened no menu"
xdotool key Escape
until_true 5 sh -c "! xdotool search --onlyvisible --classname '^orvanto\$' >/dev/null" ||
    fail "Esc did not close the popup"
step "ContextMenu opens Orvanto's own popup"

xdotool mousemove "$x" "$y" click 3
until_true 5 menu_open || fail "a right-click opened no menu"
screenshot sni-menu
xdotool key Down Return
until_true 5 test -e "$record" || fail "the menu's first entry did not start"
grep -qx "arg=first" "$record" || fail "not Orvanto's first entry: $(cat "$record")"
step "right-click opened Orvanto's menu and its first entry started: $out/sni-menu.png"

rm -f "$record"
sni click "$orvanto_pid" 1
until_true 5 test -e "$record" || fail "Event on the second entry started nothing"
grep -qx "arg=second" "$record" || fail "Event started the wrong entry: $(cat "$record")"
rm -f "$record"
sni click "$orvanto_pid" 40
sleep 0.5  # that nothing starts: an entry's record would be there by now
[ ! -e "$record" ] && kill -0 "$orvanto_pid" || fail "a hidden slot's Event did something"
step "a choice through DBusMenu's Event starts that entry; a hidden slot's does nothing"

# What a stranger on the bus may send: an EventGroup of (is), which libdbus aborted on, and
# Event with the ids "2", 2.9, 2^32+2 and true, which started entries.
sni strangers "$orvanto_pid" || fail "a malformed call was not refused"
sleep 0.5  # that nothing starts or ends
kill -0 "$orvanto_pid" || fail "a malformed call ended the program"
[ ! -e "$record" ] || fail "a malformed call started an entry: $(cat "$record")"
step "malformed calls of the menu are refused, start nothing and leave the program running"

# "Settings" and "About..." through Event, and what a screen reader finds in their windows.
sni click "$orvanto_pid" 53
sni click "$orvanto_pid" 54
shown() { first_window --onlyvisible --name "^$1\$"; }
until_true 5 shown "Orvanto Settings" || fail "Settings did not open"
until_true 5 shown "About Orvanto" || fail "About did not open"
screenshot sni-windows
until_true 5 sh -c "/usr/bin/python3 '$here/atspi.py' Orvanto | grep -q 'dialog: About Orvanto'" ||
    fail "no accessibility tree: $(atspi Orvanto 2>&1 | head -3)"
atspi Orvanto >"$out/accessibility-tree.txt"
for line in "  dialog: Orvanto Settings" "    list: Entries" "      text: Name" "      text: Path" \
    "      push button: Browse" "    push button: Add" "    push button: Delete" \
    "    push button: Apply Changes" "    push button: Close" "  dialog: About Orvanto" \
    "    push button: OK" "    push button: System Info..."; do
    grep -qxF -- "$line" "$out/accessibility-tree.txt" ||
        fail "a screen reader does not find \"${line## }\": see $out/accessibility-tree.txt"
done
! grep -Eq '^ *(text|list|push button|dialog): *$' "$out/accessibility-tree.txt" ||
    fail "a control without a name: see $out/accessibility-tree.txt"
about() { shown "About Orvanto"; }
send_keys about Escape
until_true 5 sh -c "[ -z \"\$(xdotool search --onlyvisible --name '^About Orvanto\$')\" ]" ||
    fail "Esc did not close About"
step "Settings and About open through Event; a screen reader finds every control by its name"

kill "$panel_pid"
until_true 5 sh -c "! kill -0 $panel_pid" || fail "the panel did not go"
start_xfce_panel "$out/panel.log" || fail "the panel did not come back"
until_true 10 sni registered "$orvanto_pid" || fail "the item did not register again"
until_true 5 icon_at || fail "the restarted panel shows no icon"
sleep 0.5  # that no XEmbed icon follows the item
! xembed_icon || fail "an XEmbed icon shows beside the item after the restart"
step "the panel restarted and the item registered again"

read -r x y <<<"$(icon_at)"
xdotool mousemove $((x + 4)) $((y + 4)) click 3
until_true 5 menu_open || fail "a right-click after the restart opened no menu"
xdotool key Up Return
until_true 5 sh -c "! kill -0 $orvanto_pid" || fail "Exit did not end the program"
wait "$orvanto_pid" || fail "exit status $?"
! sni registered "$orvanto_pid" 2>/dev/null || fail "the item stayed registered"
step "Exit from the panel's menu ended the program and its item"
echo "PASS"
