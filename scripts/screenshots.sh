#!/usr/bin/env bash
# Saves the console's two faces under Xvfb into docs/screenshots/, in Chinese and in English:
# the login panel (login.png, login-en.png), the moment of connection with its message
# (connected.png, connected-en.png) and a session with the sandbox's direct box (session.png,
# session-en.png: commands, their results and the box's debug-log page), the find bar
# (find.png), the save dialog (save.png) and the transcript it saved (transcript.txt), three tabs
# (tabs.png), a command sent to all three (send-to-several.png), the reverse search through the
# kept commands (history-search.png), output in colour with caret text (colours.png) and the
# find bar's line filter (filter.png); then the console on
# three laptop and desktop screens (scripts/screens-screenshots.sh). Runs the real executable
# against rd-sandbox with a fresh home, keyring and settings for each language, the language
# chosen by LANGUAGE and LC_ALL; keys and clicks come from xdotool.
#   scripts/screenshots.sh [build-dir]      build-dir: a sandbox-profile build (default build/sandbox)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/sandbox}"
out="$here/docs/screenshots"

for exe in "$build/app/remote-debugger" "$build/sim/rd-sandbox"; do
  [ -x "$exe" ] || { echo "screenshots.sh: $exe not built (scripts/build.sh sandbox)" >&2; exit 1; }
done
for tool in xvfb-run dbus-run-session gnome-keyring-daemon xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshots.sh: $tool missing (scripts/install-deps.sh)" >&2; exit 1; }
done
mkdir -p "$out"

unset QT_QPA_PLATFORM QT_QUICK_BACKEND

# The sandbox and the console use the fixed ports: hold the machine-wide lock of those ports.
exec 9>/tmp/rd-fixed-ports.lock
flock 9

bash "$here/scripts/sandbox.sh" start "$build" >/dev/null
trap 'bash "$here/scripts/sandbox.sh" stop "$build"' EXIT

# One run per language: shoot <file name suffix> <LANGUAGE> <LC_ALL>
shoot() {
  # A fresh home each time: the user's own settings and remembered password stay untouched.
  HOME="$(mktemp -d)"
  export HOME
  export XDG_RUNTIME_DIR="$HOME/runtime"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  # 96 dpi: a scale of exactly 1, for which the click positions below are given (Xvfb's own
  # 100 dpi would scale the window by 1.04).
  LANGUAGE="$2" LC_ALL="$3" \
    xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" dbus-run-session -- bash -s "$build" "$out" "$1" <<'SESSION'
set -euo pipefail
build="$1"; out="$2"; suffix="$3"
echo -n "screenshots" | gnome-keyring-daemon --unlock --components=secrets >/dev/null

"$build/app/remote-debugger" & app=$!
trap 'kill "$app" 2>/dev/null || true' EXIT
# The first title is translated ("Velmora远程调试", "Velmora Remote Debugger").
win="$(timeout 20 xdotool search --sync --onlyvisible --name '^Velmora' | head -n 1)"
xdotool windowfocus --sync "$win"
sleep 1

# Positions inside the 800 x 600 window, for the design sizes scaled to this 1024 x 768 screen.
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 0.2; }
typed() { xdotool type --delay 40 "$1"; }
key() { xdotool key "$@"; sleep 0.2; }

click 420 241; typed "demo"        # user name
click 420 307; typed "demo123"     # password
click 400 372; typed "127.0.0.1"   # target
sleep 0.5
import -window "$win" "$out/login$suffix.png"

