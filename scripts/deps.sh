# Installs the Debian packages that building, testing and running need, when
# any is missing. Sourced by scripts/run, scripts/check, scripts/test and the
# package scripts.

# Installs the packages named that are missing. apt's output goes to a log
# file, shown only when the installation fails.
tovrane_install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "Missing packages: ${missing[*]}. Install them as root: apt-get install ${missing[*]}" >&2
      return 1
    fi
    sudo=(sudo)
    "${sudo[@]}" -v # asks for the password here, before the output goes to the log
  fi
  local log
  log=$(mktemp "${TMPDIR:-/tmp}/tovrane-install.XXXXXX")
  echo "Installing: ${missing[*]} ..."
  if ! { "${sudo[@]}" apt-get update &&
         "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"; } \
       >"$log" 2>&1; then
    cat "$log" >&2
    echo "Installing ${missing[*]} failed; the output above is kept in $log" >&2
    return 1
  fi
  rm -f "$log"
}

# The packages for building (ccache too, which CMake uses when it is there),
# and the further ones named.
tovrane_install_deps() {
  tovrane_install_packages qt6-base-dev qt6-base-dev-tools libgl-dev libsqlite3-dev cmake ninja-build g++ ccache "$@"
}

# The packages that cross-build for Windows: MinGW-w64, and xz for unpacking
# the prebuilt Qt for Windows.
tovrane_windows_build_packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev xz-utils)

# The packages that the quick loop (scripts/check) needs: building, the format
# and lint checks and the tests on Linux. openbox, strace, x11-utils (xwininfo,
# xprop) and imagemagick (import): the window on a running service is checked
# under a window manager, its movers counted, the screen kept; the tray test
# tells its menu from its icon and tooltip. groff-base: the manual pages are
# formatted and checked for warnings.
tovrane_install_check_deps() {
  tovrane_install_deps xvfb xauth xdotool trayer fonts-wqy-microhei dbus-daemon \
    clang-format clang-tidy openbox strace x11-utils imagemagick groff-base "$@"
}

# The packages of the full gate (scripts/test): those of the quick loop, and
# dpkg-dev and file for the Debian packages; MinGW-w64 and Wine: the
# windows presets cross-build for Windows and run the tests under Wine; nsis:
# the Windows setup program is made and installed under Wine; locales: the
# Windows tests make a Chinese locale, whose ANSI code page Wine then uses.
tovrane_install_test_deps() {
  tovrane_install_check_deps dpkg-dev file "${tovrane_windows_build_packages[@]}" wine wine64 nsis locales
}

# True when a window can be shown: an X or Wayland display, or a Qt platform chosen.
tovrane_has_display() {
  [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]
}

# Configures and builds a preset where it stands. ccache finds its earlier
# results in another folder or clone of the project when paths are taken
# relative to the project's folder.
tovrane_build() {
  local preset=$1
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
}
