#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a while.
#   scripts/fuzz.sh [seconds-per-target] [target-name-regex]
# Seeds: fuzz/corpus/<target>/ (in the repo). New inputs found go to build/fuzz-work/<target>/,
# never into the repo. A crash stops with a non-zero exit and leaves the reproducer in build/fuzz-work.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
only="${2:-.}"
build="$here/build/fuzz"
work="$here/build/fuzz-work"

bash "$here/scripts/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRD_PROFILE=production \
  -DRD_BUILD_FUZZERS=ON -DRD_BUILD_TESTS=OFF -DRD_BUILD_BENCHMARKS=OFF -DRD_BUILD_SANDBOX=OFF >/dev/null
cmake --build "$build" --target rd_fuzzers --parallel "$(nproc)" >/dev/null

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
status=0
for exe in "$build"/fuzz/fuzz_*; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue
  name="$(basename "$exe")"
  [[ "$name" =~ $only ]] || continue
  mkdir -p "$work/$name"
  args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 -artifact_prefix="$work/$name/crash-")
  [ -f "$here/fuzz/dict/$name.dict" ] && args+=(-dict="$here/fuzz/dict/$name.dict")
  seeds=()
  [ -d "$here/fuzz/corpus/$name" ] && seeds+=("$here/fuzz/corpus/$name")
  echo "== $name for ${seconds}s"
  if ! "$exe" "${args[@]}" "$work/$name" "${seeds[@]}" > "$work/$name.log" 2>&1; then
    echo "FAILED: $name (see $work/$name.log)"; tail -40 "$work/$name.log"; status=1
  fi
  grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$work/$name.log" | sed "s/^/   /"
done
exit $status
