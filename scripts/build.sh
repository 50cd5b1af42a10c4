#!/usr/bin/env bash
# Configures and builds one profile of the console: scripts/build.sh [sandbox|production] [build-dir] [extra cmake args...]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
profile="${1:-sandbox}"
build="${2:-$here/build/$profile}"
shift $(( $# > 2 ? 2 : $# )) || true
# A new tree is made with Ninja where it is installed (it keeps both cores busy through the link
# steps that make leaves half idle); a tree made before keeps its generator.
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
cmake -S "$here" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRD_PROFILE="$profile" "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
