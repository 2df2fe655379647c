#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The built Linux program on a virtual display with a real tray host (Xvfb, openbox, trayer),
# driven with xdotool: the menu opens on the right-button release only, an entry starts with its
# arguments and minimized, a missing program and a document show the error box, and "Exit"
# removes the icon and ends the process. It starts before the tray host and docks once one
# runs. Screenshots are kept in the artefacts folder. BUS is "session" for a private D-Bus
# session bus on which no StatusNotifierItem host runs, as on a desktop whose panel has only an
# XEmbed tray, or "none" for a desktop without a session bus. On the session bus, a watcher that
# owns its name and answers nothing holds neither the icon nor the event loop.
#
# usage: tray_e2e.sh BUS ORVANTO RECORDARGS WINDOWPROGRAM ARTEFACTS
set -euo pipefail

bus=$1 orvanto=$2 recordargs=$3 windowprogram=$4
source "$(dirname "$0")/harness.sh"
prepare_run "$5"
start_desktop || fail "no virtual desktop"

document=$out/notes.txt
echo "a document, not a program" > "$document"
cat > "$out/config/orvanto/settings.ini" <<INI
[Orvanto/settings]
list=Record & args,Window,Missing,Notes
Record & args=$recordargs one "two three" ';' '\$(touch x)'
Window=$windowprogram
Missing=/no/such/program --flag
Notes=$document
INI

# The machine-wide registry that "System Info..." reads: its tool is the window program.
mkdir -p "$out/xdg/Orvanto"
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\n"PATH"="%s"\n' \
    "$windowprogram" > "$out/xdg/Orvanto/machine.reg"

# An installed application, with an icon of its own, for the settings window to add.
mkdir -p "$out/data/applications"
convert -size 16x16 xc:'#FF8000' "$out/data/aardvark.png"
printf '[Desktop Entry]\nType=Application\nName=Aardvark tool\nExec=%s %%U\nIcon=%s\n' \
    "$windowprogram" "$out/data/aardvark.png" >"$out/data/applications/aardvark.desktop"

record=$out/record
export XDG_CONFIG_HOME=$out/config XDG_CONFIG_DIRS=$out/xdg XDG_DATA_HOME=$out/data \
    ORVANTO_RECORD=$record
case $bus in
    session) start_session_bus || fail "no session bus" ;;
    none) export DBUS_SESSION_BUS_ADDRESS=disabled: ;;
    *) fail "BUS is session or none, not $bus" ;;
esac
cd "$out"
"$orvanto" >"$out/orvanto.log" 2>&1 & orvanto_pid=$!; pids+=($orvanto_pid)

# It starts before any tray host: it keeps running, says so once, and docks when one appears.
until_true 10 grep -q "no notification area" "$out/orvanto.log" || fail "no word about the tray"
start_tray || fail "no tray host"

until_true 10 icon || fail "no icon window"
icon=$(icon)
until_true 10 docked || fail "the icon never docked in the tray"
[ "$(grep -c "no notification area" "$out/orvanto.log")" = 1 ] || fail "said it more than once"
step "started before the tray host, said so once, docked when it appeared"

# The tray host dies and comes back: the icon is back within a second.
kill "${pids[-1]}"
until_true 5 sh -c "! xdotool search --class trayer" || fail "trayer did not go"
start_tray || fail "no tray host"
docked_icon() {
    local w
    for w in $(xdotool search --classname '^orvanto$'); do
        icon=$w
        docked 2>/dev/null && { echo "$w"; return 0; }
    done
    return 1
}
until_true 1 docked_icon || fail "the icon did not come back within a second"
icon=$(docked_icon)
step "the tray host restarted, and the icon came back within a second"

# The popup menu's window, when one shows.
menu_open() {
    local w
    for w in $(xdotool search --classname '^orvanto$'); do
        [ "$w" = "$icon" ] && continue
        # a popup menu: mapped, and placed by no window manager
        xwininfo -id "$w" | grep -q 'IsViewable' &&
            xwininfo -id "$w" | grep -q 'Override Redirect State: yes' && { echo "$w"; return 0; }
    done
    return 1
}
open_menu() {
    xdotool mousemove --window "$icon" 10 12 mousedown 3
    sleep 0.2  # that nothing opens on the press: a menu would show by now
    ! menu_open >/dev/null || fail "the menu opened on the press"
    xdotool mouseup 3
    until_true 5 menu_open || fail "the menu did not open on the release"
}

