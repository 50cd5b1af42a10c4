#!/usr/bin/env bash
# What the console's memory costs: idle on its login panel offscreen, then on the xcb display the
# caller set up (DISPLAY and a D-Bus session with an unlocked keyring) idle on its login panel,
# connected to a direct box of rd-sandbox, and with nine connected tabs; one RESULT line per figure.
#   scripts/bench-tabs.sh build-dir results-dir idle-seconds
# Used by scripts/bench.sh and scripts/bench-compare.sh.
set -euo pipefail
build="$1"; res="$2"; idle_s="$3"
exe="$build/app/remote-debugger"
memory() { # label pid: resident and proportional set size in KiB
  local rss pss
  rss="$(awk '/^VmRSS:/ {print $2}' "/proc/$2/status")"
  pss="$(awk '/^Pss:/ {print $2}' "/proc/$2/smaps_rollup" 2>/dev/null || true)"
  echo "RESULT memory_${1}_rss $(awk -v k="$rss" 'BEGIN {printf "%.1f", k / 1024}') MiB"
  [ -z "$pss" ] || echo "RESULT memory_${1}_pss $(awk -v k="$pss" 'BEGIN {printf "%.1f", k / 1024}') MiB"
}
waitFirstFrame() { # file pid
  for _ in $(seq 1 300); do
    grep -q '^first-frame ' "$1" 2>/dev/null && return 0
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Idle on the login panel, offscreen/software.
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software RD_FIRST_FRAME_REPORT=1 "$exe" >"$res/console-offscreen.out" 2>&1 &
app=$!
waitFirstFrame "$res/console-offscreen.out" "$app" || { echo "bench.sh: the offscreen console gave no frame" >&2; exit 1; }
sleep "$idle_s"
memory login_offscreen "$app"
kill "$app"; wait "$app" 2>/dev/null || true

# Idle on the login panel, then idle while connected to a direct box, then with nine connected
# tabs, on xcb. The sandbox has nine direct boxes, 127.0.0.1 to 127.0.0.9, debugging on.
python3 - "$res/tabs-sandbox.json" <<'CONFIG'
import json, sys
boxes = [{"name": f"tab-{n}", "number": str(300000040 + n), "address": f"127.0.0.{n}", "active": True}
         for n in range(1, 10)]
json.dump({"boxes": boxes}, open(sys.argv[1], "w"), indent=1)
CONFIG
"$build/sim/rd-sandbox" --config "$res/tabs-sandbox.json" >"$res/console-sandbox.log" 2>&1 &
sandbox=$!
RD_FIRST_FRAME_REPORT=1 "$exe" >"$res/console-xcb.out" 2>&1 &
app=$!
trap 'kill "$app" "$sandbox" 2>/dev/null || true' EXIT
waitFirstFrame "$res/console-xcb.out" "$app" || { echo "bench.sh: the console gave no frame" >&2; exit 1; }
sleep "$idle_s"
memory login_xcb "$app"
for _ in $(seq 1 200); do grep -q '^ready ' "$res/console-sandbox.log" && break; sleep 0.1; done
grep -q '^ready ' "$res/console-sandbox.log" || { echo "bench.sh: rd-sandbox not ready" >&2; exit 1; }
# Sign in as a technician would (points of the 800 x 600 window scaled to this 1024 x 768 screen).
win="$(timeout 20 xdotool search --sync --onlyvisible --name '^Velmora' | head -n 1)"
xdotool windowfocus --sync "$win" 2>/dev/null || true
sleep 0.5
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 0.2; }
click 420 241; xdotool type --delay 20 demo
click 420 307; xdotool type --delay 20 demo123
click 400 372; xdotool type --delay 20 127.0.0.1
xdotool key Return
timeout 20 xdotool search --sync --name '^Marvo.* - ' >/dev/null \
  || { echo "bench.sh: the console did not connect to 127.0.0.1" >&2; exit 1; }
sleep "$idle_s"
memory connected_xcb "$app"
one="$(awk '/^VmRSS:/ {print $2}' "/proc/$app/status")"
# Eight more tabs (Ctrl+T: the remembered user and password, the focus in the target field).
for n in 2 3 4 5 6 7 8 9; do
  xdotool key ctrl+t; sleep 0.5
  xdotool type --delay 20 "127.0.0.$n"; xdotool key Return
  timeout 20 xdotool search --sync --name "^Marvo.* - 127\.0\.0\.$n\$" >/dev/null \
    || { echo "bench.sh: tab $n did not connect to 127.0.0.$n" >&2; exit 1; }
done
sleep "$idle_s"
memory nine_tabs_xcb "$app"
nine="$(awk '/^VmRSS:/ {print $2}' "/proc/$app/status")"
echo "RESULT memory_extra_tab_xcb $(awk -v a="$one" -v b="$nine" 'BEGIN {printf "%.1f", (b - a) / 8 / 1024}') MiB"
kill "$app" "$sandbox"; wait "$app" "$sandbox" 2>/dev/null || true
