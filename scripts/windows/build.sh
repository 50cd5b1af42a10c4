#!/usr/bin/env bash
# Cross-builds the console for 64-bit Windows and packages it, as scripts/build.sh does for Linux:
#   scripts/windows/build.sh [production|sandbox] [build-dir] [extra cmake args...]
# The sandbox profile talks to rd-sandbox on loopback and carries the tests (run through wine).
# Needs the toolchain that scripts/windows/toolchain.sh builds. Writes, beside the tree,
#   build/windows/RemoteDebugger-<version>-win64.zip and ...-win64-setup.exe   (production)
#   build/windows/RemoteDebugger-<version>-sandbox-win64.zip and ...-setup.exe (sandbox)
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
profile="${1:-production}"
build="${2:-$here/build/windows/$profile}"
shift $(( $# > 2 ? 2 : $# )) || true

if ! bash "$here/scripts/windows/toolchain.sh" --check; then
  echo "The Windows toolchain is not built: run scripts/windows/toolchain.sh first (docs/windows.md: its time)." >&2
  exit 1
fi
bash "$here/scripts/windows/toolchain.sh" --install-tools
prefix="$(bash "$here/scripts/windows/toolchain.sh" --prefix)"

tests=OFF
[ "$profile" = sandbox ] && tests=ON
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
# As the Linux trees of scripts/test.sh: the product libraries in batches, and ccache where it is.
speed=(-DRD_UNITY_BUILD=ON)
if command -v ccache >/dev/null; then
  speed+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$here" -B "$build" "${generator[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/windows/mingw-w64.cmake" -DRD_WINDOWS_PREFIX="$prefix" \
  -DRD_WINE_PREFIX="${RD_WINE_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/remote-debugger/wine}" \
  -DCMAKE_BUILD_TYPE=Release -DRD_PROFILE="$profile" -DRD_BUILD_TESTS=$tests -DRD_BUILD_STRESS_TESTS=OFF \
  "${speed[@]}" "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"

cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
bash "$here/scripts/windows/deploy.sh" "$build" "$(cached RD_WINDOWS_PACKAGE_DIR)" "$(cached RD_WINDOWS_PACKAGE_NAME)"
