#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/install-deps as a user who is not root, with every package missing: without sudo it
# names the command to run as root; with sudo it asks once, and sudo's own errors are shown.
# usage: install_deps.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
failures=0
fail() { echo "FAIL ($case): $*"; failures=$((failures + 1)); }

# A PATH of its own: the few tools the script uses, and fakes of dpkg-query, apt-get and sudo.
bin=$work/bin
mkdir -p "$bin"
for tool in bash sh id cat awk; do ln -s "$(command -v $tool)" "$bin/$tool"; done
install -m 755 "$source_dir/scripts/install-deps" "$work/install-deps"
printf '#!/bin/sh\nexit 1\n' >"$bin/dpkg-query"                       # nothing is installed
printf '#!/bin/sh\necho "apt-get $*" >>"%s/log"\necho "Setting up cmake (3.25) ..."\n' "$work" \
    >"$bin/apt-get"
printf '#!/bin/sh\nexit 0\n' >"$bin/apt-cache"
chmod 755 "$bin"/*
# The user's sudo: "refuses" as sudo does for a user not in sudoers, "grants" runs the command.
sudo_refuses="#!/bin/sh
echo sudo >>\"$work/log\"
echo \"\$(id -un) is not in the sudoers file.\" >&2
exit 1"
sudo_grants="#!/bin/sh
echo sudo >>\"$work/log\"
exec \"\$@\""

run_as_user() {  # runs install-deps as an unprivileged user, and keeps its status and output
    rm -f "$work/log"; touch "$work/log"; chmod 666 "$work/log"
    local user=()
    [ "$(id -u)" -eq 0 ] && user=(runuser -u nobody --)
    "${user[@]}" env -i PATH="$bin" HOME=/nonexistent "$work/install-deps" >"$work/out" 2>&1
    status=$?
}

for case in no-sudo sudo-refuses sudo-grants; do
    rm -f "$bin/sudo"
    case $case in
        sudo-refuses) printf '%s\n' "$sudo_refuses" >"$bin/sudo"; chmod 755 "$bin/sudo" ;;
        sudo-grants) printf '%s\n' "$sudo_grants" >"$bin/sudo"; chmod 755 "$bin/sudo" ;;
    esac
    run_as_user
    out=$(cat "$work/out") log=$(cat "$work/log")
    asked=$(grep -c '^sudo$' "$work/log")
    case $case in
        no-sudo)
            [ $status -ne 0 ] || fail "exit status 0"
            grep -q '^  apt-get install --no-install-recommends cmake .*qt6-base-dev' <<<"$out" ||
                fail "no apt-get line to run as root: $out"
            [ -z "$log" ] || fail "something ran: $log" ;;
        sudo-refuses)
            [ $status -ne 0 ] || fail "exit status 0"
            grep -q 'is not in the sudoers file' <<<"$out" || fail "sudo's error hidden: $out"
            grep -q '^  apt-get install' <<<"$out" || fail "no apt-get line to run as root: $out"
            [ "$asked" -eq 1 ] || fail "sudo asked $asked times" ;;
        sudo-grants)
            [ $status -eq 0 ] || fail "exit status $status: $out"
            [ "$asked" -eq 1 ] || fail "sudo asked $asked times"
            grep -q '^apt-get install -y -q --no-install-recommends cmake .*fonts-liberation2' \
                <<<"$log" || fail "apt-get install not run: $log"
            grep -q '^install-deps:   done, 1 set up' <<<"$out" ||
                fail "no word of what was set up: $out" ;;
    esac
done
[ $failures -eq 0 ] && echo "install-deps: 3 cases passed"
exit $((failures > 0))
