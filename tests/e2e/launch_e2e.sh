#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Launching from the menu as users do, on a virtual display with openbox and trayer: an entry
# whose installed application has only an SVG icon shows it; programs started minimized are
# minimized whatever they say of themselves (a startup id, the process of a child, or only
# their WM_CLASS, as xmessage), while windows of other programs, mapped before or meanwhile,
# and a window that comes after the time is up, are left as they are; the desktop hears each
# launch's startup messages. Orvanto runs with a WAYLAND_DISPLAY that names no compositor, so
# it takes X11 without a word.
#
# usage: launch_e2e.sh ORVANTO PLAINWINDOW WINDOWPROGRAM ARTEFACTS
set -euo pipefail

orvanto=$1 plainwindow=$2 windowprogram=$3
source "$(dirname "$0")/harness.sh"
prepare_run "$4"
export XDG_CONFIG_HOME=$out/config XDG_DATA_HOME=$out/data
# openbox animates an iconify and holds the pointer meanwhile: no animation here.
mkdir -p "$XDG_CONFIG_HOME/openbox"
sed 's|<animateIconify>yes</animateIconify>|<animateIconify>no</animateIconify>|' \
    /etc/xdg/openbox/rc.xml >"$XDG_CONFIG_HOME/openbox/rc.xml"
start_desktop || fail "no virtual desktop"

# An installed application whose icon is an SVG in the user's hicolor theme, and nothing else.
mkdir -p "$XDG_DATA_HOME/icons/hicolor/scalable/apps" "$XDG_DATA_HOME/applications"
printf '<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">%s</svg>\n' \
    '<rect width="16" height="16" fill="#00C060"/>' \
    >"$XDG_DATA_HOME/icons/hicolor/scalable/apps/orvanto-test-message.svg"
printf '[Desktop Entry]\nType=Application\nName=Message\nExec=xmessage %%F\nIcon=orvanto-test-message\n' \
    >"$XDG_DATA_HOME/applications/orvanto-test-message.desktop"

r=$out/records
mkdir -p "$r"
cat >"$out/config/orvanto/settings.ini" <<INI
[Orvanto/settings]
list=Late,Message,Plain,Shell child
Late=$plainwindow --record $r/late --startup-id --delay-ms 6500
Message=xmessage -timeout 60 "started minimized"
Plain=$plainwindow --record $r/plain --class idwindow --startup-id --delay-ms 1500
Shell child=/bin/sh -c "$windowprogram; true"
INI

export DBUS_SESSION_BUS_ADDRESS=disabled: ORVANTO_RECORD=$r/child
"$plainwindow" --watch-startup "$out/startup-messages" & pids+=($!)
until_true 10 test -e "$out/startup-messages" || fail "the startup watcher did not start"
start_tray || fail "no tray host"
cd "$out"
WAYLAND_DISPLAY=$out/no-such-wayland XDG_SESSION_TYPE=wayland "$orvanto" >"$out/orvanto.log" 2>&1 &
orvanto_pid=$!; pids+=($orvanto_pid)
until_true 10 icon || fail "no icon window"
icon=$(icon)
until_true 10 docked || fail "the icon never docked in the tray"
[ ! -s "$out/orvanto.log" ] || fail "it said something about the dead Wayland display: $(cat "$out/orvanto.log")"
step "a dead WAYLAND_DISPLAY: it runs on X11 and says nothing"

menu_open() {
    local w
    for w in $(xdotool search --classname '^orvanto$' 2>/dev/null); do
        [ "$w" = "$icon" ] && continue
        xwininfo -id "$w" 2>/dev/null | grep -q 'IsViewable' &&
            xwininfo -id "$w" | grep -q 'Override Redirect State: yes' && return 0
    done
    return 1
}
menu_closed() { ! menu_open; }
# A window that maps and takes the focus as the menu opens closes it again, as in any program:
# the icon is clicked once more then.
open_menu() {
    local try
    for try in 1 2 3; do
        until_true 5 menu_closed || fail "the menu did not close"
        xdotool mousemove --window "$icon" 10 12 mousedown 3
        sleep 0.1
        xdotool mouseup 3
        until_true 3 menu_open && sleep 0.2 && menu_open && return 0
    done
    fail "the menu did not open"
}
state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/^[[:space:]]*window state: //p'; }
recorded() { sed -n "s/^$2=//p" "$1"; }

# The icons are read once the start is over: the menu shows them a moment later.
green=0
for _ in $(seq 20); do
    open_menu
    import -window root "$out/menu.png"
    green=$(convert "$out/menu.png" -fuzz 6% -fill black +opaque '#00C060' -fill white \
        -opaque '#00C060' -format '%[fx:mean*w*h]' info:)
    [ "${green%.*}" -ge 100 ] && break
    xdotool key Escape
    sleep 0.5
done
[ "${green%.*}" -ge 100 ] || fail "the Message row shows no SVG icon ($green green pixels)"
step "an application with only an SVG icon shows it in the menu: $out/menu.png"

