#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows installer under Wine, silently: a per-user install with the sign-in choice, then
# an uninstall that keeps the user's entries, then one asked to remove them.
#
# usage: installer.sh WINE_RUN PREFIX INSTALLER PUBLISHER OBJDUMP
set -euo pipefail
wine_run=$1 prefix=$2 installer=$3 publisher=$4 objdump=$5
fail() { echo "FAIL: $*"; exit 1; }
reg() { "$wine_run" "$prefix" reg "$@" 2>/dev/null | tr -d '\r'; }
entries='HKCU\Software\VB and VBA Program Settings\Orvanto\settings'
run='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
folder=$prefix/drive_c/users/$(id -un)/AppData/Local/Programs/Orvanto

reg add "$entries" /v list /t REG_SZ /d Kept /f >/dev/null
"$wine_run" "$prefix" "$installer" /S /SIGNIN
[ -f "$folder/orvanto.exe" ] || fail "orvanto.exe was not installed in $folder"
[ -f "$folder/uninstall.exe" ] || fail "no uninstaller"
ls "$prefix"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/Orvanto/Orvanto.lnk \
    >/dev/null 2>&1 || fail "no Start-menu shortcut"
reg query "$run" /v Orvanto | grep -q orvanto.exe || fail "the sign-in choice wrote no Run value"
echo "-- installed per user, with its shortcut and the sign-in choice"
# What Windows' list of programs shows: the maker and a size, of a program without symbols.
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvanto'
reg query "$key" /v Publisher | grep -q "REG_SZ *$publisher\$" || fail "Publisher: $(reg query "$key" /v Publisher)"
size=$(reg query "$key" /v EstimatedSize | sed -n 's/.*REG_DWORD *0x\([0-9a-f]*\).*/\1/p')
files_kib=$(du -sk "$folder" | cut -f1)
[ -n "$size" ] && (( 16#$size > 0 && 16#$size <= files_kib + 8 )) ||
    fail "EstimatedSize ${size:-missing} for $files_kib KiB of files"
! "$objdump" -h "$folder/orvanto.exe" | grep -q '\.debug' || fail "the installed program has symbols"
echo "-- its uninstall entry names the publisher and the size; the program is stripped"

# _?= runs the uninstaller where it is, so that it ends before we look.
uninstall() { "$wine_run" "$prefix" "$folder/uninstall.exe" /S "$@" "_?=$(printf 'Z:%s' "${folder//\//\\}")"; }
uninstall
[ ! -f "$folder/orvanto.exe" ] || fail "orvanto.exe is still there"
! reg query "$run" /v Orvanto | grep -q orvanto.exe || fail "the Run value is still there"
reg query "$entries" /v list | grep -q Kept || fail "the user's entries went with it"
echo "-- uninstalled, the user's entries kept"

"$wine_run" "$prefix" "$installer" /S
[ -f "$folder/orvanto.exe" ] || fail "the second install did not install"
! reg query "$run" /v Orvanto | grep -q orvanto.exe || fail "Run value without the choice"
uninstall /REMOVEENTRIES
! reg query "$entries" /v list | grep -q Kept || fail "the entries were not removed when asked"
echo "-- uninstalled with /REMOVEENTRIES: the entries are gone"
echo PASS
