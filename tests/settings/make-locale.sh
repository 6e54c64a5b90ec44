#!/usr/bin/env bash
# Makes the locale NAME (zh_CN) with UTF-8 into FOLDER/NAME.UTF-8, for programs
# started with LOCPATH=FOLDER: Wine takes a program's ANSI code page from its
# locale, and the system need not have that locale installed.
set -euo pipefail
folder=$1 name=$2
mkdir -p "$folder"
[ -e "$folder/$name.UTF-8/LC_CTYPE" ] || localedef -i "$name" -f UTF-8 "$folder/$name.UTF-8"
