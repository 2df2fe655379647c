#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The built Linux program's windows on a virtual desktop with tint2's task list along the bottom
# and HOST for the icon: "trayer" (XEmbed, no session bus, under openbox) or "xfce" (xfce4-panel,
# a StatusNotifierItem host on a private session bus whose choices come over the bus, under
# xfwm4). About
# stays off the task list and offers no minimize button; chosen again while it is minimized or
# behind another window, it comes back mapped and active; and while an error box waits behind
# another window, the icon, the host's menu and a second start bring the box forward.
#
# usage: windows_e2e.sh HOST ORVANTO WINDOWPROGRAM ARTEFACTS
set -euo pipefail

host=$1 orvanto=$2 windowprogram=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
prepare_run "$4"
sni() { /usr/bin/python3 "$here/sni.py" "$@"; }

cat > "$out/config/orvanto/settings.ini" <<INI
[Orvanto/settings]
list=Missing
Missing=/no/such/program
INI
export XDG_CONFIG_HOME=$out/config XDG_DATA_HOME=$out/data
start_desktop || fail "no virtual desktop"
cd "$out"

# tint2 with its task list and clock only: the icon is the host's.
sed 's/^panel_items = .*/panel_items = TC/' /etc/xdg/tint2/tint2rc >"$out/tint2rc"
tint2 -c "$out/tint2rc" >/dev/null 2>&1 & pids+=($!)
until_true 30 xdotool search --class tint2 || fail "tint2 did not start"

case $host in
    trayer)
        export DBUS_SESSION_BUS_ADDRESS=disabled:
        start_tray || fail "no tray host"
        ;;
    xfce)
        start_session_bus || fail "no session bus"
        # Xfce's own window manager in openbox's place, as on an Xfce desktop.
        xfwm4 --replace --compositor=off >"$out/xfwm4.log" 2>&1 & pids+=($!)
        manager() {
            xprop -id "$(xprop -root _NET_SUPPORTING_WM_CHECK | sed 's/.*# //')" _NET_WM_NAME
        }
        until_true 30 sh -c "$(declare -f manager); manager | grep -q Xfwm4" ||
            fail "xfwm4 did not start"
        start_xfce_panel "$out/panel.log" || fail "no panel"
        ;;
    *) fail "HOST is trayer or xfce, not $host" ;;
esac
"$orvanto" >"$out/orvanto.log" 2>&1 & orvanto_pid=$!; pids+=($orvanto_pid)

# The menu's items by their place: the launch slots, then Settings, About... and Exit.
slots=53 about_item=54 exit_item=55
if [ "$host" = trayer ]; then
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
    until_true 30 docked_icon || fail "the icon never docked"
    icon=$(docked_icon)
    menu_open() {
        local w
        for w in $(xdotool search --onlyvisible --classname '^orvanto$' 2>/dev/null); do
            # a popup menu: placed by no window manager, as the docked icon is too
            [ "$w" != "$icon" ] && xwininfo -id "$w" | grep -q 'Override Redirect State: yes' &&
                return 0
        done
        return 1
    }
    menu_closed() { ! menu_open; }
    # A right-click on the icon, as the user makes it.
    click_icon() { xdotool mousemove --window "$icon" 10 12 click 3; }
    # The click again when nothing came of it: openbox holds the pointer for a moment after it
    # raised or restored a window, and a click made then is lost.
    click_icon_until() {
        local try
        for try in 1 2 3; do
            click_icon
            until_true 2 "$@" && return 0
        done
        return 1
    }
    # Chooses item $1 from the popup with the keys: Down from the top, Up from the bottom.
    choose() {
        click_icon_until menu_open || fail "the menu did not open"
        if [ "$1" -lt "$slots" ]; then
            xdotool key --delay 50 $(printf 'Down %.0s' $(seq 0 "$1")) Return
        else
            xdotool key --delay 50 $(printf 'Up %.0s' $(seq "$1" "$exit_item")) Return
        fi
        until_true 5 menu_closed || fail "the menu stayed open"
    }
else
    until_true 30 sni registered "$orvanto_pid" || fail "the item did not register"
    choose() { sni click "$orvanto_pid" "$1"; }
fi
step "$host: the icon is there"

active() { xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*# \(0x[0-9a-f]*\).*/\1/p'; }
is_active() { [ "$(active)" = "$(printf '0x%x' "$1")" ]; }
wm_state() { xprop -id "$1" WM_STATE | sed -n 's/.*window state: //p'; }
# Another program's window over the screen's middle, clear of the tray, given the focus as a
# click would.
cover() {
    rm -f "$out/helper"
    ORVANTO_RECORD=$out/helper "$windowprogram" & pids+=($!)
    until_true 10 test -s "$out/helper" || fail "the covering window did not show"
    helper=$(xdotool search --onlyvisible --pid "${pids[-1]}" | head -n 1)
    xdotool windowsize "$helper" 800 600 windowmove "$helper" 10 60
    xdotool windowactivate --sync "$helper"
    until_true 5 is_active "$helper" || fail "the covering window did not take the focus"
}

choose "$about_item"
about() { first_window --onlyvisible --name '^About Orvanto$'; }
until_true 10 about || fail "About did not open"
about=$(about)
until_true 5 is_active "$about" || fail "About did not take the focus when it opened"
xprop -id "$about" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR ||
    fail "About is not kept off the task list: $(xprop -id "$about" _NET_WM_STATE)"
read -r flags functions _ < <(xprop -id "$about" _MOTIF_WM_HINTS | sed 's/.*= //; s/,//g')
# Functions given (flag 1), neither all of them (1) nor minimize (8) or maximize (16).
((flags & 1 && !(functions & (1 | 8 | 16)))) ||
    fail "About offers minimize: _MOTIF_WM_HINTS $flags $functions"
# xfwm4 offers what the hints allow (openbox offers minimize whatever they say).
if [ "$host" = xfce ]; then
    until_true 5 sh -c "xprop -id $about _NET_WM_ALLOWED_ACTIONS | grep -q _NET_WM_ACTION_MOVE" ||
        fail "xfwm4 gave About no actions"
    ! xprop -id "$about" _NET_WM_ALLOWED_ACTIONS | grep -qE 'ACTION_(MINIMIZE|MAXIMIZE)' ||
        fail "xfwm4 offers About $(xprop -id "$about" _NET_WM_ALLOWED_ACTIONS)"
fi
sleep 0.3  # tint2 redraws its task list
import -window root "$out/about-off-the-task-list.png"
step "About is off tint2's task list and offers no minimize button"

xdotool windowminimize "$about"
until_true 5 sh -c "xprop -id $about WM_STATE | grep -q Iconic" || fail "About did not minimize"
choose "$about_item"
until_true 5 sh -c "xprop -id $about WM_STATE | grep -q Normal" ||
    fail "About chosen again stayed $(wm_state "$about")"
until_true 5 is_active "$about" || fail "About came back without the focus: $(active)"
[ "$(xdotool search --onlyvisible --name '^About Orvanto$' | wc -l)" = 1 ] ||
    fail "a second About window opened"
step "About minimized and chosen again is mapped, not iconic, and active"

cover
choose "$about_item"
until_true 5 is_active "$about" || fail "About behind another window stayed there: $(active)"
import -window root "$out/about-raised.png"
step "About behind another window and chosen again is raised and active"

# An error box, then another window over it: each asker brings the box forward.
choose 0
box() { first_window --onlyvisible --name '^ERROR!$'; }
until_true 10 box || fail "no error box"
box=$(box)
askers=("the icon" "a second start")
[ "$host" = xfce ] &&
    askers=("the host's menu request" "a choice from the host's menu" "a second start")
for asker in "${askers[@]}"; do
    cover
    case $asker in
        "the icon") click_icon_until is_active "$box" || true ;;
        "the host's menu request") sni call "$orvanto_pid" ContextMenu ;;
        "a choice from the host's menu") choose "$exit_item" ;;
        "a second start") timeout 10 "$orvanto" >>"$out/second.log" 2>&1 ||
            fail "the second copy ended with status $?" ;;
    esac
    until_true 5 is_active "$box" || fail "$asker left the box behind: $(active)"
    [ "$asker" != "the icon" ] || ! menu_open || fail "the icon opened the menu over the box"
    kill -0 "$orvanto_pid" || fail "the program ended"
    step "with the error box behind another window, $asker brought it forward"
done
import -window root "$out/box-raised.png"
xdotool windowactivate --sync "$box" key Return
until_true 5 sh -c '[ -z "$(xdotool search --onlyvisible --name "^ERROR!\$")" ]' ||
    fail "the box stayed open"

# Once the box is answered, the menu works as before: "Exit", then About's Esc ends it all.
choose "$exit_item"
until_true 5 sh -c "[ -n \"\$(xdotool search --onlyvisible --name '^About Orvanto\$')\" ]" ||
    fail "About went with Exit"
xdotool windowactivate --sync "$about" key Escape
until_true 10 sh -c "! kill -0 $orvanto_pid" || fail "the program did not end"
wait "$orvanto_pid" || fail "exit status $?"
step "Exit and About's Esc ended the program"
echo "PASS"
