#!/usr/bin/env bash
# Makes the Wine prefix that the Windows tests run in (WINEPREFIX), once, and
# maps its drive E: to a folder in memory (/dev/shm), another file system than
# the prefix's own drives, so that moves between drives cross file systems.
# A Wine server of the prefix that runs still is ended first, and with
# --end (after the tests) alone.
set -euo pipefail
: "${WINEPREFIX:?}"
wineserver -k >/dev/null 2>&1 || true
[ "${1:-}" = --end ] && exit 0
if [ ! -e "$WINEPREFIX/system.reg" ]; then
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
fi
drive=/dev/shm/tovrane-wine-$(id -u)-$(printf %s "$WINEPREFIX" | md5sum | cut -c1-12)
mkdir -p "$drive"
ln -sfn "$drive" "$WINEPREFIX/dosdevices/e:"
