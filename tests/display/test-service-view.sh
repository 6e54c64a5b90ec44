#!/usr/bin/env bash
# The window on a running service, on a real X display (Xvfb, the xcb platform)
# under a window manager (openbox): with the service (tovrane-service, beside
# the program) running, the window started
# by the desktop entry's command shows the service's countdown within a second,
# its Run All Now moves a file through the service, its Activity opens, and
# only the service starts movers; closing the window leaves the service running.
# A window started again beside it, when the service stops, says so and on Run
# Here runs the schedule itself. Usage:
# test-service-view.sh PROGRAM [SCREENSHOT] (SCREENSHOT: where to keep a picture
# of the screen with the window, and beside it one with its Activity). Skipped (77) when Xvfb, openbox, xdotool,
# xwininfo, strace or import is missing.
set -euo pipefail
program=$(readlink -f "$1")
service_program=$(dirname "$program")/tovrane-service
screenshot=${2:-}
source_folder=$(cd "$(dirname "$0")/../.." && pwd)
source "$source_folder/tests/display/display.sh"
need_tools Xvfb openbox xdotool xwininfo strace import
start_display
service="" window="" manager=""
# strace lets its program run on when it is ended itself: the programs are ended.
traced() { pgrep -P "$1" || true; }
trap 'kill $(traced "$window") "$window" $(traced "$service") $manager "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
fail() { echo "FAIL: $*"; cat "$work/service.log" "$work/window.log" 2>/dev/null; exit 1; }
openbox >/dev/null 2>&1 &
manager=$!

# wait_for SECONDS COMMAND...: polls every tenth of a second until COMMAND succeeds.
wait_for() {
  local tries=$(($1 * 10)); shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}
# A run an hour away: only what the window asks for moves the file.
mkdir -p "$work/in" "$work/out" "$XDG_CONFIG_HOME/tovrane"
echo one > "$work/in/a.mp4"
printf '[Interval]\nHour=01\nMinute=00\nSecond=00\n[Task1]\nFileType=*.mp4\nFrom=%s\nTo=%s\n' \
  "$work/in" "$work/out" > "$XDG_CONFIG_HOME/tovrane/Config.ini"

# Every program either of them starts is traced, so the movers can be counted.
strace -f -qq -e trace=execve -e signal=none -o "$work/service.trace" \
  "$service_program" --settings-home >/dev/null 2>"$work/service.log" &
service=$!
wait_for 20 grep -q "Running the schedule of" "$work/service.log" || fail "the service did not start"

# The desktop entry's command, with the program under test for its name.
command=$(sed -n 's/^Exec=//p' "$source_folder/resources/linux/tovrane.desktop")
read -r -a arguments <<<"$command"
started=$(date +%s%N)
(cd "$work" && exec strace -f -qq -e trace=execve -e signal=none -o "$work/window.trace" \
  "$program" "${arguments[@]:1}") >/dev/null 2>"$work/window.log" &
window=$!
main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tovrane$' | head -n 1)
[ -n "$main" ] || fail "no window titled Tovrane"
shown=$(date +%s%N)
wait_for 10 grep -q "next run in 00:59:\|next run in 01:00:00" "$work/window.log" || fail "no countdown from the service"
counted=$(date +%s%N)
# The countdown comes after the window is up by at most a second.
late=$(( (counted - shown) / 1000000 ))
echo "window up $(( (shown - started) / 1000000 )) ms after start; countdown $late ms after that"
[ "$late" -le 1000 ] || fail "the countdown came $late ms after the window"

# Tasks > Run All Now: the menu bar's Tasks entry, then its second entry.
eval "$(xdotool getwindowgeometry --shell "$main")"
menu=$((HEIGHT - 322))
xdotool mousemove --window "$main" 95 $((menu / 2)) click 1
sleep 0.5
xdotool key Down Down Return
wait_for 20 test -f "$work/out/a.mp4" || fail "Run All Now did not move the file"
grep -q "Asked by a window: run-now" "$work/service.log" || fail "the service was not asked"
if [ -n "$screenshot" ]; then
  sleep 1
  import -window root "$screenshot"
