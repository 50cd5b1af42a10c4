#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while, one after the other.
#   scripts/fuzz.sh [--fast] [seconds-per-target] [target-name-regex]
# Default build: ASan + UBSan (build/fuzz). --fast: UBSan alone (build/fuzz-fast), for long runs
# of targets whose time goes into the allocator (a fresh LZMA encoder per frame maps and clears
# half a megabyte, which AddressSanitizer's allocator does with a fresh mmap every time).
# Seeds: fuzz/corpus/<target>/ (in the repo); dictionaries: fuzz/dict/<target>.dict. New inputs
# found go to build/fuzz-work/<target>/, never into the repo. A crash stops with a non-zero exit
# and leaves the reproducer in build/fuzz-work. RD_FUZZ_RUNS=N stops each target after N inputs
# (the time limit still applies); RD_FUZZ_TIMEOUT=S is the time one input may take (10 s; raise it
# for long runs at low priority on a busy machine, where a starved process is not a hang).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
sanitizers="address,undefined"
build="$here/build/fuzz"
if [ "${1:-}" = "--fast" ]; then
  shift
  sanitizers="undefined"
  build="$here/build/fuzz-fast"
  # Keep freed blocks in the heap instead of returning them to the system after every frame.
  export GLIBC_TUNABLES="glibc.malloc.trim_threshold=268435456:glibc.malloc.mmap_threshold=268435456"
fi
seconds="${1:-60}"
only="${2:-.}"
work="${RD_FUZZ_WORK:-$here/build/fuzz-work}"

bash "$here/scripts/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRD_PROFILE=production \
  -DRD_BUILD_FUZZERS=ON -DRD_FUZZ_SANITIZERS="$sanitizers" \
  -DRD_BUILD_TESTS=OFF -DRD_BUILD_BENCHMARKS=OFF -DRD_BUILD_SANDBOX=OFF >/dev/null
cmake --build "$build" --target rd_fuzzers --parallel "$(nproc)" >/dev/null

# The session target's model binds the console's fixed UDP port. In a private network namespace
# it cannot take that port from tests running at the same time; without one, wait for the
# machine-wide lock of the fixed ports.
runner=()
if unshare -n true 2>/dev/null; then
  runner=(unshare -n)
else
  runner=(flock /tmp/rd-fixed-ports.lock)
fi

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
status=0
for exe in "$build"/fuzz/fuzz_*; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue
  name="$(basename "$exe")"
  [[ "$name" =~ $only ]] || continue
  mkdir -p "$work/$name"
  args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout="${RD_FUZZ_TIMEOUT:-10}" -print_final_stats=1 -artifact_prefix="$work/$name/crash-")
  [ -n "${RD_FUZZ_RUNS:-}" ] && args+=(-runs="$RD_FUZZ_RUNS")
  [ -f "$here/fuzz/dict/$name.dict" ] && args+=(-dict="$here/fuzz/dict/$name.dict")
  seeds=()
  [ -d "$here/fuzz/corpus/$name" ] && seeds+=("$here/fuzz/corpus/$name")
  echo "== $name for ${seconds}s ($sanitizers)"
  if ! "${runner[@]}" "$exe" "${args[@]}" "$work/$name" "${seeds[@]}" > "$work/$name.log" 2>&1; then
    echo "FAILED: $name (see $work/$name.log)"; tail -40 "$work/$name.log"; status=1
  fi
  grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$work/$name.log" | sed "s/^/   /"
done
exit $status
