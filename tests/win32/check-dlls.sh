#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a Windows program needs a DLL that Windows does not ship, such as the mingw-w64
# runtime's: under Wine such a program silently exits.
#
# usage: check-dlls.sh OBJDUMP PROGRAM...
set -euo pipefail
objdump=$1; shift
system='^(kernel32|user32|gdi32|shell32|advapi32|comctl32|comdlg32|ole32|oleaut32|shlwapi|uxtheme|msvcrt|ws2_32|version|api-ms-win-.*)\.dll$'
status=0
for program in "$@"; do
    while read -r dll; do
        if ! [[ "${dll,,}" =~ $system ]]; then
            echo "$(basename "$program") needs $dll, which Windows does not ship: link it statically" >&2
            status=1
        fi
    done < <("$objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p')
done
exit $status