fi
# Activity, in the menu bar: the history that the service wrote.
xdotool mousemove --window "$main" 239 $((menu / 2)) click 1
activity=$(timeout 20 xdotool search --sync --onlyvisible --name '^Activity' | head -n 1)
[ -n "$activity" ] || fail "Activity did not open"
if [ -n "$screenshot" ]; then
  sleep 1
  import -window root "${screenshot%.png}-activity.png"
fi

movers() { grep -c 'execve(".*tovrane-move"' "$1" || true; }
[ "$(movers "$work/window.trace")" = 0 ] || fail "the window started movers of its own"
[ "$(movers "$work/service.trace")" = 1 ] || fail "the service started $(movers "$work/service.trace") movers, not 1"

# Closed as a user closes them: the close button of the window manager's frame,
# at the right end of the title bar just above the window.
close_window() {
  local info left top width
  info=$(xwininfo -id "$1")
  left=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  top=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  width=$(sed -n 's/.*Width: *//p' <<<"$info")
  xdotool mousemove $((left + width - 11)) $((top - 10)) click 1
}
close_window "$activity"
sleep 0.5
close_window "$main"
wait_for 10 bash -c "! kill -0 $window 2>/dev/null" || fail "the window did not end"
kill -0 "$service" || fail "closing the window ended the service"
echo "the window showed and steered the running service; one schedule ran"

# The service stops under a window that views it: the window stays, says so and
# offers to run the schedule itself; Run Here (its default button) does, so a
# service started afterwards finds the schedule taken.
(cd "$work" && exec "$program" "${arguments[@]:1}") >/dev/null 2>"$work/window.log" &
window=$!
wait_for 20 grep -q "Showing the schedule that the service" "$work/window.log" || fail "no view of the service"
if [ -n "$screenshot" ]; then
  sleep 1
  import -window root "${screenshot%.png}-beside.png"
fi
kill "$(traced "$service")"
wait_for 10 bash -c "! kill -0 $service 2>/dev/null" || fail "the service did not end"
# The question is a second window of that title, beside the main window.
two_titled() { [ "$(xdotool search --onlyvisible --name '^Tovrane$' | wc -l)" -ge 2 ]; }
wait_for 20 two_titled || fail "no question after the service stopped"
# Made after the main window, it comes last.
question=$(xdotool search --onlyvisible --name '^Tovrane$' | tail -n 1)
kill -0 "$window" || fail "the window ended with the service"
if [ -n "$screenshot" ]; then
  sleep 1
  import -window root "${screenshot%.png}-stopped.png"
fi
# Return, to the question once it has the focus, until it has gone.
answered=""
for _ in 1 2 3 4 5; do
  timeout 5 xdotool windowactivate --sync "$question" >/dev/null 2>&1 || true
  xdotool key Return
  wait_for 2 bash -c '! xdotool search --onlyvisible --name "^Tovrane\$" | grep -qx '"$question" && answered=1 && break
done
[ -n "$answered" ] || fail "the question did not take Return"
# The second service refuses (exit status 3), naming the window's process as the
# holder; one that runs the schedule itself, the window not having taken it, is ended.
refused=""
for _ in 1 2 3 4; do
  status=0
  timeout 5 "$service_program" --settings-home 2>"$work/second.log" || status=$?
  [ "$status" = 3 ] && refused=1 && break
  sleep 0.5
done
[ -n "$refused" ] || fail "the window did not take the schedule over: $(cat "$work/second.log")"
grep -q "process $window)" "$work/second.log" || fail "another program took the schedule: $(cat "$work/second.log")"
kill -0 "$window" || fail "the window ended instead of running the schedule"
echo "the window told of the stopped service and ran the schedule itself"
