#!/usr/bin/env bash
# remote-debugger.exe under wine on Xvfb against the Linux rd-sandbox: it starts, signs in,
# connects a box, runs a command and shows its output (screenshots along the way), and
# rd-exec.exe beside it goes through the console's port over the named pipe.
#   console-under-wine.sh RD_SANDBOX PKI_DIR WINDOWS_FOLDER WINEPREFIX SHOTS_DIR
set -euo pipefail
RD_SANDBOX="$1"; RD_PKI="$2"; folder="$3"; export WINEPREFIX="$4"; shots="$5"
source "$(dirname "$0")/wine-common.sh"
for tool in xvfb-run xdotool import; do
  command -v "$tool" >/dev/null || fail "$tool missing (scripts/install-deps.sh)"
done
[ -f "$folder/remote-debugger.exe" ] || fail "$folder/remote-debugger.exe missing (scripts/windows/build.sh sandbox)"

{
  echo '{ "accounts": [ { "user": "demo", "passwordHash": "pbkdf2-sha256$100000$fRyaDls/RqLI4dS3nyA6YQ==$cWIx7vWh9WARuWAoEuAyYq7DP0Rbf5cCm/djqk8YVAY=" } ],'
  echo '  "boxes": [ { "name": "wine-direct", "number": "350000001", "address": "127.0.4.1" },'
  echo '             { "name": "wine-relay", "number": "350000002" },'
  echo '             { "name": "wine-second", "number": "350000003", "address": "127.0.4.3" } ] }'
} >"$work/sandbox.json"
start_sandbox "$work/sandbox.json"
port="$(free_udp_port)"
mkdir -p "$shots"
rm -f "$shots"/windows-*.png

# A console that has never run here: no remembered user, target or password.
wine reg delete 'HKCU\Software\Velmora Co., Ltd' /f >/dev/null 2>&1 || true
wine reg delete 'HKCU\Software\Wine\Credential Manager' /f >/dev/null 2>&1 || true
rm -f "$(winepath -u "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')" 2>/dev/null)/Velmora Co., Ltd/Remote Debugger.history"

# The steps above ran wine without a display; its server and desktop must be gone before the
# console starts on Xvfb.
wineserver -w

export RD_WINE_FOLDER="$folder" RD_WINE_PORT="$port" RD_WINE_PORTS="$ports" RD_WINE_SHOTS="$shots" RD_WINE_WORK="$work"
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" bash -s <<'SESSION' || fail "the session under wine failed (console output: $work/console.log)"
set -euo pipefail
folder="$RD_WINE_FOLDER"; shots="$RD_WINE_SHOTS"; work="$RD_WINE_WORK"
# The install folder is the working folder, as the Start menu entry starts it.
# In the interface's own language, Chinese (wine takes the Windows locale from LC_ALL).
(cd "$folder" && LC_ALL=zh_CN.UTF-8 LANG=zh_CN.UTF-8 LANGUAGE=zh_CN:zh exec wine ./remote-debugger.exe \
  --console-port "$RD_WINE_PORT" --ports "$RD_WINE_PORTS") \
  >"$work/console.log" 2>&1 & app=$!
trap 'kill "$app" 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT
fail() { echo "console-under-wine: $*" >&2; import -window root "$shots/windows-99-failure.png" 2>/dev/null || true; exit 1; }
shot() { sleep 0.5; import -window root "$shots/windows-$1.png"; echo "  $shots/windows-$1.png  $2"; }
key() { xdotool key "$@"; sleep 0.3; }
typed() { xdotool type --delay 40 "$1"; sleep 0.2; }

# The first title is translated ("Velmora远程调试", "Velmora Remote Debugger").
win="$(timeout 60 xdotool search --sync --onlyvisible --name '^Velmora' | head -n 1)" || fail "no console window within 60 s"
xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win" 2>/dev/null || true
sleep 2
shot 01-start "the login panel under wine"

# Points inside the 800 x 600 window at a scale of 1 (96 dpi), as in scripts/headless-session.sh.
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 0.3; }
click 420 241; typed demo          # user name
click 420 307; typed demo123       # password
click 400 372; typed 127.0.4.1     # the box
shot 02-login "user, password and target filled in"
key Return
timeout 30 xdotool search --sync --name '^Marvo.* - ' >/dev/null || fail "no connection to 127.0.4.1"
shot 03-connected "connected"
typed "echo windows console output"; key Return; sleep 1
typed "ls -l"; key Return; sleep 1.5
shot 04-session "a command and its output"

# rd-exec.exe beside the console: the console's port is taken, it lends it over the named pipe.
printf '127.0.4.3\n350000002\n' >"$work/beside.txt"
(cd "$work" && printf 'demo123\n' | wine "$folder/rd-exec.exe" --user demo --password-stdin --console-port "$RD_WINE_PORT" \
  --ports "$RD_WINE_PORTS" --targets beside.txt --out beside-logs --gather -- "echo beside the console") \
  >"$work/beside.out" 2>"$work/beside.err" || fail "rd-exec.exe beside the console: $(cat "$work/beside.err")"
grep -q "the console holds UDP port $RD_WINE_PORT: the boxes go through it" "$work/beside.err" \
  || fail "rd-exec.exe did not go through the console: $(cat "$work/beside.err")"
grep -q "beside the console" "$work/beside.out" || fail "rd-exec.exe beside the console printed: $(cat "$work/beside.out")"
echo "  rd-exec.exe went through the console's port $RD_WINE_PORT (named pipe)"

typed "exit"; key Return
# The title loses the box's name (" - 127.0.4.1") once the login panel is back.
timeout 15 bash -c 'until [[ "$(xdotool getwindowname "$0")" != *" - "* ]]; do sleep 0.2; done' "$win" \
  || fail "\"exit\" did not return to the login panel (title: $(xdotool getwindowname "$win"))"
shot 05-exit "after exit: the login panel again"
key ctrl+w
for _ in $(seq 1 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "Ctrl+W on the last tab did not quit the console"
wait "$app" || fail "the console exited with status $?"
SESSION
pass "remote-debugger.exe signed in, connected, ran commands; rd-exec.exe went through its port"
