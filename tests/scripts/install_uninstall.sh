#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `cmake --install --strip` of the build folder into a fresh root puts the program there without
# its symbols, and with the example machine.reg; the uninstall script then takes away every file
# and every folder the install made, and leaves what was there before.
# usage: install_uninstall.sh CMAKE BUILD PREFIX
set -euo pipefail
cmake=$1 build=$2 prefix=$3
root=$build/install-root
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$root"
mkdir -p "$root$prefix/share/doc/another-package"
echo "not ours" >"$root$prefix/share/doc/another-package/README"
before=$(cd "$root" && find . -mindepth 1 | sort)

DESTDIR=$root "$cmake" --install "$build" --strip >/dev/null
program=$root$prefix/bin/orvanto
[ -x "$program" ] || fail "no program at $prefix/bin/orvanto"
sections=$(readelf -S -W "$program")
! grep -qE ' \.(symtab|debug_[a-z]+) ' <<<"$sections" || fail "the installed program keeps its symbols"
[ -f "$root$prefix/share/doc/orvanto/examples/machine.reg" ] || fail "no examples/machine.reg"
grep -q '^"PATH"=' "$root$prefix/share/doc/orvanto/examples/machine.reg" ||
    fail "the installed machine.reg names no tool"

DESTDIR=$root "$cmake" -P "$build/uninstall.cmake" >/dev/null
after=$(cd "$root" && find . -mindepth 1 | sort)
[ "$after" = "$before" ] || fail "the uninstall left or took: $(diff <(echo "$before") <(echo "$after"))"
# Run again, it has nothing to do and says nothing is wrong.
DESTDIR=$root "$cmake" -P "$build/uninstall.cmake" >/dev/null || fail "a second uninstall failed"
rm -rf "$root"
