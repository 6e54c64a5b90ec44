#!/usr/bin/env bash
# Installs Tovrane with its Windows setup program into a fresh Wine prefix, as a
# user without administrator rights would, and checks what a user sees: the
# program's files in %LOCALAPPDATA%\Programs\Tovrane, the Start menu entry and
# the entry of Settings > Apps. Starts the program as the Start menu entry
# does, with a task in %APPDATA%\Tovrane\Config.ini, until that task has moved
# a file. Installs again over the running program, which is asked to end
# first. Then, with a program of Tovrane running that cannot be asked to end
# (an Activity window), the uninstaller must stop without touching a file and
# say so. Uninstalls with the program running in the tray, and checks that
# it ended and no program file, lock, entry or start at login is left, while
# the settings in %APPDATA%\Tovrane stay.
#
#   test-windows-setup.sh SETUP.EXE [--screenshot FILE]
#
# The program runs on Qt's own Windows platform, the one shipped, on an X
# display of its own (Xvfb, with openbox for the window's frame); with
# --screenshot its main window is kept in FILE.
set -euo pipefail
setup=$(realpath "$1")
screenshot=${3:+$(realpath -m "$3")}
[ "${2:-}" != --screenshot ] || [ -n "$screenshot" ] || { echo "--screenshot wants a file" >&2; exit 2; }
for tool in wine Xvfb openbox xdotool import iconv; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tovrane-setup.XXXXXX")
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
source "$(dirname "$0")/../display/display.sh"
xvfb="" manager="" display_name=$(mktemp)
trap 'wineserver -k >/dev/null 2>&1 || true; kill $manager $xvfb 2>/dev/null || true; rm -rf "$WINEPREFIX" "$display_name"' EXIT
start_xvfb 1280x800x24 "$display_name"
fail() { echo "FAIL: $*"; exit 1; }
# wait_for SECONDS COMMAND...: polls every tenth of a second until COMMAND succeeds.
wait_for() {
  local tries=$(($1 * 10)); shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}
# The folder a Windows variable names, as a path of this system.
folder_of() { winepath -u "$(wine cmd /c echo "%$1%" </dev/null | tr -d '\r')" | sed 's|/$||'; }
registry_has() { wine reg query "$@" </dev/null >/dev/null 2>&1; }
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovrane'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
openbox >/dev/null 2>&1 &
manager=$!
local_data=$(folder_of LOCALAPPDATA)
roaming_data=$(folder_of APPDATA)
program_folder=$local_data/Programs/Tovrane
entry=$roaming_data/Microsoft/Windows/Start\ Menu/Programs/Tovrane.lnk

echo "== install (silent, as the user)"
started=$(date +%s%N)
wine "$setup" /S </dev/null >/dev/null 2>&1 || fail "the setup program failed"
wineserver -w
echo "installed in $(( ($(date +%s%N) - started) / 1000000 )) ms"
for file in tovrane.exe tovrane-service.exe tovrane-move.exe English.ini 简体中文.ini 繁体中文.ini LICENSE.txt \
            Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6Network.dll platforms/qwindows.dll uninstall.exe; do
  [ -f "$program_folder/$file" ] || fail "$file is not in $program_folder"
done
[ ! -e "$program_folder/Qt6Test.dll" ] || fail "the test library is shipped"
[ -f "$entry" ] || fail "no Start menu entry at $entry"
registry_has "$uninstall_key" /v UninstallString || fail "Settings > Apps does not list Tovrane"
wine reg query "$uninstall_key" </dev/null | tr -d '\r' | grep -q 'DisplayVersion.*REG_SZ' || fail "no version in Settings > Apps"

echo "== a task in %APPDATA%\\Tovrane, run by the program the Start menu entry starts"
work="$WINEPREFIX/drive_c/Tovrane test"
mkdir -p "$work/新 in" "$work/out"
echo clip >"$work/新 in/a 片.mp4"
echo keep >"$work/新 in/b.txt"
mkdir -p "$roaming_data/Tovrane"
# As Windows' own profile functions write it: UTF-16 with its byte-order mark, CRLF.
{ printf '\xff\xfe'
  printf '[Interval]\r\nHour=00\r\nMinute=00\r\nSecond=02\r\n[Task1]\r\nFileType=*.mp4\r\nFrom=%s\r\nTo=%s\r\n' \
    "$(winepath -w "$work/新 in")" "$(winepath -w "$work/out")" | iconv -f UTF-8 -t UTF-16LE
} >"$roaming_data/Tovrane/Config.ini"
wine start /unix "$entry" </dev/null >/dev/null 2>&1
wait_for 60 test -f "$work/out/a 片.mp4" || fail "the task did not move the file"
[ ! -e "$work/新 in/a 片.mp4" ] && [ -f "$work/新 in/b.txt" ] || fail "the task moved the wrong files"
[ "$(cat "$work/out/a 片.mp4")" = clip ] || fail "the moved file changed"
[ -f "$roaming_data/Tovrane/History.sqlite" ] || fail "no history beside Config.ini in %APPDATA%\\Tovrane"
echo "moved: $(winepath -w "$work/out/a 片.mp4")"
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tovrane$' | head -n 1)
[ -n "$window" ] || fail "no window titled Tovrane"
if [ -n "$screenshot" ]; then
  sleep 1 # the window's next paint, after the move
  import -window "$window" -frame "$screenshot"