key Return                         # login, activation, connection test
timeout 20 xdotool search --sync --name '^Marvo.* - ' >/dev/null
sleep 0.6                          # the tip of the session's message, shown for two seconds
import -window "$win" "$out/connected$suffix.png"
sleep 0.4
# The line holds "query vod/debuglog.html", all selected: type over it for the first command.
typed "cd <"; key Tab; key Return; sleep 0.5
typed "ls -l"; key Return; sleep 0.5
typed "uname -a"; key Return; sleep 0.5
typed "query vod/debuglog.html"; key Return; sleep 1.5
import -window "$win" "$out/session$suffix.png"
# Find (Ctrl+F) and save (Ctrl+S): the find bar with its count, then the proposed path.
key ctrl+f; typed "remote"; key Return; sleep 0.4
import -window "$win" "$out/find$suffix.png"
key Escape
key ctrl+s; sleep 0.5
import -window "$win" "$out/save$suffix.png"
key Return; sleep 0.5
cp "$(ls "$HOME"/*.txt | head -n 1)" "$out/transcript$suffix.txt"

# Tabs (Ctrl+T): the box behind the relay by its device number, and another by its MAC address.
waitTitleEnd() { timeout 20 bash -c "until xdotool search --name '^Marvo.* - $1\$' >/dev/null; do sleep 0.2; done"; }
key ctrl+t; typed "300000002"; key Return; waitTitleEnd 300000002
typed "uname -n"; key Return; sleep 0.5
key ctrl+t; typed "02:4D:56:01:02:03"; key Return; waitTitleEnd 02:4D:56:01:02:03
typed "uname -n"; key Return; sleep 2.2   # until the tip of the connection has gone
import -window "$win" "$out/tabs$suffix.png"
# Send to several (Ctrl+B on the first tab): the connected tabs ticked, Return switches it on.
key alt+1; key ctrl+b; sleep 0.4; key Return; sleep 0.3
typed "cat /proc/uptime"; key Return; sleep 1
import -window "$win" "$out/send-to-several$suffix.png"
# The reverse search (Ctrl+R) on the first tab, send to several off: "un" finds the newest
# "uname -n", Ctrl+R again the older "uname -a".
key ctrl+b; sleep 2.2              # until the tip has gone
key ctrl+r; typed "un"; key ctrl+r; sleep 0.4
import -window "$win" "$out/history-search$suffix.png"
key Escape
# Colours and caret text, then the line filter (Chinese only); send to several is off by now.
if [ -z "$suffix" ]; then
  typed "printf '\e[1;34mbin\e[0m  \e[1;32mstart.sh\e[0m  \e[1;36mlib\e[0m  config.ini  \e[31mcore.1234\e[0m\n'"
  key Return; sleep 0.5
  typed "printf '\e[32m[ OK ]\e[0m mount /data\n\e[1;31m[FAIL]\e[0m mount /mnt/usb: \e[33mno medium\e[0m\n'"
  key Return; sleep 0.5
  typed "printf '\e[7m reverse \e[0m \e[4munderline\e[0m \e[38;5;208m256\e[0m \e[38;2;0;120;200m24-bit\e[0m \e[43m yellow \e[0m\n'"
  key Return; sleep 0.5
  typed "printf 'progress 42%%\e[K\a\n'"; key Return; sleep 1
  import -window "$win" "$out/colours.png"
  typed "printf 'boot: kernel 4.9\nerror: eth0 link down\nboot: mounting /data\nwarn: low memory\n'"
  key Return; sleep 0.5
  typed "printf 'error: /mnt/usb no medium\nboot: karaoke app started\n'"; key Return; sleep 0.5
  key ctrl+f; typed "error"; key alt+l; sleep 0.5
  import -window "$win" "$out/filter.png"
  key Escape
fi
SESSION
  echo "Saved $out/login$1.png, $out/connected$1.png, $out/session$1.png, $out/find$1.png, $out/save$1.png,"
  echo "  $out/tabs$1.png, $out/send-to-several$1.png, $out/history-search$1.png${1:+}${1:-, $out/colours.png, $out/filter.png}"
  echo "  and the saved transcript $out/transcript$1.txt"
}

shoot "" zh_CN:zh C.UTF-8
shoot -en en_US:en C.UTF-8

# The console on three laptop and desktop screens (no sandbox needed).
bash "$here/scripts/screens-screenshots.sh" "$build"
