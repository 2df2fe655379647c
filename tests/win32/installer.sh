#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows installer under Wine, silently: a per-user install with the sign-in choice; an
# upgrade and an uninstall while Orvanto runs (under its start-up box, or beside a window of
# another program that looks like its own), which close it first and keep the user's entries;
# a copy that does not close (its menu is open), which makes both fail without changing
# anything; and an uninstall asked to remove the entries.
#
# usage: installer.sh WINE_RUN PREFIX INSTALLER PUBLISHER OBJDUMP RUNNINGCOPY
set -euo pipefail
wine_run=$1 prefix=$2 installer=$3 publisher=$4 objdump=$5 runningcopy=$6
reg() { "$wine_run" "$prefix" reg "$@" 2>/dev/null | tr -d '\r'; }
entries='HKCU\Software\VB and VBA Program Settings\Orvanto\settings'
run='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvanto'
folder=$prefix/drive_c/users/$(id -un)/AppData/Local/Programs/Orvanto

# The running copies need a display, and Wine's desktop on it.
source "$(dirname "$0")/../e2e/harness.sh"
prepare_run "$(dirname "$prefix")/installer-artefacts"
start_wine_desktop "$prefix"

install() { "$wine_run" "$prefix" "$installer" /S "$@" >/dev/null; }
# As Windows runs it: the uninstaller copies itself away and removes the whole folder from there.
uninstall() {
    "$wine_run" "$prefix" "$folder/uninstall.exe" /S "$@" >/dev/null
    until_true 30 test ! -e "$folder"
}
# Where it is (_?=), so that its exit status can be seen; it leaves itself behind.
uninstall_in_place() {
    "$wine_run" "$prefix" "$folder/uninstall.exe" /S "$@" "_?=$(printf 'Z:%s' "${folder//\//\\}")" >/dev/null
}
# Starts the installed program and waits for its hidden main window; $copy is its process.
start_copy() {
    "$wine_run" "$prefix" "$folder/orvanto.exe" & copy=$!
    "$wine_run" "$prefix" "$runningcopy" wait || fail "the installed program did not start"
}
ended() { until_true 15 eval "! kill -0 $copy"; }
# The installed program carries a mark, so that one left in place shows.
mark() { printf 'old' >>"$folder/orvanto.exe"; }
marked() { [ "$(tail -c 3 "$folder/orvanto.exe" | tr -d '\0')" = old ]; }

reg add "$entries" /v list /t REG_SZ /d Kept /f >/dev/null
install /SIGNIN
[ -f "$folder/orvanto.exe" ] || fail "orvanto.exe was not installed in $folder"
[ -f "$folder/uninstall.exe" ] || fail "no uninstaller"
start_menu=$prefix/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/Orvanto
[ -f "$start_menu/Orvanto.lnk" ] || fail "no Start-menu shortcut"
# The menu's shortcut starts orvanto.exe with --menu: both are in the link, as UTF-16.
utf16() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -tx1 | tr -d ' \n'; }
link_holds() { od -An -tx1 "$start_menu/Orvanto menu.lnk" | tr -d ' \n' | grep -q "$(utf16 "$1")"; }
[ -f "$start_menu/Orvanto menu.lnk" ] || fail "no \"Orvanto menu\" shortcut: $(ls "$start_menu")"
link_holds --menu || fail "the \"Orvanto menu\" shortcut does not pass --menu"
link_holds orvanto.exe || fail "the \"Orvanto menu\" shortcut does not start orvanto.exe"
reg query "$run" /v Orvanto | grep -q orvanto.exe || fail "the sign-in choice wrote no Run value"
step "installed per user, with its shortcuts (one with --menu) and the sign-in choice"
# What Windows' list of programs shows: the maker and a size, of a program without symbols.
reg query "$key" /v Publisher | grep -q "REG_SZ *$publisher\$" || fail "Publisher: $(reg query "$key" /v Publisher)"
size=$(reg query "$key" /v EstimatedSize | sed -n 's/.*REG_DWORD *0x\([0-9a-f]*\).*/\1/p')
files_kib=$(du -sk "$folder" | cut -f1)
[ -n "$size" ] && (( 16#$size > 0 && 16#$size <= files_kib + 8 )) ||
    fail "EstimatedSize ${size:-missing} for $files_kib KiB of files"
! "$objdump" -h "$folder/orvanto.exe" | grep -q '\.debug' || fail "the installed program has symbols"
step "its uninstall entry names the publisher and the size; the program is stripped"

# An upgrade over a running copy: the copy is asked to end, and the program is replaced. This
# copy's start-up box says that it could not read a value, and waits: the request ends it anyway.
reg add "$entries" /v Number /t REG_DWORD /d 7 /f >/dev/null
reg add "$entries" /v list /t REG_SZ /d Kept,Number /f >/dev/null
mark
start_copy
install /SIGNIN || fail "the upgrade over a running copy failed"
ended || fail "the running copy was not closed"
! marked || fail "the old program was kept"
reg delete "$entries" /v Number /f >/dev/null
reg add "$entries" /v list /t REG_SZ /d Kept /f >/dev/null
step "an upgrade closed the running copy under its start-up box and replaced the program"

# Beside it, a window of another program with its class and caption, which FindWindow returns
# first: the uninstaller asks the real copy, not that one.
start_copy
"$wine_run" "$prefix" "$runningcopy" impostor & impostor=$!
"$wine_run" "$prefix" "$runningcopy" masked || fail "the impostor did not show"
uninstall || fail "the uninstall with a running copy left the program's folder: $(ls "$folder")"
ended || fail "the running copy was not closed"
"$wine_run" "$prefix" "$runningcopy" unmask || fail "the impostor was gone"
wait $impostor
! reg query "$run" /v Orvanto | grep -q orvanto.exe || fail "the Run value is still there"
[ ! -e "$start_menu" ] || fail "the Start-menu shortcuts stayed: $(ls "$start_menu")"
reg query "$entries" /v list | grep -q Kept || fail "the user's entries went with it"
step "an uninstall closed the running copy, not a lookalike, removed the program and kept the user's entries"

# A copy whose menu is open waits for the user and does not end: both fail, and change nothing.
install
! reg query "$run" /v Orvanto | grep -q orvanto.exe || fail "Run value without the choice"
mark
start_copy
"$wine_run" "$prefix" "$runningcopy" menu || fail "the running copy's menu did not open"
status=0; install || status=$?
[ $status -ne 0 ] || fail "the upgrade reported success with the program in use"
marked || fail "the program in use was changed"
status=0; uninstall_in_place || status=$?
[ $status -ne 0 ] || fail "the uninstall reported success with the program in use"
[ -f "$folder/orvanto.exe" ] && [ -f "$folder/uninstall.exe" ] || fail "the uninstall removed part of it"
reg query "$key" /v UninstallString | grep -q uninstall.exe || fail "the uninstall entry went"
kill -0 $copy 2>/dev/null || fail "the busy copy ended"
step "with the program in use, the upgrade and the uninstall fail and change nothing"

"$wine_run" "$prefix" "$runningcopy" escape || fail "the menu did not close"
uninstall /REMOVEENTRIES || fail "the uninstall left the program's folder once the copy could close"
ended || fail "the running copy was not closed"
! reg query "$entries" /v list | grep -q Kept || fail "the entries were not removed when asked"
step "uninstalled with /REMOVEENTRIES once the copy could close: the entries are gone"
echo PASS
