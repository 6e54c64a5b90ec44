#!/usr/bin/env bash
# Checks an installed Tovrane: the files are in place, the manual pages
# where man finds them, the service program links no GUI library, and the
# service and the program with windows, each started from its command, move
# files.
# Usage: check-installed.sh PREFIX [service]
# (PREFIX/bin/tovrane-service and PREFIX/bin/tovrane are the commands; with
# "service" only what the package tovrane-service installs is checked. The
# program with windows runs offscreen, so no display is needed.)
set -euo pipefail
prefix=$1
only=${2:-}
fail() { echo "FAIL: $*" >&2; exit 1; }

service="$prefix/bin/tovrane-service"
program_folder=$(dirname "$(readlink -f "$service")")
for f in tovrane-service tovrane-move English.ini 简体中文.ini 繁体中文.ini; do
  [ -e "$program_folder/$f" ] || fail "$program_folder/$f is missing"
done
unit="$prefix/share/systemd/user/tovrane.service"
[ -f "$unit" ] || fail "systemd user unit missing"
service_command=$(sed -n 's/^ExecStart=\([^ ]*\) .*/\1/p' "$unit")
[ "$service_command" -ef "$service" ] || fail "the unit starts '$service_command', not the installed service"
# The service runs where no desktop is installed: no GUI, X or GL library,
# not even through the libraries it links.
gui=$(ldd "$program_folder/tovrane-service" | grep -E 'libQt6(Gui|Widgets|OpenGL)|libX11|libxcb|libGL|libEGL|libOpenGL' || true)
[ -z "$gui" ] || fail "tovrane-service links GUI libraries: $gui"

if [ "$only" != service ]; then
  [ -e "$program_folder/tovrane" ] || fail "$program_folder/tovrane is missing"
  [ "$(dirname "$(readlink -f "$prefix/bin/tovrane")")" = "$program_folder" ] || fail "tovrane lies apart from the service"
  [ -f "$prefix/share/applications/tovrane.desktop" ] || fail "desktop entry missing"
  [ -f "$prefix/share/icons/hicolor/48x48/apps/tovrane.png" ] || fail "icon missing"
  [ -f "$prefix/share/metainfo/org.tovrane.Tovrane.metainfo.xml" ] || fail "AppStream metadata missing"
fi

# Each manual page comes with its program, compressed as Debian keeps them.
# A Debian system set to leave manual pages out of what packages install
# (path-exclude, as slim container images do) has none to check.
if [ "$prefix" = /usr ] && grep -Eqs '^path-exclude[= ]/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
  echo "manual pages not checked: dpkg leaves /usr/share/man out on this system"
else
  pages=(tovrane-service tovrane-move)
  [ "$only" = service ] || pages+=(tovrane)
  for page in "${pages[@]}"; do
    file="$prefix/share/man/man1/$page.1.gz"
    [ -f "$file" ] || fail "manual page $page(1) missing"
    gzip -t "$file" || fail "$file is not gzip"
    if command -v man >/dev/null; then
      # man looks beside the folders of PATH, as it does for a user who runs the command.
      found=$(PATH="$prefix/bin:$PATH" man -w "$page" 2>&1 || true)
      [ "$found" -ef "$file" ] || fail "man -w $page gives '$found', not $file"
    fi
  done
fi

work=$(mktemp -d)
pid=
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
# Starts the command (after its name) in a settings folder of one task and
# waits until it has moved the matching file and left the other.
check_moves() {
  local name=$1
  shift
  rm -rf "${work:?}"/*
  mkdir -p "$work/in" "$work/out"
  echo one > "$work/in/a.mp4"; echo two > "$work/in/b.txt"
  printf '[Interval]\nHour=00\nMinute=00\nSecond=01\n[Task1]\nFileType=*.mp4\nFrom=%s\nTo=%s\n' \
    "$work/in" "$work/out" > "$work/Config.ini"
  (cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY "$@") >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 300); do
    [ -f "$work/out/a.mp4" ] && break
    kill -0 "$pid" 2>/dev/null || fail "$name ended early"
    # Polled every tenth of a second, for at most 30 s: the program's own timer drives the move.
    sleep 0.1
  done
  [ -f "$work/out/a.mp4" ] || fail "the file did not arrive ($name)"
  [ -f "$work/in/b.txt" ] || fail "a file that does not match was moved ($name)"
  kill "$pid"
  wait "$pid" || true
}
check_moves tovrane-service "$service"
[ "$only" = service ] || check_moves tovrane env QT_QPA_PLATFORM=offscreen "$prefix/bin/tovrane"
echo "installed ${only:-program} at $prefix works"
