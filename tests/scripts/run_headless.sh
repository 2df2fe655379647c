#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/run on a machine without a display, as a newcomer meets it: it says what it does, serves
# a private desktop (noVNC on 127.0.0.1 behind a password, Orvanto in the tray of a taskbar), and
# Ctrl-C or closing the terminal (SIGHUP) stops it whole, Orvanto before its X server: no process
# left, the ports free, no password file. --display and --port choose the desktop's display and
# port, and a taken one is refused with what to do.
# usage: run_headless.sh SOURCE_DIR [ORVANTO] [SECONDS] [ROOT]
#   without ORVANTO scripts/run installs and builds as on a new machine, given SECONDS to serve;
#   with ROOT it runs in that root (SOURCE_DIR inside it), with a newcomer's environment
set -uo pipefail
source_dir=$(realpath "$1") program=${2:-} limit=${3:-60} root=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -n "$root" ]; then
    root=$(realpath "$root")
    tmp=$root/tmp/orvanto-check
    launch=(chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 TMPDIR=/tmp/orvanto-check
            ${CMAKE_BUILD_PARALLEL_LEVEL:+CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL}
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "${source_dir#"$root"}/scripts/run")
else
    tmp=$work/tmp
    launch=(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR TMPDIR="$tmp" "$source_dir/scripts/run")
fi
failures=0
fail() { echo "FAIL ($signal): $*"; failures=$((failures + 1)); }

# A session of its own, as a terminal gives: the signal goes to all of it, as Ctrl-C does; and
# SIGINT as a terminal leaves it, not ignored as a script's background job has it.
as_in_a_terminal() {
    exec /usr/bin/python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setsid()
os.execvp(sys.argv[1], sys.argv[1:])' "$@"
}
free_port() {
    local port=$((20000 + RANDOM % 20000))
    while ss -ltn | grep -q ":$port "; do port=$((port + 1)); done
    echo $port
}
free_display() {
    local n=$((100 + RANDOM % 400))
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    echo $n
}

# Taken ones are refused at once, with what to do: a port this test listens on, and the display
# of an X server it starts.
taken_port=$(free_port)
/usr/bin/python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(); time.sleep(300)' \
    "$taken_port" & listener=$!
taken_display=$(free_display)
Xvfb ":$taken_display" -nolisten tcp >/dev/null 2>&1 & server=$!
trap 'kill $listener $server 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do ss -ltn | grep -q ":$taken_port " && [ -e "/tmp/.X$taken_display-lock" ] && break; sleep 0.1; done
signal=refused
if [ -n "$program" ]; then
    for chosen in "--port $taken_port" "--display $taken_display"; do
        mkdir -p "$tmp"
        # shellcheck disable=SC2086  # the option and its value
        (as_in_a_terminal "${launch[@]}" --program "$program" $chosen) >"$work/out" 2>"$work/err" \
            </dev/null
        status=$?
        [ $status = 1 ] || fail "$chosen taken: status $status"
        grep -q "choose another .*${chosen%% *}" "$work/err" ||
            fail "$chosen taken: no word of what to do: $(cat "$work/err")"
        [ -z "$(ls -A "$tmp")" ] || fail "$chosen taken: left behind: $(ls -A "$tmp")"
        rm -rf "$tmp"
    done
    echo "-- a taken port or display is refused with what to do"
fi

for signal in INT HUP chosen; do
    mkdir -p "$tmp"
    args=()
    [ -n "$program" ] && args=(--program "$program")
    if [ $signal = chosen ]; then
        [ -n "$program" ] || continue
        port=$(free_port) display=$(free_display)
        args+=(--port "$port" --display "$display")
    fi
    # The last run's output goes first: the new run's redirection empties the file only once its
    # process has started, and what the loop below reads meanwhile would be the last run's.
    rm -f "$work/out" "$work/err"
    as_in_a_terminal "${launch[@]}" "${args[@]}" >"$work/out" 2>"$work/err" </dev/null &
    run=$!
    for ((i = 0; i < limit * 10; i++)); do
        grep -q '^  http://' "$work/out" 2>/dev/null && break
        kill -0 $run 2>/dev/null || break
        sleep 0.1
    done
    address=$(sed -n 's|^  \(http://.*\)|\1|p' "$work/out")
    if [ -z "$address" ]; then
        fail "no address printed:"; cat "$work/out" "$work/err"
        kill -KILL -- -$run 2>/dev/null; wait $run; continue
    fi
    web=$(sed 's|http://127.0.0.1:\([0-9]*\)/.*|\1|' <<<"$address")
    [[ $address == *resize=scale* ]] || fail "the address does not scale the desktop: $address"
    grep -q 'with the password [A-Za-z0-9]\{8\}$' "$work/out" || fail "no password printed"
    ls "$tmp"/orvanto-run.*/passwd >/dev/null 2>&1 || fail "no password file while it runs"
    # The page is served, and only on loopback addresses.
    exec 3<>"/dev/tcp/127.0.0.1/$web" && printf 'GET /vnc.html HTTP/1.0\r\n\r\n' >&3 &&
        timeout 20 head -n 1 <&3 | grep -q ' 200 ' || fail "vnc.html not served on port $web"
    exec 3<&-
    listening=$(ss -ltnp 2>/dev/null | grep -E "pid=($(pgrep -s $run | paste -sd '|'))," || true)
    grep -Evq '(127\.0\.0\.1|\[::1\]):' <<<"$listening" && fail "it listens beyond loopback: $listening"
    # Orvanto, the panel and the desktop run; Qt says nothing about a runtime folder.
    for name in orvanto tint2 Xvfb x11vnc; do
        pgrep -s $run -x "$name" >/dev/null || fail "$name does not run"
    done
    ports=$(grep -o '127.0.0.1:[0-9]*' <<<"$listening" | sort -u)
    # It says what it does, step by step.
    for said in "checking the Debian packages" "starting a private desktop" "the private desktop is display :"; do
        grep -q "^run: $said" "$work/out" || fail "it does not say \"$said\": $(cat "$work/out")"
    done
    if [ $signal = chosen ]; then
        [ "$web" = "$port" ] || fail "--port $port: served on $web"
        pgrep -a -s $run -x Xvfb | grep -q " :$display " || fail "--display $display: $(pgrep -a -s $run -x Xvfb)"
        grep -q "^run: the private desktop is display :$display$" "$work/out" ||
            fail "--display $display: not said"
        signal=INT
    fi

    kill -$signal -- -$run
    for _ in $(seq 100); do pgrep -s $run >/dev/null || break; sleep 0.1; done
    # Waited on for ten seconds at most: what is left then is said below, and ended.
    kill -0 $run 2>/dev/null && { fail "scripts/run still runs 10 s after SIG$signal"; kill -KILL -- -$run 2>/dev/null; }
    wait $run
    left=$(pgrep -a -s $run)
    [ -z "$left" ] || { fail "left running: $left"; pkill -KILL -s $run; }
    for port in $ports; do
        ss -ltn | grep -q " $port " && fail "port $port still taken"
    done
    [ -z "$(ls -A "$tmp")" ] || fail "left behind: $(ls -A "$tmp")"
    grep -q XDG_RUNTIME_DIR "$work/err" && fail "Qt warned: $(grep XDG_RUNTIME_DIR "$work/err")"
    grep -q "X11 connection broke" "$work/err" && fail "Orvanto outlived its X server: $(cat "$work/err")"
    rm -rf "$tmp"
    echo "-- $signal: served at $address, all of it gone after SIG$signal"
done
[ $failures -eq 0 ] && echo "scripts/run without a display: every case passed"
exit $((failures > 0))
