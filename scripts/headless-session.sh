#!/usr/bin/env bash
# A scripted session of the console for machines without a display: under Xvfb, with a private
# D-Bus session and keyring and a fresh home (the user's own settings and passwords stay
# untouched), it starts the real console against the rd-sandbox that is already running, signs in
# as demo/demo123 with xdotool, connects a box, runs a few commands and the debug-log page, runs
# rd-exec on two other boxes through the console's port, disconnects with "exit" and quits with Ctrl+W (closing its only tab), taking screenshots along the way.
#   scripts/headless-session.sh [build-dir] [target]
# build-dir: a sandbox-profile build (default build/sandbox); target: the box to connect
# (default 300000002, the box behind the relay). Screenshots go to <build-dir>/screenshots/.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build/sandbox}" && pwd)"
target="${2:-300000002}"
shots="$build/screenshots"
exe="$build/app/remote-debugger"
rdexec="$build/cli/rd-exec"

for program in "$exe" "$rdexec"; do
  [ -x "$program" ] || { echo "headless-session.sh: $program not built (scripts/build.sh sandbox)" >&2; exit 1; }
done
for tool in xvfb-run dbus-run-session gnome-keyring-daemon xdotool import; do
  command -v "$tool" >/dev/null || { echo "headless-session.sh: $tool missing (scripts/install-deps.sh)" >&2; exit 1; }
done
if ! (exec 3<>/dev/tcp/127.0.0.1/18443) 2>/dev/null; then
  echo "headless-session.sh: no sandbox listening on 127.0.0.1:18443 (bash scripts/sandbox.sh start)" >&2
  exit 1
fi

home="$(mktemp -d "${TMPDIR:-/tmp}/rd-session.XXXXXX")"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
export XDG_RUNTIME_DIR="$home/runtime"
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM QT_QUICK_BACKEND
mkdir -p "$shots"
rm -f "$shots"/[0-9][0-9]-*.png "$shots/console.log"

echo "Scripted session: the console under Xvfb signs in as demo and connects to $target."
# 96 dpi: a scale of exactly 1, for which the click positions below are given (Xvfb's own
# 100 dpi would scale the window by 1.04).
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" dbus-run-session -- bash -s "$exe" "$shots" "$target" "$rdexec" <<'SESSION'
set -euo pipefail
exe="$1"; shots="$2"; target="$3"; rdexec="$4"
echo -n "headless-session" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true

"$exe" >"$shots/console.log" 2>&1 & app=$!
trap 'kill "$app" 2>/dev/null || true' EXIT
fail() {
  echo "headless-session.sh: $*" >&2
  import -window root "$shots/99-failure.png" 2>/dev/null || true
  echo "  screen at the failure: $shots/99-failure.png; console output: $shots/console.log" >&2
  exit 1
}
shot() { sleep 0.4; import -window root "$shots/$1.png"; echo "  $shots/$1.png  $2"; }
# The first title is translated ("Velmora远程调试", "Velmora Remote Debugger").
win="$(timeout 20 xdotool search --sync --onlyvisible --name '^Velmora' | head -n 1)" || fail "no console window"
xdotool windowfocus --sync "$win" 2>/dev/null || true
sleep 1

# Points inside the 800 x 600 window (at 0,0: there is no window manager) for the design sizes
# scaled to this 1024 x 768 screen.
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 0.2; }
typed() { xdotool type --delay 30 "$1"; sleep 0.2; }
key() { xdotool key "$@"; sleep 0.3; }
waitTitle() { timeout "$2" xdotool search --sync --name "$1" >/dev/null; }

shot 01-start "the login panel at start"
click 420 241; typed "demo"          # user name
click 420 307; typed "demo123"       # password
click 400 372; typed "$target"       # the box
shot 02-login "user, password (masked) and target filled in"

key Return                           # login, activation, connection test
waitTitle '^Marvo.* - ' 20 || fail "no connection to $target"
shot 03-connected "connected: the command line holds the debug-log query, all selected"

# Type over the selected line for the first command.
typed "uname -a"; key Return; sleep 0.6
typed "cd <"; key Tab; key Return; sleep 0.6   # cd <config>, expanded by the console
typed "ls -l"; key Return; sleep 0.6
shot 04-commands "uname -a, cd <config> (Tab), ls -l and their results"
typed "query vod/debuglog.html"; key Return; sleep 1.5
shot 05-debuglog "the box's debug-log page: gray time stamps, the text as written"

# rd-exec on two other boxes while the console holds the port: it goes through the console.
rm -rf "$shots/rd-exec"
printf '127.0.0.1\n02:4D:56:01:02:03\n' >"$shots/rd-exec-targets.txt"
echo demo123 | "$rdexec" --user demo --password-stdin --targets "$shots/rd-exec-targets.txt" \
  --out "$shots/rd-exec" --gather -- 'cd <config>' 'uname -n' >"$shots/rd-exec-gathered.txt" \
  2>"$shots/rd-exec-stderr.txt" & exec_pid=$!
sleep 3
shot 05b-rd-exec "the status line while rd-exec goes through the console's port"
wait "$exec_pid" || { cat "$shots/rd-exec-stderr.txt" >&2; exit 1; }
echo "  $shots/rd-exec-gathered.txt  what rd-exec gathered (its logs in $shots/rd-exec/)"

key ctrl+f; typed "remote"; key Return
shot 06-find "Ctrl+F: the find bar, every \"remote\" highlighted, the current one in orange"
key Escape
key ctrl+s
shot 07-save "Ctrl+S: the path proposed for the transcript (home folder, target and time)"
key Return; sleep 0.5
saved="$(ls "$HOME"/*.txt 2>/dev/null | head -n 1)"
[ -n "$saved" ] || fail "Ctrl+S saved no transcript"
cp "$saved" "$shots/transcript.txt"
echo "  $shots/transcript.txt  the saved transcript"

typed "exit"; key Return
timeout 10 bash -c 'until xdotool search --name "^Marvo(远程调试| Remote Debugger)$" >/dev/null; do sleep 0.2; done' \
  || fail "\"exit\" did not return to the login panel"
shot 08-exit "after \"exit\": the login panel, the target remembered"

key ctrl+w                           # closing the last tab closes the window
for _ in $(seq 1 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then fail "Ctrl+W on the last tab did not quit the console"; fi
wait "$app" || fail "the console exited with status $?"
SESSION
echo "Screenshots saved in $shots (console output in $shots/console.log)."