# A window of the launched programs' own WM_CLASS that names nothing, mapped once and withdrawn
# (a program hiding in the tray) before any launch, so that it is there before each: it shows
# again during a later launch and must be left as it is. Mapped during a launch of its program,
# it would be that launch's window.
"$plainwindow" --record "$r/hidden" --withdrawn-until "$r/show-hidden" & pids+=($!)
until_true 10 test -e "$r/hidden" || fail "the hidden window did not map"
hidden=$(recorded "$r/hidden" window)
until_true 10 sh -c "! xprop -root _NET_CLIENT_LIST | grep -qw $hidden" ||
    fail "the hidden window was not withdrawn"

# A window that comes after the time is up is left as it is (checked at the end).
xdotool key Down Return

# xmessage names no process and no startup id: its WM_CLASS tells. One of another program that
# the user opened before stays as it is.
xmessage -timeout 60 "opened by the user" & pids+=($!)
until_true 10 first_window --class '^Xmessage$' || fail "the user's xmessage did not map"
until_true 10 sh -c "xprop -id $(first_window --class '^Xmessage$') WM_STATE | grep -q Normal" ||
    fail "the user's xmessage is not managed"
users=$(first_window --class '^Xmessage$')
open_menu
xdotool key Down Down Return
launched() { xdotool search --class '^Xmessage$' 2>/dev/null | grep -vx "$users" | head -n 1 | grep .; }
until_true 10 launched || fail "xmessage did not start"
message=$(launched)
until_true 5 sh -c "xprop -id $message WM_STATE | grep -q Iconic" || fail "xmessage not minimized"
[ "$(state "$users")" = Normal ] || fail "the user's xmessage was touched: $(state "$users")"
step "xmessage, which names no process, started minimized; the user's own was left alone"

# A slow program with a startup id; meanwhile three windows of other programs map: one that
# names nothing, one that names its own process, one that names another startup id. All three
# have the launched program's WM_CLASS or no tie at all, and none is the launch's. The hidden
# window, there before the launch, shows again meanwhile and names nothing but the program's
# WM_CLASS: it is not the launch's either.
open_menu
xdotool key Down Down Down Return
touch "$r/show-hidden"
"$plainwindow" --record "$r/other-nothing" --class someone-else & pids+=($!)
"$plainwindow" --record "$r/other-pid" --pid & pids+=($!)
DESKTOP_STARTUP_ID=another-launcher-1_TIME0 "$plainwindow" --record "$r/other-id" --startup-id &
pids+=($!)
for other in nothing pid id; do
    until_true 10 test -e "$r/other-$other" || fail "the other window ($other) did not map"
done
until_true 10 test -e "$r/plain" || fail "the slow program did not start"
plain=$(recorded "$r/plain" window)
until_true 5 sh -c "xprop -id $plain WM_STATE | grep -q Iconic" || fail "the slow program not minimized"
id=$(recorded "$r/plain" startup_id)
[[ $id =~ ^orvanto-$orvanto_pid-[0-9]+_TIME[1-9][0-9]*$ ]] || fail "its startup id: '$id'"
for other in nothing pid id; do
    window=$(recorded "$r/other-$other" window)
    until_true 5 sh -c "xprop -id $window WM_STATE | grep -q 'window state'" || true
    [ "$(state "$window")" = Normal ] || fail "another program's window ($other) was touched"
done
step "a program that names its startup id started minimized; other programs' windows were not touched"

# The window that comes after the time is up, then a shell that starts the program as its
# child: the child's window names the child's process. Once that window is minimized, every
# earlier change of the client list has been seen, so the windows that must be left alone are
# looked at then.
until_true 15 test -e "$r/late" || fail "the late program did not start"
late=$(recorded "$r/late" window)
until_true 5 sh -c "xprop -id $late WM_STATE | grep -q 'window state'" || fail "the late window is not managed"
open_menu
xdotool key Down Down Down Down Return
until_true 10 test -e "$r/child" || fail "the shell's child did not start"
child=$(recorded "$r/child" window)
until_true 5 sh -c "xprop -id $child WM_STATE | grep -q Iconic" || fail "the shell's child not minimized"
step "a program started by the launched shell started minimized"
[ "$(state "$late")" = Normal ] || fail "a window that came after the time was up was minimized"
for window in "$users" "$hidden" $(for other in nothing pid id; do recorded "$r/other-$other" window; done); do
    [ "$(state "$window")" = Normal ] || fail "another program's window $window was touched"
done
step "a window that came after the time was up, and other programs' windows, were left as they are"

late_id=$(recorded "$r/late" startup_id)
messages=$out/startup-messages
grep -qx "new: ID=$id NAME=plainwindow BIN=plainwindow SCREEN=0" "$messages" ||
    fail "no new message for $id: $(cat "$messages")"
[ "$(grep -c '^new: ' "$messages")" = 4 ] || fail "not four launches: $(cat "$messages")"
# Each launch's remove, the late one's when its time was up (openbox sends one of its own for a
# window that names its launch).
all_removed() {
    local launch
    for launch in $(sed -n 's/^new: ID=\([^ ]*\).*/\1/p' "$messages"); do
        grep -qx "remove: ID=$launch" "$messages" || return 1
    done
    grep -qx "remove: ID=$late_id" "$messages"
}
until_true 5 all_removed || fail "a launch was not removed: $(cat "$messages")"
step "each launch was announced and removed"
import -window root "$out/after-launches.png"
kill -0 "$orvanto_pid" || fail "the program ended"
echo "PASS"
