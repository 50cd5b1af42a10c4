#!/usr/bin/env bash
# Builds the Release sandbox tree and runs every benchmark, on loopback only, then prints one
# short table (name, figure, unit). Linux (reads /proc for memory figures).
#   scripts/bench.sh [build-dir]          build-dir defaults to build/bench
# RD_BENCH_QUICK=1 makes every run short (a smoke check; the figures are rough).
# Raw outputs go to <build-dir>/bench-results/. The latency runs start their sandbox on free
# ports; the console runs (its fixed UDP port) wait for the machine-wide lock
# /tmp/rd-fixed-ports.lock.
# See docs/benchmarks.md for what each figure means.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/bench}"
lock=/tmp/rd-fixed-ports.lock
quick="${RD_BENCH_QUICK:-0}"

if [ "$quick" = 1 ]; then
  codec_args=(--benchmark_min_time=0.01); latency_count=20; startup_runs=3; idle_s=1; intake_bytes=2m; intake_runs=1; exec_runs=1; transfer_args=(--bytes 256k --runs 1)
  view_runs=1; view_args=(--scroll-mb 2); connections_runs=1; connections_args=(--bytes 1m --idle-seconds 1); quiet_s=5
else
  codec_args=(); latency_count=200; startup_runs=11; idle_s=5; intake_bytes=10m; intake_runs=3; exec_runs=3; transfer_args=(--bytes 1m --runs 3)
  view_runs=3; view_args=(); connections_runs=3; connections_args=(); quiet_s=30
fi

load_at_start="$(cut -d' ' -f1-3 /proc/loadavg)"
bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -DRD_PROFILE=sandbox -DCMAKE_BUILD_TYPE=Release -DRD_BUILD_TESTS=OFF -DRD_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target \
  bench_codec bench_lzma_decoders bench_latency bench_intake bench_connections bench_transfer bench_startup bench_ingest bench_session_view \
  rd-sandbox remote-debugger rd-exec rd_pki
