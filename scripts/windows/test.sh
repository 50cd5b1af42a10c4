#!/usr/bin/env bash
# The Windows build's tests, all under wine: cross-builds the sandbox profile with its tests and
# package (scripts/windows/build.sh), then runs CTest in that tree: the unit tests that need no
# display, rd-exec.exe against the Linux rd-sandbox, the console on Xvfb with rd-exec.exe beside
# it, and the installer. scripts/test.sh calls it when the toolchain is cached.
#   scripts/windows/test.sh [linux-rd-sandbox]
# The Linux rd-sandbox defaults to the production tree's (build/production/sim/rd-sandbox),
# built here when it is missing.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
sandbox="$(realpath -m "${1:-$here/build/production/sim/rd-sandbox}")"
if [ ! -x "$sandbox" ]; then
  bash "$here/scripts/install-deps.sh"
  cmake -S "$here" -B "$here/build/production" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRD_PROFILE=production >/dev/null
  cmake --build "$here/build/production" --parallel "$(nproc)" --target rd-sandbox
fi

build="$here/build/windows/sandbox"
bash "$here/scripts/windows/build.sh" sandbox "$build" -DRD_LINUX_SANDBOX="$sandbox"

rm -rf "$build/test-results" && mkdir -p "$build/test-results"
status=0
ctest --test-dir "$build" --output-on-failure --timeout 300 --parallel "$(( $(nproc) * 2 ))" || status=1
bash "$here/scripts/check-skips.sh" "$build" || status=1
exit "$status"