fi
# The programs of the folder that run, by their Windows command lines.
running() { pgrep -f 'Programs\\Tovrane\\tovrane' >/dev/null; }
guard_locks() { compgen -G "$local_data/Tovrane/tovrane-*.lock" >/dev/null; }
program_files() { (cd "$program_folder" && find . -type f -exec md5sum {} + | sort); }
running && guard_locks || fail "the program started from the Start menu entry does not hold its lock"

echo "== install again over the running Tovrane (silent)"
wine "$setup" /S </dev/null >/dev/null 2>&1 || fail "the setup program failed over the running Tovrane"
! running || fail "the running Tovrane was not asked to end"
! guard_locks || fail "the running Tovrane did not end in order: its lock is left"
for file in tovrane.exe tovrane-service.exe tovrane-move.exe Qt6Core.dll uninstall.exe; do
  [ -f "$program_folder/$file" ] || fail "$file is not in $program_folder after setup over the running Tovrane"
done

echo "== uninstall while an Activity window runs, which is not asked to end"
wine start /unix "$program_folder/tovrane.exe" --settings-home --activity 0 </dev/null >/dev/null 2>&1
timeout 30 xdotool search --sync --onlyvisible --name '^Activity' >/dev/null || fail "no Activity window"
before=$(program_files)
# Run in place (_?=), not from the copy it makes of itself, to read its status.
status=0
wine "$program_folder/uninstall.exe" /S "_?=$(winepath -w "$program_folder")" </dev/null >/dev/null 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "the uninstaller reported success while a program of Tovrane runs"
[ "$(program_files)" = "$before" ] || fail "the uninstaller that stopped changed the program's files"
[ -f "$entry" ] && registry_has "$uninstall_key" || fail "the uninstaller that stopped removed an entry"
wineserver -k
# In place, the uninstaller is a program of the folder too: it alone stops nothing.
status=0
wine "$program_folder/uninstall.exe" /S "_?=$(winepath -w "$program_folder")" </dev/null >/dev/null 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the uninstaller run in place with no Tovrane running ended with $status"
[ "$(ls "$program_folder")" = uninstall.exe ] || fail "the uninstaller run in place left: $(ls "$program_folder" | tr '\n' ' ')"
wine "$setup" /S </dev/null >/dev/null 2>&1 || fail "the setup program failed after an uninstall"

echo "== uninstall with Tovrane running in the tray (silent)"
echo clip >"$work/新 in/c 片.mp4"
wine start /unix "$entry" </dev/null >/dev/null 2>&1
wait_for 60 test -f "$work/out/c 片.mp4" || fail "the task did not move the file after setup over the running Tovrane"

echo "== uninstall (silent)"
# As start at login would have left it: the uninstaller removes it too.
wine reg add "$run_key" /v Tovrane /d "\"$(winepath -w "$program_folder")\\tovrane.exe\" --settings-home --in-tray" /f \
  </dev/null >/dev/null 2>&1
wine "$program_folder/uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "the uninstaller failed"
# The uninstaller goes on from a copy of itself; with the running Tovrane left
# behind the Wine server would never end.
timeout 120 wineserver -w || fail "a program still runs after the uninstaller"
! running || fail "the running Tovrane was not asked to end"
[ ! -e "$program_folder" ] || fail "left in $program_folder: $(cd "$program_folder" && find . -mindepth 1 | tr '\n' ' ')"
[ ! -e "$local_data/Tovrane/Locks" ] && ! guard_locks || fail "the lock files in %LOCALAPPDATA%\\Tovrane are left"
[ ! -e "$entry" ] || fail "the Start menu entry is left"
! registry_has "$uninstall_key" || fail "Settings > Apps still lists Tovrane"
! registry_has "$run_key" /v Tovrane || fail "start at login is left"
[ -f "$roaming_data/Tovrane/Config.ini" ] || fail "the settings in %APPDATA%\\Tovrane were removed"
echo "PASS: installed, moved a file from the Start menu entry, installed over it running, stopped an uninstall that" \
  "could not end Tovrane without touching a file, uninstalled it running; the settings stay"