build="$(cd "$build" && pwd)"
res="$build/bench-results"
mkdir -p "$res"
rm -f "$res"/*

echo "== frame codec (bench_codec)"
"$build/bench/bench_codec" "${codec_args[@]}" --benchmark_out="$res/codec.json" --benchmark_out_format=json \
  | tee "$res/codec.txt"
echo "== decompressFrame against liblzma (bench_lzma_decoders)"
"$build/bench/bench_lzma_decoders" "${codec_args[@]}" --benchmark_out="$res/lzma.json" \
  --benchmark_out_format=json | tee "$res/lzma.txt"

echo "== command-to-row latency through rd-sandbox (bench_latency, on free ports)"
# As the sandbox ships (its boxes leave 2 ms before and between datagrams), then with no gap.
bash -c '"$1" --count "$2" --sandbox-log "$3.log" && "$1" --count "$2" --pace-ms 0 --sandbox-log "$3-pace0.log"' \
  _ "$build/bench/bench_latency" "$latency_count" "$res/latency-sandbox" \
  2> >(grep -v '^QStandardPaths' >&2) | tee "$res/latency.txt"

echo "== intake of a paced stream, 3 MiB/s, checked line by line (bench_intake, on free ports)"
"$build/bench/bench_intake" --bytes "$intake_bytes" --rate 3m --piece 1k --runs "$intake_runs" \
  2> >(grep -v '^QStandardPaths' >&2) | tee "$res/intake.txt"
echo "== four streams at once in four connections, an idle connection's memory (bench_connections, offscreen, on free ports)"
for run in $(seq 1 "$connections_runs"); do
  echo "-- run $run"
  QT_QPA_PLATFORM=offscreen "$build/bench/bench_connections" "${connections_args[@]}" 2> >(grep -v '^QStandardPaths' >&2)
done | tee "$res/connections.txt"
echo "== pull and push through the relay: clean, lossy, shuffled, no base64 (bench_transfer, on free ports)"
"$build/bench/bench_transfer" "${transfer_args[@]}" 2> >(grep -v '^QStandardPaths' >&2) | tee "$res/transfer.txt"
echo "== rd-exec on fleets of 20 and 200 boxes through rd-sandbox (bench_exec_fleet.py, on free ports)"
python3 "$here/bench/bench_exec_fleet.py" --exec "$build/cli/rd-exec" --sandbox "$build/sim/rd-sandbox" \
  --runs "$exec_runs" --sandbox-log "$res/exec-fleet-sandbox.log" | tee "$res/exec-fleet.txt"

# The console under Xvfb with a private D-Bus session, keyring and home (the user's settings
# and passwords stay untouched): start-up on xcb and on offscreen/software, then its memory.
echo "== console start-up and idle memory (bench_startup, under Xvfb; waiting for $lock)"
home="$(mktemp -d "${TMPDIR:-/tmp}/rd-bench.XXXXXX")"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
export XDG_RUNTIME_DIR="$home/runtime"
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM QT_QUICK_BACKEND
flock "$lock" xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" dbus-run-session -- \
  bash -s "$build" "$res" "$startup_runs" "$idle_s" "$here/scripts/bench-tabs.sh" <<'GUI' 2> >(grep -v -e '^QStandardPaths' -e '^dbus-daemon' >&2) | tee "$res/console.txt"
set -euo pipefail
build="$1"; res="$2"; runs="$3"; idle_s="$4"; tabs="$5"
exe="$build/app/remote-debugger"
echo -n "bench" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true

# The scene graph's renderer on this display, for the record.
QSG_INFO=1 RD_FIRST_FRAME_REPORT=quit timeout 30 "$exe" 2>&1 >/dev/null | grep -E 'GL_RENDERER|backend' | head -n 2 \
  | sed 's/^.*qt.scenegraph.general: /xcb scene graph: /' || true

"$build/bench/bench_startup" --exe "$exe" --runs "$runs" --label xcb
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
  "$build/bench/bench_startup" --exe "$exe" --runs "$runs" --label offscreen

bash "$tabs" "$build" "$res" "$idle_s"
GUI

# The result view in the real window, each run on an Xvfb display of its own (xcb, Mesa's
# llvmpipe), on free ports: output replayed into one row in 1 KB and in 30 KB pieces, then a long
# session (find, save, 100 MB scrolled page by page). Every run prints its load average.
echo "== result view under load (bench_ingest, bench_session_view, under Xvfb)"
for run in $(seq 1 "$view_runs"); do
  for piece in 1024 30720; do
    echo "-- run $run, pieces of $piece bytes"
    QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND= bash "$here/tests/support/with-xvfb.sh" "$build/bench/bench_ingest" \
      --piece-bytes "$piece" 2> >(grep -v '^QStandardPaths' >&2)
  done
  echo "-- run $run, session"
  QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND= bash "$here/tests/support/with-xvfb.sh" "$build/bench/bench_session_view" \
    "${view_args[@]}" 2> >(grep -v '^QStandardPaths' >&2)
done | tee "$res/view.txt"

echo "== a quiet window: idle, then a stream of 1 KB every 10 ms; the console and xterm, each with Xvfb's CPU"
bash "$here/scripts/bench-quiet.sh" "$build" "$quiet_s" 2> >(grep -v -e '^QStandardPaths' -e '^dbus-daemon' >&2) \
  | tee "$res/quiet.txt"

# The machine, for the record next to the figures.
{
  echo "CPU: $(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo), $(nproc) cores"
  echo "RAM: $(awk '/^MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)"
  echo "OS: $(. /etc/os-release && echo "$PRETTY_NAME"), kernel $(uname -r)"
  echo "Qt: $(pkg-config --modversion Qt5Core 2>/dev/null || echo unknown)"
  echo "Compiler: $("$(awk -F= '/^CMAKE_CXX_COMPILER:/ {print $2}' "$build/CMakeCache.txt")" --version | head -n 1)"
  echo "Build type: $(awk -F= '/^CMAKE_BUILD_TYPE:/ {print $2}' "$build/CMakeCache.txt"), sandbox profile"
  echo "Load average (1/5/15 min) at the start: $load_at_start, at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
  others="$(pgrep -c '^fuzz_' || true)"
  [ "${others:-0}" = 0 ] || echo "Load: $others fuzz_* processes were running at nice 19 meanwhile"
} | tee "$res/machine.txt"

# The table: Google Benchmark figures from the JSON files, the rest from the RESULT lines.
echo
python3 - "$res" "$build" <<'TABLE' | tee "$res/summary.txt"
import json, os, re, sys
res, build = sys.argv[1], sys.argv[2]
rows = []

def cpu_us(path, name):
    for b in json.load(open(path))["benchmarks"]:
        if b["name"] == name and b.get("run_type", "iteration") == "iteration":
            scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]]
            return b["cpu_time"] * scale
    return None

codec, lzma = os.path.join(res, "codec.json"), os.path.join(res, "lzma.json")
for size, text in ((100, "100 B"), (61440, "60 KiB")):
    ref = cpu_us(codec, f"BM_ReferenceCompress/{size}")
    enc = cpu_us(codec, f"BM_CompressFrame/{size}")
    rows.append((f"compressFrame {text}", f"{enc:.1f}", "us CPU"))
    rows.append((f"  speed-up over full-dictionary encoder", f"{ref / enc:.0f}", "x"))
    ours = cpu_us(lzma, f"BM_DecompressFrame/{size}")
    fresh = cpu_us(lzma, f"BM_LiblzmaFresh/{size}")
    reused = cpu_us(lzma, f"BM_LiblzmaReused/{size}")
    rows.append((f"decompressFrame {text}", f"{ours:.1f}", "us CPU"))
    rows.append((f"  liblzma raw LZMA1 fresh / reused", f"{fresh:.1f} / {reused:.1f}", "us CPU"))

names = {
    "latency_direct_median": "latency direct, median", "latency_direct_p99": "latency direct, p99",
    "latency_relay_median": "latency relay, median", "latency_relay_p99": "latency relay, p99",
    "latency_direct_pace0_median": "latency direct, sandbox pace 0, median",
    "latency_direct_pace0_p99": "latency direct, sandbox pace 0, p99",
    "latency_relay_pace0_median": "latency relay, sandbox pace 0, median",
    "latency_relay_pace0_p99": "latency relay, sandbox pace 0, p99",
    "intake_direct_lossy_runs": "intake 3 MiB/s direct, runs that lost output",
    "intake_direct_dropped": "  datagrams dropped by the system",
    "intake_relay_lossy_runs": "intake 3 MiB/s relay, runs that lost output",
    "intake_relay_dropped": "  datagrams dropped by the system",
    "startup_xcb_median": "start-up to first frame, Xvfb/xcb", "startup_xcb_first": "  first run",
    "startup_offscreen_median": "start-up to first frame, offscreen", "startup_offscreen_first": "  first run",
    "memory_login_xcb_rss": "RSS idle on login panel, xcb", "memory_login_xcb_pss": "  PSS",
    "memory_login_offscreen_rss": "RSS idle on login panel, offscreen", "memory_login_offscreen_pss": "  PSS",
    "memory_connected_xcb_rss": "RSS idle connected, xcb", "memory_connected_xcb_pss": "  PSS",
    "memory_nine_tabs_xcb_rss": "RSS idle with nine connected tabs, xcb", "memory_nine_tabs_xcb_pss": "  PSS",
    "memory_extra_tab_xcb": "  one more idle connected tab (goal <= 5 MiB)",
    "quiet_console_idle": "console idle, connected, with Xvfb (goal <= 1 %)",
    "quiet_console_stream": "console showing 1 KB / 10 ms, with Xvfb (goal <= idle + 8 %)",
    "quiet_xterm_idle": "xterm idle at its prompt, with Xvfb",
    "quiet_xterm_stream": "xterm showing the same stream, with Xvfb",
    "exec_fleet20_wall_median": "rd-exec, 20 boxes at --parallel 16 (goal <= 12 s)",
    "exec_fleet20_fixed_waits_spread": "  the protocol's waits spread over 16 boxes at once",
    "exec_fleet20_direct_median": "  direct box, median",
    "exec_fleet20_relay_median": "  relay box, median",
    "exec_fleet20_delay_wall_median": "rd-exec, the same with every answer 50 ms late",
    "exec_fleet200_wall_median": "rd-exec, 200 boxes at --parallel 64 (goal <= 60 s)",
    "exec_fleet200_fixed_waits_spread": "  the protocol's waits spread over 64 boxes at once",
    "exec_fleet200_peak_rss": "  rd-exec's peak resident memory",
    "exec_fleet200_rss_per_box_in_flight": "  per box in flight (goal <= 1 MiB)",
}
found = {}
for f in ("latency.txt", "intake.txt", "exec-fleet.txt", "console.txt", "quiet.txt"):
    for line in open(os.path.join(res, f), encoding="utf-8", errors="replace"):
        m = re.match(r"RESULT (\S+) (\S+) (\S+)", line)
        if m:
            found[m.group(1)] = (m.group(2), m.group(3))
for key, label in names.items():
    if key in found:
        rows.append((label, *found[key]))

# The result view and the concurrent connections: every run's figure, with the goal and
# PASS/over where it has one.
view = {}
for f in ("connections.txt", "view.txt"):
    for line in open(os.path.join(res, f), encoding="utf-8", errors="replace"):
        m = re.match(r"RESULT (\S+) (\S+) (\S*)(?: goal<=(\S+) (PASS|over))?", line)
        if m:
            entry = view.setdefault(m.group(1), [m.group(3), m.group(4), [], []])
            entry[2].append(m.group(2))
            if m.group(5):
                entry[3].append(m.group(5))
for key, (unit, goal, values, verdicts) in view.items():
    verdict = f" (goal <= {goal}: {' '.join(verdicts)})" if goal else ""
    rows.append((key, " / ".join(values), f"{unit}{verdict}"))

width = max(len(r[0]) for r in rows)
print(f"{'benchmark':<{width}}  {'figure':>15}  unit")
for name, figure, unit in rows:
    print(f"{name:<{width}}  {figure:>15}  {unit}")
TABLE
echo "(raw outputs in $res)"
