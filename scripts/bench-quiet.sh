#!/usr/bin/env bash
# What the console costs while it sits idle and while output streams in, counted together with the
# X server's CPU (the console renders itself and hands the X server finished images; a terminal
# like xterm has the X server draw its text), beside xterm on the same Xvfb in the same run:
#   scripts/bench-quiet.sh [build-dir] [seconds]
# On one Xvfb (1024x768, 96 dpi, no window manager): the console signs in to rd-sandbox's direct
# box (127.0.0.1), waits 5 s, then is measured `seconds` idle (default 30), then while the box
# streams 1 KB pieces every 10 ms (`stream`, 100 KB/s) for `seconds`. Then it is closed, and xterm
# is measured idle at its shell prompt and while rd-exec prints the same stream of the same box
# into it (rd-exec is the data source and is not counted; the console's own network handling is).
# CPU is utime + stime from /proc of the program and of Xvfb, in % of one core.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build/bench}" && pwd)"
seconds="${2:-30}"
lock=/tmp/rd-fixed-ports.lock
for program in "$build/app/remote-debugger" "$build/sim/rd-sandbox" "$build/cli/rd-exec"; do
  [ -x "$program" ] || { echo "bench-quiet.sh: $program is missing (build the sandbox profile)" >&2; exit 1; }
done
command -v xterm >/dev/null || { echo "bench-quiet.sh: xterm is missing (scripts/install-deps.sh)" >&2; exit 1; }

home="$(mktemp -d "${TMPDIR:-/tmp}/rd-quiet.XXXXXX")"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
export XDG_RUNTIME_DIR="$home/runtime"
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM QT_QUICK_BACKEND QMLSCENE_DEVICE

exec 9>"$lock"
flock 9
dbus-run-session -- bash -s "$build" "$home" "$seconds" <<'RUN'
set -euo pipefail
build="$1"; home="$2"; seconds="$3"
echo -n "bench" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$home"' EXIT

exec 3>"$home/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp >"$home/xvfb.log" 2>&1 &
xvfb=$!; pids+=("$xvfb")
exec 3>&-
for _ in $(seq 1 100); do [ -s "$home/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$home/display")"

ticks="$(getconf CLK_TCK)"
cpu() { # pid...: their utime + stime in clock ticks
  local sum=0 p
  for p in "$@"; do sum=$((sum + $(awk '{print $14 + $15}' "/proc/$p/stat"))); done
  echo "$sum"
}
measure() { # label pid: prints the program's and the X server's share of a core over `seconds`
  local label="$1" pid="$2" p0 x0 p1 x1
  p0="$(cpu "$pid")"; x0="$(cpu "$xvfb")"
  sleep "$seconds"
  p1="$(cpu "$pid")"; x1="$(cpu "$xvfb")"
  awk -v l="$label" -v p=$((p1 - p0)) -v x=$((x1 - x0)) -v t="$ticks" -v s="$seconds" 'BEGIN {
    printf "%s: program %.2f %%, Xvfb %.2f %%, together %.2f %% of a core (%d s)\n", l, 100 * p / t / s, 100 * x / t / s, 100 * (p + x) / t / s, s
    printf "RESULT quiet_%s %.2f %%\n", l, 100 * (p + x) / t / s }'
}

cat >"$home/sandbox.json" <<'JSON'
{"boxes": [{"name": "quiet", "number": "300000041", "address": "127.0.0.1", "active": true}]}
JSON
"$build/sim/rd-sandbox" --config "$home/sandbox.json" >"$home/sandbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 200); do grep -q '^ready ' "$home/sandbox.log" && break; sleep 0.1; done
grep -q '^ready ' "$home/sandbox.log" || { echo "bench-quiet.sh: rd-sandbox not ready" >&2; exit 1; }

# The console, signed in as a technician would (points of the 800 x 600 window).
"$build/app/remote-debugger" >"$home/console.out" 2>&1 &
app=$!; pids+=("$app")
win="$(timeout 30 xdotool search --sync --onlyvisible --name '^Velmora' | head -n 1)"
sleep 1
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 0.2; }
click 420 241; xdotool type --delay 20 demo
click 420 307; xdotool type --delay 20 demo123
click 400 372; xdotool type --delay 20 127.0.0.1
xdotool key Return
timeout 20 xdotool search --sync --name '^Marvo.* - ' >/dev/null \
  || { echo "bench-quiet.sh: the console did not connect to 127.0.0.1" >&2; exit 1; }
sleep 5
measure console_idle "$app"
bytes=$(( (seconds + 10) * 100 ))k
xdotool type --delay 20 "stream $bytes 100k 1k"; xdotool key Return
sleep 3
measure console_stream "$app"
kill "$app"; wait "$app" 2>/dev/null || true

# xterm at a shell prompt, then the same stream printed into it.
cat >"$home/stream.sh" <<SCRIPT
#!/usr/bin/env bash
read -r _
echo demo123 | "$build/cli/rd-exec" --user demo --password-stdin --target 127.0.0.1 -- "stream $bytes 100k 1k"
read -r _
SCRIPT
mkfifo "$home/go"
xterm -geometry 100x37 -e bash -c "bash '$home/stream.sh' <'$home/go'" &
term=$!; pids+=("$term")
exec 4>"$home/go"
sleep 5
measure xterm_idle "$term"
echo go >&4
sleep 3
measure xterm_stream "$term"
exec 4>&-
kill "$term" 2>/dev/null || true
RUN
