#!/usr/bin/env bash
# Checks the manual pages against the programs: groff formats each page
# without a warning, the options in a page's OPTIONS section are exactly
# those its program's help lists, and each option in its COMMANDS section is
# one that "history" takes.
# Usage: check-man-pages.sh MAN_FOLDER PROGRAM_FOLDER
set -euo pipefail
man_folder=$1
program_folder=$(cd "$2" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The long options in a section of a formatted page, one a line.
section_options() {
  groff -man -Tutf8 -P-cbou "$1" 2>/dev/null |
    awk -v want="$2" '/^[A-Z][A-Z ]*$/ { section = $0; next } section == want' |
    { grep -oE -- '--[a-z][a-z-]*' || true; } | sort -u
}

for program in tovrane tovrane-service tovrane-move; do
  page="$man_folder/$program.1"
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || fail "groff cannot format $page: $warnings"
  [ -z "$warnings" ] || fail "groff warns about $page: $warnings"

  help=$(QT_QPA_PLATFORM=offscreen "$program_folder/$program" --help)
  help_options=$(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u)
  page_options=$(section_options "$page" OPTIONS)
  [ -n "$page_options" ] || fail "$page names no option"
  [ "$page_options" = "$help_options" ] ||
    fail "$program: the page's options differ from its help (< page, > help):
$(diff <(echo "$page_options") <(echo "$help_options") || true)"

  # In a folder without a history, the history command answers each option
  # it takes with a complaint of its own (no history, an unexpected value),
  # and an option it does not know as such.
  for option in $(section_options "$page" COMMANDS); do
    answer=$(cd "$work" && "$program_folder/$program" history "$option" 1 2>&1 || true)
    [[ $answer == "$program history: "* && $answer != *"Unknown option"* ]] ||
      fail "$program history does not take $option: $answer"
  done
done
echo "the manual pages match the programs"
