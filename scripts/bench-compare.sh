#!/usr/bin/env bash
# Two builds of the console side by side: the benchmarks a change of structure must not slow
# down, run on an earlier revision's Release tree and on this checkout's, alternated, then one
# table (docs/benchmarks.md, "Before and after").
#   scripts/bench-compare.sh before-revision [rounds]
# The earlier revision is checked out into build/bench-before/src (git worktree) and built in
# build/bench-before; this checkout builds in build/bench. Each round runs every benchmark once
# on the earlier tree, then on this one (default 3 rounds). A figure has regressed when the
# median of this tree lies beyond the range of the earlier one by more than 10 %, in the
# direction that is worse for it.
# Figures: bench_ingest (1 KB pieces into the real window), bench_intake, bench_connections,
# bench_transfer, bench_exec_fleet.py's fleet20 (its time beyond the protocol's fixed waits),
# scripts/bench-quiet.sh (idle and streaming CPU with the X server's) and the memory of the tabs
# (scripts/bench-tabs.sh). Loopback only, on free ports; the console runs wait for
# /tmp/rd-fixed-ports.lock.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
before_rev="${1:?usage: scripts/bench-compare.sh before-revision [rounds]}"
rounds="${2:-3}"
before_src="$here/build/bench-before/src"
before="$here/build/bench-before"
after="$here/build/bench"
res="$here/build/bench-compare"
lock=/tmp/rd-fixed-ports.lock

bash "$here/scripts/install-deps.sh"
if [ ! -d "$before_src" ]; then
  git -C "$here" worktree add --detach "$before_src" "$before_rev" >/dev/null
else
  git -C "$before_src" checkout --detach --quiet "$before_rev"
fi
targets=(bench_intake bench_connections bench_transfer bench_ingest rd-sandbox remote-debugger rd-exec rd_pki)
for tree in "$before_src:$before" "$here:$after"; do
  extra=()
  if [ ! -f "${tree#*:}/CMakeCache.txt" ]; then
    command -v ninja >/dev/null && extra+=(-G Ninja)
    command -v ccache >/dev/null && extra+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "${tree%%:*}" -B "${tree#*:}" "${extra[@]}" -DRD_PROFILE=sandbox -DCMAKE_BUILD_TYPE=Release \
    -DRD_BUILD_TESTS=OFF -DRD_BUILD_BENCHMARKS=ON >/dev/null
  cmake --build "${tree#*:}" --parallel "$(nproc)" --target "${targets[@]}" >/dev/null
done
rm -rf "$res"
mkdir -p "$res"

quiet() { grep -v -e '^QStandardPaths' -e '^dbus-daemon' >&2; }
run_all() { # build-dir: every benchmark once, its RESULT lines on standard output
  local build="$1"
  QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND= bash "$here/tests/support/with-xvfb.sh" "$build/bench/bench_ingest" \
    --piece-bytes 1024 --total-mb 5 2> >(quiet)
  "$build/bench/bench_intake" --bytes 4m --rate 3m --piece 1k --runs 1 2> >(quiet)
  QT_QPA_PLATFORM=offscreen "$build/bench/bench_connections" --bytes 2m --idle-seconds 2 2> >(quiet)
  "$build/bench/bench_transfer" --bytes 1m --runs 1 2> >(quiet)
  python3 "$here/bench/bench_exec_fleet.py" --exec "$build/cli/rd-exec" --sandbox "$build/sim/rd-sandbox" \
    --runs 1 --scenarios fleet20 --sandbox-log "$res/exec-fleet-sandbox.log"
  bash "$here/scripts/bench-quiet.sh" "$build" 10 2> >(quiet)
  local home
  home="$(mktemp -d "${TMPDIR:-/tmp}/rd-compare.XXXXXX")"
  (export HOME="$home" XDG_RUNTIME_DIR="$home/runtime"; mkdir -m 0700 "$XDG_RUNTIME_DIR"
   unset QT_QPA_PLATFORM QT_QUICK_BACKEND
   flock "$lock" xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" dbus-run-session -- bash -c \
     'echo -n bench | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
      bash "$0" "$1" "$2" 2' "$here/scripts/bench-tabs.sh" "$build" "$home") 2> >(quiet)
  rm -rf "$home"
}

for round in $(seq 1 "$rounds"); do
  for side in before after; do
    build="$before"; [ "$side" = after ] && build="$after"
    echo "== round $round, $side ($(cut -d' ' -f1-3 /proc/loadavg))"
    run_all "$build" | tee "$res/$side-$round.txt" | grep '^RESULT' || true
  done
done

python3 - "$res" "$rounds" "$before_rev" "$(git -C "$here" rev-parse --short HEAD)" <<'TABLE' | tee "$res/table.md"
import re, statistics, sys
res, rounds, before_rev, after_rev = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
values = {"before": {}, "after": {}}
units = {}
for side in values:
    for r in range(1, rounds + 1):
        for line in open(f"{res}/{side}-{r}.txt", errors="replace"):
            m = re.match(r"RESULT (\S+) (-?[0-9.]+)\s*(\S*)", line)
            if m:
                values[side].setdefault(m.group(1), []).append(float(m.group(2)))
                units[m.group(1)] = m.group(3)
# Higher is better for rates; lower for times, CPU, memory and losses.
def higher_is_better(name, unit):
    return unit.endswith("/s") and "latency" not in name
print(f"| figure | before ({before_rev}) median [range] | after ({after_rev}) median [range] | change | verdict |")
print("|---|---|---|---|---|")
regressed = 0
for name in sorted(set(values["before"]) & set(values["after"])):
    b, a = values["before"][name], values["after"][name]
    bm, am = statistics.median(b), statistics.median(a)
    change = (am - bm) / bm * 100 if bm else 0.0
    if higher_is_better(name, units[name]):
        bad = am < min(b) - 0.10 * abs(min(b))
    else:
        bad = am > max(b) + 0.10 * abs(max(b))
    regressed += bad
    verdict = "regressed" if bad else "ok"
    print(f"| {name} | {bm:g} [{min(b):g}–{max(b):g}] {units[name]} | {am:g} [{min(a):g}–{max(a):g}] {units[name]} "
          f"| {change:+.1f} % | {verdict} |")
print(f"\n{regressed} of the figures regressed (after-median beyond the before-range by more than 10 %).")
TABLE
