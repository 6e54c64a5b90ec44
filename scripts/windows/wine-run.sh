#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest, the emulator of the windows
# presets: what the program writes goes to a file, shown when it ends, so
# that the Wine server it starts, which outlives it a while, does not hold
# CTest's output open.
set -uo pipefail
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=wine
log=$(mktemp "${TMPDIR:-/tmp}/tovrane-wine.XXXXXX")
trap 'rm -f "$log"' EXIT
"$wine" "$@" </dev/null >"$log" 2>&1
status=$?
cat "$log"
exit "$status"