# That nothing opens: a menu would show within the bounded wait.
xdotool mousemove --window "$icon" 10 12 click 1
sleep 0.3; ! menu_open >/dev/null || fail "a left click opened the menu"
xdotool click --repeat 2 --delay 80 1
sleep 0.3; ! menu_open >/dev/null || fail "a double-click opened the menu"
step "left clicks open nothing"

open_menu
screenshot tray-menu
step "menu opens on release: $out/tray-menu.png"

# Esc, and a right-click at once: the menu opens again, although the press comes within the
# double-click time of the last one (as long as the machine is quick enough to make it so).
menu_closed() { ! menu_open >/dev/null; }
xdotool key Escape
until_true 5 menu_closed || fail "Esc did not close the menu"
xdotool mousemove --window "$icon" 10 12 click 3
until_true 5 menu_open || fail "a quick second right-click opened no menu"
step "Esc, then a quick right-click, opened the menu again"

xdotool key Down Return
until_true 5 test -e "$record" || fail "the first entry did not start"
expected="arg=$recordargs
arg=one
arg=two three
arg=;
arg=\$(touch x)"
[ "$(grep '^arg=' "$record")" = "$expected" ] || fail "wrong arguments: $(cat "$record")"
[ ! -e "$out/x" ] || fail "something ran through a shell"
step "entry started with its arguments"

rm -f "$record"
open_menu
xdotool key Down Down Return
until_true 5 test -e "$record" || fail "the window program did not start"
window=$(sed -n 's/^window=//p' "$record")
until_true 5 sh -c "xprop -id $window WM_STATE | grep -q Iconic" || fail "not started minimized"
step "entry started minimized"

expect_error_box() {
    error_box() { first_window --name '^ERROR!$'; }
    until_true 5 error_box || fail "no error box for $1"
    import -window root "$out/error-box.png"
    send_keys error_box Return
    until_true 5 sh -c "! xdotool search --onlyvisible --name '^ERROR!$'" || fail "box stayed open"
}
open_menu
xdotool key Down Down Down Return
expect_error_box "a missing program"
open_menu
xdotool key Down Down Down Down Return
expect_error_box "a document"
kill -0 "$orvanto_pid" || fail "the program ended"
step "missing program and document show the error box"

# Settings: add an entry whose path comes from Browse, then Close, by the keys alone. The window
# opens with the list focused; Tab walks the laid-out order (list, Add, Apply Changes, Delete,
# the name box, the path box, Browse, Close), skipping the buttons that are disabled.
open_menu
xdotool key Up Up Up Return
settings() { first_window --onlyvisible --name '^Orvanto Settings$'; }
until_true 5 settings || fail "Settings did not open"
settings=$(settings)
screenshot settings-window
keys() { send_keys settings "$@"; }
# The program comes from an installed application's desktop entry, which names it too.
keys Tab Tab Tab Tab Return  # Add, the name box, the path box, then Browse
until_true 5 xdotool search --onlyvisible --name '^Select File$' || fail "no file dialog"
# What is typed goes to the dialog once it is the active window.
until_true 5 active "$(first_window --onlyvisible --name '^Select File$')" || fail "the dialog is not active"
xdotool type --delay 10 "$out/data/applications/aardvark.desktop"
xdotool key Return
until_true 5 sh -c "! xdotool search --onlyvisible --name '^Select File\$'" || fail "dialog stayed"
keys shift+Tab shift+Tab shift+Tab  # from Browse back to Add
settle
before=$(window_image "$settings")
keys Return
until_true 5 changed "$settings" "$before" || fail "Add changed nothing in the window"
screenshot settings-added
keys Tab Tab Tab Tab Return  # from Add on to Close
until_true 5 sh -c "[ -z \"\$(xdotool search --onlyvisible --name '^Orvanto Settings\$')\" ]" ||
    fail "Close did not hide the window"
grep -qxF "list=Aardvark tool,Missing,Notes,Record & args,Window" \
    "$out/config/orvanto/settings.ini" || fail "the saved list: $(grep '^list=' "$out/config/orvanto/settings.ini")"
grep -qxF "Aardvark tool=$windowprogram" "$out/config/orvanto/settings.ini" ||
    fail "the new entry's path is not stored"
step "Settings added an installed application through Browse and saved the list in alphabetical order"

rm -f "$record"
open_menu
# The orange pixels of the application's icon, once the menu has drawn it.
orange() {
    import -window root "$out/tray-menu-after-settings.png" || return 1
    orange=$(convert "$out/tray-menu-after-settings.png" -fuzz 8% -fill black +opaque '#FF8000' \
        -fill white -opaque '#FF8000' -format '%[fx:mean*w*h]' info:)
    [ "${orange%.*}" -ge 100 ]
}
until_true 5 orange || fail "the new entry's row shows no icon of its application ($orange)"
xdotool key Down Return
until_true 5 test -e "$record" || fail "the new first entry did not start"
step "the menu shows the new order, the new entry with its application's icon, and starts it"

