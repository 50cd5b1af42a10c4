#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while, one after the other; every
# run resumes from the corpus kept in the repository and adds to it what it found.
#   scripts/fuzz.sh [--fast] [seconds-per-target] [target-name-regex]
# Default build: ASan + UBSan (build/fuzz). --fast: UBSan alone (build/fuzz-fast), for long runs
# of targets whose time goes into the allocator (a fresh LZMA encoder per frame maps and clears
# half a megabyte, which AddressSanitizer's allocator does with a fresh mmap every time).
# Corpus: fuzz/corpus/<target>/ (in the repo; the seeds are written by make_fuzz_seeds);
# dictionaries: fuzz/dict/<target>.dict. A run mutates in build/fuzz-work/<target>/; at its end
# the inputs that reach code the corpus does not yet reach are merged into fuzz/corpus/<target>/
# (libFuzzer's -merge=1, so the corpus stays minimal: every input in it added coverage), and one
# line goes to fuzz/campaigns.tsv (date, target, sanitizers, executions, seconds, findings, corpus
# files and bytes): the campaigns of every session add up there, and docs/fuzzing.md sums them.
# A crash stops that target with a non-zero exit and leaves the reproducer in build/fuzz-work.
# RD_FUZZ_RUNS=N stops each target after N inputs (the time limit still applies); RD_FUZZ_TOTAL=N
# skips a target whose campaigns in the ledger (with these sanitizers) add up to N executions
# already, and stops the others there, so that a long campaign is run in pieces, across sessions,
# with the same command; RD_FUZZ_TIMEOUT=S
# is the time one input may take (10 s; raise it for long runs at low priority on a busy machine,
# where a starved process is not a hang).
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
# Campaigns of different targets may run side by side (one per core): one builds at a time.
mkdir -p "$build"
exec 9>"$build/.fuzz-build.lock"
flock 9
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRD_PROFILE=production \
  -DRD_BUILD_FUZZERS=ON -DRD_FUZZ_SANITIZERS="$sanitizers" \
  -DRD_BUILD_TESTS=OFF -DRD_BUILD_BENCHMARKS=OFF -DRD_BUILD_SANDBOX=OFF >/dev/null
cmake --build "$build" --target rd_fuzzers --parallel "$(nproc)" >/dev/null
exec 9>&-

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
# The suite's list of what Qt and the system keep until exit (fontconfig's caches, filled by the
# result layout's font lookups, among them): a leak of this project's code is still reported.
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen
ledger="$here/fuzz/campaigns.tsv"
[ -f "$ledger" ] || printf 'date\ttarget\tsanitizers\texecutions\tseconds\texecs_per_second\tfindings\tcorpus_files\tcorpus_bytes\n' >"$ledger"
status=0
for exe in "$build"/fuzz/fuzz_*; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue
  name="$(basename "$exe")"
  [[ "$name" =~ $only ]] || continue
  corpus="$here/fuzz/corpus/$name"
  mkdir -p "$work/$name" "$corpus"
  args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout="${RD_FUZZ_TIMEOUT:-10}" -print_final_stats=1 -artifact_prefix="$work/$name/")
  runs="${RD_FUZZ_RUNS:-}"
  if [ -n "${RD_FUZZ_TOTAL:-}" ]; then
    done_runs="$(awk -F'\t' -v t="$name" -v s="$sanitizers" 'NR > 1 && $2 == t && $3 == s { n += $4 } END { print n + 0 }' "$ledger")"
    if [ "$done_runs" -ge "$RD_FUZZ_TOTAL" ]; then
      echo "== $name: $done_runs executions ($sanitizers) already, of $RD_FUZZ_TOTAL"; continue
    fi
    left=$(( RD_FUZZ_TOTAL - done_runs ))
    [ -z "$runs" ] || [ "$runs" -gt "$left" ] && runs="$left"
  fi
  [ -n "$runs" ] && args+=(-runs="$runs")
  dict=()
  [ -f "$here/fuzz/dict/$name.dict" ] && dict+=(-dict="$here/fuzz/dict/$name.dict")
  echo "== $name for ${seconds}s ($sanitizers)"
  findings=0
  started=$(date +%s)
  if ! "${runner[@]}" "$exe" "${args[@]}" "${dict[@]}" "$work/$name" "$corpus" > "$work/$name.log" 2>&1; then
    echo "FAILED: $name (see $work/$name.log)"; tail -40 "$work/$name.log"; status=1; findings=1
  fi
  elapsed=$(( $(date +%s) - started ))
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log" | tail -n 1)"
  grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$work/$name.log" | sed "s/^/   /"
  # What the run found that the corpus lacks goes into the repository's corpus.
  if ! "${runner[@]}" "$exe" -merge=1 -rss_limit_mb=2048 -timeout="${RD_FUZZ_TIMEOUT:-10}" -artifact_prefix="$work/$name/" "${dict[@]}" \
       "$corpus" "$work/$name" > "$work/$name-merge.log" 2>&1; then
    echo "FAILED: merging into $corpus (see $work/$name-merge.log)"; status=1
  fi
  files="$(find "$corpus" -type f | wc -l)"
  bytes="$(du -sb "$corpus" | cut -f1)"
  echo "   corpus: $files files, $bytes bytes ($(grep -o 'MERGE-OUTER: [0-9]* new files' "$work/$name-merge.log" | sed 's/MERGE-OUTER: //' | tail -n 1 || true) from this run)"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(date -u +%F)" "$name" "$sanitizers" "${execs:-0}" "$elapsed" \
    "$(( ${execs:-0} / (elapsed > 0 ? elapsed : 1) ))" "$findings" "$files" "$bytes" >>"$ledger"
done

# Every target's campaigns so far, from the ledger, as the table in docs/fuzzing.md.
echo "== all campaigns so far (fuzz/campaigns.tsv)"
echo "| target | sanitizers | executions | seconds | executions/s | findings | corpus files | corpus KiB | runs |"
echo "|---|---|---|---|---|---|---|---|---|"
awk -F'\t' 'NR > 1 {
    k = $2 " | " $3; n[k] += $4; s[k] += $5; f[k] += $7; files[k] = $8; bytes[k] = $9; runs[k]++
  }
  END {
    for (k in n) printf "| %s | %d | %d | %d | %d | %d | %.0f | %d |\n", k, n[k], s[k], n[k] / (s[k] > 0 ? s[k] : 1), f[k], files[k], bytes[k] / 1024, runs[k]
  }' "$ledger" | sort
exit $status
