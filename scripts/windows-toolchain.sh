#!/usr/bin/env bash
# Makes Qt and SQLite for 64-bit Windows ready in a cache folder and prints
# that folder, the prefix the windows presets build against.
#
# The prebuilt toolchain is unpacked when it is there: by default the tarball
# in shared/toolchains/windows/ beside the project's clone, or the tarball
# that TOVRANE_WINDOWS_QT_TARBALL names. Otherwise scripts/windows/build-
# toolchain.sh builds it from Debian's source packages (hours on two cores).
# TOVRANE_WINDOWS_CACHE (default ~/.cache/tovrane) is where it is kept.
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
name=qt-6.4.2-mingw-w64-x86_64
tarball=${TOVRANE_WINDOWS_QT_TARBALL:-$project/../shared/toolchains/windows/$name.tar.xz}
cache=${TOVRANE_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tovrane}
prefix=$cache/$name
stamp=$prefix/.tovrane-ready

if [ ! -e "$stamp" ]; then
  mkdir -p "$cache"
  rm -rf "$prefix"
  if [ -f "$tarball" ]; then
    echo "Unpacking $tarball into $cache ..." >&2
    tar -C "$cache" -xJf "$tarball"
  else
    echo "No prebuilt toolchain at $tarball; building it into $prefix (this takes hours) ..." >&2
    WORK_DIR=${WORK_DIR:-$cache/build} "$project/scripts/windows/build-toolchain.sh" "$prefix" >&2
  fi
  [ -f "$prefix/mingw-w64-x86_64.cmake" ] || { echo "No toolchain file in $prefix" >&2; exit 1; }
  touch "$stamp"
fi
echo "$prefix"
