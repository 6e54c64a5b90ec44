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
  export DISPLAY=":$((100 + RANDOM % 800))" QT_QPA_PLATFORM=xcb
  Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
}
