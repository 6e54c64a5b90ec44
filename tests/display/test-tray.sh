#!/usr/bin/env bash
# Starts the program on a real X display (Xvfb, the xcb platform) beside a
# real tray host (trayer) and works its tray icon's menu with the keyboard:
# the icon appears, Pause stops the schedule and is stored, Run All Tasks Now
# moves a file, and with Keep Running in the Tray on, closing the window
# leaves the schedule moving files until Quit. Skipped (77) when Xvfb,
# trayer, xdotool, xprop, xwininfo or python3 is missing. The steps wait for the state
# they need (the tray taken, the menu shown), so that a loaded machine makes
# the test slower, not wrong.
set -euo pipefail
program=$(readlink -f "$1")
for tool in Xvfb trayer xdotool xprop xwininfo python3; do
  command -v "$tool" >/dev/null || { echo "$tool missing"; exit 77; }
done
source "$(dirname "$0")/display.sh"
start_display
app="" tray=""
trap 'kill $app $tray "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*"; cat "$work/log" 2>/dev/null; exit 1; }
trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
tray=$!

# wait_for SECONDS COMMAND...: polls every tenth of a second until COMMAND succeeds.
wait_for() {
  local tries=$(($1 * 10)); shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}
# The tray has taken its selection: a program started before that shows its
# icon elsewhere first and makes it anew once the tray comes up.
tray_taken() {
  python3 - <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
display = x.XOpenDisplay(None)
sys.exit(0 if x.XGetSelectionOwner(display, x.XInternAtom(display, b"_NET_SYSTEM_TRAY_S0", 0)) else 1)
PY
}
wait_for 30 tray_taken || fail "the tray did not come up"

mkdir -p "$work/in" "$work/out"
printf '[Interval]\nHour=00\nMinute=00\nSecond=02\n[Task1]\nFileType=*.mp4\nFrom=%s\nTo=%s\n' \
  "$work/in" "$work/out" > "$work/Config.ini"
(cd "$work" && exec "$program") >"$work/log" 2>&1 &
app=$!

# The icon is the program's small window docked in the tray.
icon_window() {
  local w geometry
  for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
    geometry=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null) || continue
    eval "$geometry"
    [ "$WIDTH" -le 48 ] && [ "$HEIGHT" -le 48 ] && { echo "$w"; return 0; }
  done
  return 1
}
wait_for 30 icon_window >/dev/null || fail "no tray icon"
icon=$(icon_window)
eval "$(xdotool getwindowgeometry --shell "$icon")"
icon_x=$((X + WIDTH / 2)) icon_y=$((Y + HEIGHT / 2))
main=$(xdotool search --sync --onlyvisible --name "^Tovrane$" | grep -vx "$icon" | head -n 1)

# choose N: opens the icon's menu and takes its Nth entry (Show Window,
# Run All Tasks Now, Pause, Keep Running in the Tray, Start at Login, Quit).
# The menu is the program's popup (a window the window manager leaves alone)
# that is neither its tooltip nor as small as an icon.
menu_window() {
  local w geometry
  for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
    xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' || continue
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP && continue
    geometry=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null) || continue
    eval "$geometry"
    [ "$WIDTH" -gt 48 ] && [ "$HEIGHT" -gt 48 ] && { echo "$w"; return 0; }
  done
  return 1
}
menu_open() { menu_window >/dev/null; }
menu_closed() { ! menu_open; }
choose() {
  echo "menu entry $1"
  wait_for 10 menu_closed || fail "a menu stayed open"
  # A click that comes right after a menu closed may be taken by the closing
  # menu; the icon is clicked again until its menu opens.
  local tries
  for tries in 1 2 3 4 5; do
    xdotool mousemove "$icon_x" "$icon_y" click 3
    wait_for 2 menu_open && break
  done
  menu_open || fail "the menu did not open for entry $1"
  for _ in $(seq "$1"); do xdotool key Down; done
  xdotool key Return
  # Away from the icon, whose tooltip would otherwise come up and take the next click.
  xdotool mousemove 0 400
}
setting() { grep -qx "$1" "$work/Config.ini"; }
arrived() { [ -f "$work/out/$1" ] && [ ! -e "$work/in/$1" ]; }

choose 3
wait_for 10 setting 'Paused=1' || fail "Pause was not stored"
echo p > "$work/in/paused.mp4"
# Paused for one and a half intervals: no run starts.
sleep 3
[ -f "$work/in/paused.mp4" ] || fail "a run started while paused"
choose 2
wait_for 10 arrived paused.mp4 || fail "Run All Tasks Now moved nothing"
choose 3
wait_for 10 setting 'Paused=0' || fail "Resume was not stored"

choose 4
wait_for 10 setting 'KeepInTray=1' || fail "Keep Running in the Tray was not stored"
# The window manager's close request, as the title bar's close button sends it.
python3 - "$main" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]
display = x.XOpenDisplay(None)
event = ClientMessage(type=33, window=int(sys.argv[1]), format=32)
event.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(display, event.window, 0, 0, ctypes.byref(event))
x.XFlush(display)
PY
window_hidden() { ! xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -qx "$main"; }
wait_for 10 window_hidden || fail "the window did not close"
kill -0 "$app" 2>/dev/null || fail "closing the window ended the program"
echo k > "$work/in/kept.mp4"
wait_for 10 arrived kept.mp4 || fail "no file moved after the window was closed"

choose 6
ended() { ! kill -0 "$app" 2>/dev/null; }
wait_for 10 ended || fail "Quit did not end the program"
wait "$app" || fail "the program ended with status $?"
echo "the tray icon works on a real display"
