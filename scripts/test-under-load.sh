#!/usr/bin/env bash
# Runs the whole test suite (scripts/test.sh) several times in a row while other processes keep
# every core busy, and prints each run's time and result: the proof that no test depends on an
# idle machine.
#   scripts/test-under-load.sh [runs] [load-command...]       runs defaults to 5
# The burners run at normal priority, one per core, for as long as the runs take. A burner may
# do useful work instead: each load command given keeps one core busy (a fuzz campaign, say,
# "bash scripts/fuzz.sh 600 fuzz_transfer_answer"), and a busy loop takes its place when it
# ends, so the load holds until the last run ends. The output of each run goes to
# build/under-load/run-N.log, a load command's to build/under-load/load-N.log. Exits non-zero
# if any run failed.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
shift || true
loads=("$@")
out="$here/build/under-load"
mkdir -p "$out"

# Build first, unloaded and unmeasured (scripts/test.sh builds again, as a no-op).
bash "$here/scripts/test.sh" >"$out/warm-up.log" 2>&1 || {
  echo "test-under-load.sh: the suite failed before any load (see $out/warm-up.log)" >&2
  exit 1
}

# Each burner in a process group of its own, so that stopping one stops what its command started.
set -m
burners=()
for core in $(seq 1 "$(nproc)"); do
  load="${loads[$((core - 1))]:-}"
  if [ -n "$load" ]; then
    bash -c "$load; while :; do :; done" >"$out/load-$core.log" 2>&1 &
  else
    bash -c 'while :; do :; done' &
  fi
  burners+=($!)
done
trap 'for b in "${burners[@]}"; do kill -- "-$b" 2>/dev/null; done' EXIT

echo "$(nproc) cores, $(nproc) burners at normal priority (${#loads[@]} of them running a load command); $runs runs of scripts/test.sh"
failed=0
for run in $(seq 1 "$runs"); do
  start=$(date +%s)
  if bash "$here/scripts/test.sh" >"$out/run-$run.log" 2>&1; then result=passed; else result=FAILED; failed=1; fi
  tests="$(grep -E 'tests passed' "$out/run-$run.log" | sed 's/^ *//' | paste -sd';' -)"
  echo "run $run: $result in $(( $(date +%s) - start )) s, load $(cut -d' ' -f1-3 /proc/loadavg); $tests"
done
exit "$failed"
