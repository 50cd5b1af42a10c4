#!/usr/bin/env bash
# Configures and builds one profile of the console: scripts/build.sh [sandbox|production] [build-dir] [extra cmake args...]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
profile="${1:-sandbox}"
build="${2:-$here/build/$profile}"
shift $(( $# > 2 ? 2 : $# )) || true
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRD_PROFILE="$profile" "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