# A second copy hands over to the running one, which shows its settings window, and ends at once.
icons_before=$(xdotool search --classname '^orvanto$' | wc -l)
timeout 10 "$orvanto" >"$out/second.log" 2>&1 || fail "the second copy ended with status $?"
until_true 5 settings || fail "the second start did not show the settings window"
settings=$(settings)
screenshot second-start
# Close freed the settings window, and the hand-over made it anew: one window more, no other.
[ "$(xdotool search --classname '^orvanto$' | wc -l)" -le "$((icons_before + 1))" ] ||
    fail "the second copy left a window behind"
keys shift+Tab Return  # from the list back to Close
until_true 5 sh -c "[ -z \"\$(xdotool search --onlyvisible --name '^Orvanto Settings\$')\" ]" ||
    fail "Close did not hide the window"
step "a second start showed the running copy's settings window and ended with status 0"

# About: "OK" has the focus; Tab and Enter press "System Info...", which starts the tool that
# the machine's registry names, in a normal window.
rm -f "$record"
open_menu
xdotool key Up Up Return
about() { first_window --onlyvisible --name '^About Orvanto$'; }
until_true 5 about || fail "About did not open"
about=$(about)
screenshot about-window
send_keys about Tab Return
until_true 5 test -e "$record" || fail "System Info did not start the tool"
window=$(sed -n 's/^window=//p' "$record")
until_true 5 sh -c "xprop -id $window WM_STATE | grep -q Normal" || fail "the tool's window is not shown"
sleep 0.5  # that nothing iconifies it: a start minimized does so as its window shows
! xprop -id "$window" WM_STATE | grep -q Iconic || fail "the tool did not start in a normal window"
step "About opens; System Info starts the registry's tool in a normal window"

# "Exit" with the About window open: the icon goes, the process stays until Esc dismisses it.
open_menu
xdotool key Up Return
until_true 5 sh -c "! xwininfo -id $icon >/dev/null 2>&1" || fail "the icon is still there"
sleep 0.5  # that the process does not end with the icon
kill -0 "$orvanto_pid" || fail "the process ended with the About window open"
send_keys about Escape
until_true 5 sh -c "! kill -0 $orvanto_pid" || fail "dismissing About did not end the process"
wait "$orvanto_pid" || fail "exit status $?"
step "Exit removed the icon; the process ended when the About window was dismissed"

# A copy that was killed leaves its socket behind; the next start runs all the same.
"$orvanto" >>"$out/orvanto.log" 2>&1 & killed_pid=$!; pids+=($killed_pid)
until_true 10 sh -c "ls '$XDG_RUNTIME_DIR'/*.socket" || fail "the running copy made no socket"
kill -9 "$killed_pid"
wait "$killed_pid" 2>/dev/null || true
ls "$XDG_RUNTIME_DIR"/*.socket >/dev/null || fail "the killed copy left no socket to test with"
"$orvanto" >>"$out/orvanto.log" 2>&1 & next_pid=$!; pids+=($next_pid)
# It runs on and shows its own icon (the killed copy's went with its connection).
until_true 10 docked_icon || fail "the start after the kill shows no icon"
kill -0 "$next_pid" || fail "a stale socket stopped the next start"
timeout 10 "$orvanto" >>"$out/second.log" 2>&1 || fail "the second copy ended with status $?"
until_true 5 settings || fail "the copy started after the kill does not take hand-overs"
kill "$next_pid"
wait "$next_pid" 2>/dev/null || true
step "a killed copy's socket did not stop the next start"

if [ "$bus" = session ]; then
    /usr/bin/python3 "$(dirname "$0")/sni.py" hang >"$out/hung-watcher.log" 2>&1 & pids+=($!)
    until_true 5 grep -q owned "$out/hung-watcher.log" || fail "the watcher's name was not taken"
    "$orvanto" >>"$out/orvanto.log" 2>&1 & hung_pid=$!; pids+=($hung_pid)
    # Its questions to the watcher give up after 2 s; nothing else waits on it.
    until_true 8 docked_icon || fail "no icon while the watcher hangs"
    timeout 3 "$orvanto" >>"$out/second.log" 2>&1 ||
        fail "a second start was not answered while the watcher hangs (status $?)"
    until_true 5 settings || fail "the second start opened no settings while the watcher hangs"
    kill "$hung_pid"
    step "a watcher that answers nothing held neither the icon nor the event loop"
fi
echo "PASS"
