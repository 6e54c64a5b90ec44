#!/usr/bin/env bash
# Checks an installed Tovrane: the files are in place, and the program started
# from its command moves files. Usage: check-installed.sh PREFIX
# (PREFIX/bin/tovrane is the command; offscreen, so no display is needed).
set -euo pipefail
prefix=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

program_folder=$(dirname "$(readlink -f "$prefix/bin/tovrane")")
for f in tovrane tovrane-move English.ini 简体中文.ini 繁体中文.ini; do
  [ -e "$program_folder/$f" ] || fail "$program_folder/$f is missing"
done
[ -f "$prefix/share/applications/tovrane.desktop" ] || fail "desktop entry missing"
[ -f "$prefix/share/icons/hicolor/48x48/apps/tovrane.png" ] || fail "icon missing"
[ -f "$prefix/share/metainfo/org.tovrane.Tovrane.metainfo.xml" ] || fail "AppStream metadata missing"
unit="$prefix/share/systemd/user/tovrane.service"
[ -f "$unit" ] || fail "systemd user unit missing"
service_command=$(sed -n 's/^ExecStart=\([^ ]*\) .*/\1/p' "$unit")
[ "$service_command" -ef "$prefix/bin/tovrane" ] || fail "the unit starts '$service_command', not the installed program"

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out"
echo one > "$work/in/a.mp4"; echo two > "$work/in/b.txt"
printf '[Interval]\nHour=00\nMinute=00\nSecond=01\n[Task1]\nFileType=*.mp4\nFrom=%s\nTo=%s\n' \
  "$work/in" "$work/out" > "$work/Config.ini"
(cd "$work" && QT_QPA_PLATFORM=offscreen exec "$prefix/bin/tovrane") >/dev/null 2>&1 &
pid=$!
for _ in $(seq 300); do
  [ -f "$work/out/a.mp4" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended early"
  # Polled every tenth of a second, for at most 30 s: the program's own timer drives the move.
  sleep 0.1
done
[ -f "$work/out/a.mp4" ] || fail "the file did not arrive"
[ -f "$work/in/b.txt" ] || fail "a file that does not match was moved"
echo "installed program at $prefix works"
