#!/usr/bin/env bash
# Starts and stops rd-sandbox, the local cloud and boxes, from a build folder.
#   scripts/sandbox.sh start [build-dir] [rd-sandbox options...]   background; returns once it is ready
#   scripts/sandbox.sh stop  [build-dir]                           stops the one started above
#   scripts/sandbox.sh run   [build-dir] [rd-sandbox options...]   foreground, Ctrl+C to stop
# build-dir defaults to build/sandbox. Output goes to <build-dir>/rd-sandbox.log, the process id
# to <build-dir>/rd-sandbox.pid.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
action="${1:-start}"
build="${2:-$here/build/sandbox}"
shift $(( $# > 2 ? 2 : $# )) || true
exe="$build/sim/rd-sandbox"
log="$build/rd-sandbox.log"
pidfile="$build/rd-sandbox.pid"

case "$action" in
  run)
    exec "$exe" "$@"
    ;;
  start)
    [ -x "$exe" ] || { echo "sandbox.sh: $exe not built (scripts/build.sh sandbox)" >&2; exit 1; }
    "$exe" "$@" >"$log" 2>&1 &
    pid=$!
    echo "$pid" >"$pidfile"
    for _ in $(seq 1 200); do
      if grep -q '^ready ' "$log" 2>/dev/null; then
        grep -E '^(box|ready) ' "$log"
        exit 0
      fi
      if ! kill -0 "$pid" 2>/dev/null; then
        echo "sandbox.sh: rd-sandbox stopped before it was ready:" >&2
        tail -n 20 "$log" >&2
        rm -f "$pidfile"
        exit 1
      fi
      sleep 0.1
    done
    echo "sandbox.sh: rd-sandbox not ready after 20 s; stopping it" >&2
    kill "$pid" 2>/dev/null || true
    rm -f "$pidfile"
    exit 1
    ;;
  stop)
    [ -f "$pidfile" ] || exit 0
    pid="$(cat "$pidfile")"
    rm -f "$pidfile"
    # Only the process this script started, and only while it is still rd-sandbox.
    if kill -0 "$pid" 2>/dev/null && [ "$(ps -p "$pid" -o comm= 2>/dev/null)" = "rd-sandbox" ]; then
      kill -TERM "$pid"
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || exit 0; sleep 0.1; done
      kill -KILL "$pid" 2>/dev/null || true
    fi
    ;;
  *)
    echo "usage: scripts/sandbox.sh start|stop|run [build-dir] [rd-sandbox options...]" >&2
    exit 2
    ;;
esac
