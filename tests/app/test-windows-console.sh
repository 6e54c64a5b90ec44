#!/usr/bin/env bash
# The console program of Tovrane on Windows, under Wine, as a user types its
# commands in cmd: cmd waits for each and %ERRORLEVEL% is its exit status; a
# name outside ASCII reads the same on a console (shown as characters,
# whatever its code page) as through a pipe or in a file (UTF-8 bytes).
#
#   test-windows-console.sh BIN   (BIN: the folder of the programs)
set -euo pipefail
bin=$(realpath "$1")
program=tovrane-service.exe
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=wine
command -v script >/dev/null || { echo "SKIP: script is not installed"; exit 77; }
export LC_ALL=C.UTF-8
work=$(mktemp -d "${TMPDIR:-/tmp}/tovrane-console.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# What a console shows, without the escape sequences that draw it.
plain() { sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g'; }

mkdir -p "$work/in" "$work/out"
echo clip >"$work/in/长城.MP4"
cd "$work"
"$wine" "$bin/tovrane-move.exe" --history "$(windows_path "$work/History.sqlite")" "$(windows_path "$work/in")" '*.MP4' \
  "$(windows_path "$work/out")" </dev/null >/dev/null 2>&1 || fail "the mover did not record a move"
[ -f "$work/out/长城.MP4" ] || fail "the mover did not move the file"

echo "== through a pipe: UTF-8"
piped=$("$wine" "$bin/$program" history </dev/null 2>&1)
grep -q $'\tMoved\t长城.MP4\t' <<<"$piped" || fail "the history through a pipe reads: $piped"

echo "== on a console: characters"
shown=$(script -qec "$wine $bin/$program history" /dev/null </dev/null | plain || true)
grep -q '长城.MP4' <<<"$shown" || fail "the history on a console reads: $shown"
shown=$(script -qec "$wine $bin/$program history --search 长 --outcome 城" /dev/null </dev/null | plain || true)
grep -q -- '--outcome must be' <<<"$shown" || fail "the error on a console reads: $shown"

echo "== cmd waits and tells the status"
# Typed at cmd's prompt, one command after another: cmd waits only for a
# console program, and %ERRORLEVEL% is its status only then.
# cmd reads what is typed from a file: from a pipe it takes only the first line.
typed() {
  printf '%s\r\necho status %%ERRORLEVEL%%\r\nexit\r\n' "$(windows_path "$bin/$program") $*" >"$work/typed"
  "$wine" cmd <"$work/typed" 2>&1 | tr -d '\r'
}
for case in "history --outcome none|2|--outcome must be" "history|0|长城.MP4" "--version|0|Tovrane [0-9]" \
            "--no-such-option|1|no-such-option"; do
  IFS='|' read -r arguments status text <<<"$case"
  session=$(typed "$arguments")
  # The echo's answer follows cmd's next prompt, on the line after the program's last.
  said=$(grep -n -m1 -- "$text" <<<"$session" | cut -d: -f1 || true)
  told=$(grep -n -m1 '>status ' <<<"$session" | cut -d: -f1 || true)
  [ -n "$said" ] && [ -n "$told" ] && [ "$said" -lt "$told" ] || fail "cmd did not wait for $program $arguments: $session"
  grep -q ">status $status\$" <<<"$session" || fail "cmd's ERRORLEVEL after $program $arguments is not $status: $session"
done
echo "PASS: $program waits in cmd, tells its status and reads the same on a console as through a pipe"
