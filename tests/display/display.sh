# Sourced by the real-display checks. need_tools TOOL...: ends the check as
# skipped (77) when a tool is missing. start_display: makes the temporary
# folder $work and starts an Xvfb display of 1024x768 ($xvfb its process),
# exported as DISPLAY with the xcb platform, and waits until it answers.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool missing"; exit 77; }
  done
}
start_display() {
  work=$(mktemp -d)
  start_xvfb 1024x768x24 "$work/display"
  export QT_QPA_PLATFORM=xcb
}
# start_xvfb GEOMETRY FILE: starts Xvfb ($xvfb its process) on a display that
# no other server holds, which it names in FILE, exports it as DISPLAY and
# waits until it answers. A number picked here could be another check's
# display, which would then answer in its place.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$2" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$2" ] && [ -z "$(tail -c1 "$2")" ] && break; sleep 0.1; done
  [ -s "$2" ] || { echo "FAIL: Xvfb named no display"; exit 1; }
  DISPLAY=":$(head -n 1 "$2")"
  export DISPLAY
  for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
}
