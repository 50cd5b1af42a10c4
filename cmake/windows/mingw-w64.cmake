# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix threads) against the Qt and
# libraries that scripts/windows/toolchain.sh builds into RD_WINDOWS_PREFIX. Test programs run
# through wine. scripts/windows/build.sh passes this file and the prefix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)

if(NOT RD_WINDOWS_PREFIX)
  set(RD_WINDOWS_PREFIX "$ENV{RD_WINDOWS_PREFIX}")
endif()
if(NOT RD_WINDOWS_PREFIX)
  message(FATAL_ERROR "RD_WINDOWS_PREFIX (the toolchain's prefix: scripts/windows/toolchain.sh --prefix) is not set")
endif()
# try_compile projects read this file again: hand them the prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RD_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH "/usr/${_triple}" "${RD_WINDOWS_PREFIX}")
set(CMAKE_PREFIX_PATH "${RD_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Translations are compiled by the host's lrelease (Debian's qttools5-dev-tools): a .qm file is
# the same on every platform.
set(Qt5LinguistTools_DIR "/usr/lib/x86_64-linux-gnu/cmake/Qt5LinguistTools" CACHE PATH "")

find_program(RD_WINE NAMES wine wine64)
if(RD_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${RD_WINE}")
endif()
