# Toolchain of the windows presets: cross-builds for 64-bit Windows with
# Debian's MinGW-w64 against the Qt and SQLite that scripts/windows-toolchain.sh
# makes ready (TOVRANE_WINDOWS_QT names a prefix made ready before). CMake
# reads this file again for each of its checks, in the same process: the
# environment keeps the prefix found the first time.
if(NOT DEFINED ENV{TOVRANE_WINDOWS_QT})
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-toolchain.sh
                  OUTPUT_VARIABLE prefix OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "scripts/windows-toolchain.sh could not make the Windows toolchain ready")
  endif()
  set(ENV{TOVRANE_WINDOWS_QT} ${prefix})
endif()
set(TOVRANE_WINDOWS_QT $ENV{TOVRANE_WINDOWS_QT})
list(APPEND CMAKE_PREFIX_PATH ${TOVRANE_WINDOWS_QT})
include(${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/mingw-w64-x86_64.cmake)
# Tests run under Wine through a script that keeps CTest's output apart from the Wine server.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/wine-run.sh)
