# One INTERFACE target that every project target links: shared warnings,
# sanitizers when asked, and the Qt defines. Warnings become errors only where
# a preset asks for it (CMAKE_COMPILE_WARNING_AS_ERROR), so a newer compiler
# with a new warning still builds the project outside them.
option(TOVRANE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

add_library(tovrane_options INTERFACE)
target_compile_options(tovrane_options INTERFACE
  -Wall -Wextra -Wpedantic -Wold-style-cast -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align)
if(TOVRANE_SANITIZE)
  target_compile_options(tovrane_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(tovrane_options INTERFACE -fsanitize=address,undefined)
endif()
# Text from C strings must be converted on purpose; QStringBuilder makes
# concatenations of several pieces allocate once.
target_compile_definitions(tovrane_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_USE_QSTRINGBUILDER QT_NO_URL_CAST_FROM_STRING)

# Compiles through ccache when it is installed, so that a rebuild in a fresh
# folder or after switching branches takes only what changed. A launcher given
# by the user (CMAKE_CXX_COMPILER_LAUNCHER, as a variable or in the
# environment) is kept.
option(TOVRANE_CCACHE "Compile through ccache when it is installed" ON)
if(TOVRANE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(TOVRANE_CCACHE_PROGRAM ccache)
  if(TOVRANE_CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${TOVRANE_CCACHE_PROGRAM})
  endif()
endif()
