#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows test program under Wine on a virtual display of its own: Wine makes windows
# only where there is one.
#
# usage: on-display.sh WINE_RUN PREFIX PROGRAM [ARGUMENTS...]
set -euo pipefail
wine_run=$1 prefix=$2; shift 2
source "$(dirname "$0")/../e2e/harness.sh"
pids=()
trap end_run EXIT
start_wine_desktop "$prefix"
"$wine_run" "$prefix" "$@"
