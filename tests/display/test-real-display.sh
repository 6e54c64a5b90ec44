#!/usr/bin/env bash
# Starts the program on a real X display (Xvfb, the xcb platform), finds its
# window, clicks the Add Task button at its place and expects the Add Task
# window. Skipped (77) when Xvfb or xdotool is missing.
set -euo pipefail
program=$1
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "Xvfb or xdotool missing"; exit 77; }
source "$(dirname "$0")/display.sh"
start_display
app=""
trap 'kill $app "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
(cd "$work" && exec "$program") >/dev/null 2>&1 &
app=$!
main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tovrane$' | head -n 1)
[ -n "$main" ] || { echo "FAIL: no window titled Tovrane"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$main")"
# The client area is 322 high under the menu bar; Add Task lies at 351,9 (75 x 25) in it.
menu=$((HEIGHT - 322))
xdotool mousemove --window "$main" $((351 + 37)) $((menu + 9 + 12)) click 1
dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^Add Task$' | head -n 1)
[ -n "$dialog" ] || { echo "FAIL: Add Task did not appear"; exit 1; }
echo "Add Task appeared on a real display"
