#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the installed program there.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
"$(dirname "$0")/check-installed.sh" "$prefix"
