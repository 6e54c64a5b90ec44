#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the installed program
# there: first the service component alone, as the package tovrane-service
# installs it, then the desktop component beside it.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
checks=$(dirname "$0")/check-installed.sh
cmake --install "$build" --prefix "$prefix" --component service >/dev/null
[ ! -e "$prefix/bin/tovrane" ] || { echo "FAIL: the service component installs the program with windows" >&2; exit 1; }
[ ! -e "$prefix/share/man/man1/tovrane.1.gz" ] || { echo "FAIL: the service component installs the manual page of tovrane" >&2; exit 1; }
"$checks" "$prefix" service
cmake --install "$build" --prefix "$prefix" --component desktop >/dev/null
"$checks" "$prefix"
