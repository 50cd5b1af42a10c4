#!/usr/bin/env bash
# The installer under wine: a silent per-user install (/S), the files, the Start menu entry and
# the uninstall entry it leaves; the installed console starts; the silent uninstaller removes
# the program and leaves the user's settings and history.
#   installer-under-wine.sh SETUP_EXE WINEPREFIX
set -euo pipefail
setup="$1"; export WINEPREFIX="$2"
export WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d" LC_ALL=C.UTF-8 LANGUAGE=en_US:en
fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "PASS: $*"; }
[ -f "$setup" ] || fail "$setup missing (scripts/windows/build.sh sandbox)"
trap 'wineserver -k 2>/dev/null || true' EXIT

unix_path() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
local_appdata="$(unix_path "$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")"
appdata="$(unix_path "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")"
[ -d "$local_appdata" ] && [ -d "$appdata" ] || fail "no user folders in the wine prefix ($local_appdata, $appdata)"
install="$local_appdata/Programs/Remote Debugger"
menu="$appdata/Microsoft/Windows/Start Menu/Programs"

# What a failed run before this one may have left.
if [ -f "$install/uninstall.exe" ]; then
  wine "$install/uninstall.exe" /S >/dev/null 2>&1 || true
  for _ in $(seq 1 300); do [ -e "$install/remote-debugger.exe" ] || break; sleep 0.1; done
fi

# A user's data from an earlier use, which the uninstaller must leave.
mkdir -p "$appdata/Velmora Co., Ltd"
echo "ls -l" >"$appdata/Velmora Co., Ltd/Remote Debugger.history"

user_path() { { wine reg query 'HKCU\Environment' /v Path 2>/dev/null || true; } | tr -d '\r' | sed -n 's/^ *Path *REG_[A-Z_]* *//p'; }
# The prefix is the tests' own: a user PATH of one folder, which the install appends to and
# the uninstall must give back as it was.
before_path='C:\rd-test-before'
wine reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$before_path" /f >/dev/null 2>&1

# Silent, with the option that puts rd-exec on the user's PATH.
wine "$setup" /S /ADDTOPATH || fail "the installer exited with $?"
for f in remote-debugger.exe rd-exec.exe uninstall.exe qt.conf Qt5Core.dll plugins/platforms/qwindows.dll \
         qml/QtQuick.2/qtquick2plugin.dll translations/qtbase_zh_CN.qm; do
  [ -f "$install/$f" ] || fail "not installed: $install/$f"
done
[ -f "$menu/Remote Debugger.lnk" ] || fail "no Start menu entry in $menu: $(ls "$menu" 2>&1)"
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\RemoteDebugger' /v DisplayVersion >/dev/null 2>&1 \
  || fail "no uninstall entry in the registry"
# A new process finds rd-exec.exe through the PATH. (Through start: wine's cmd cannot run a
# program whose name has a hyphen by its bare name, where Windows' cmd can.)
version="$(wine start /b /wait rd-exec.exe --version 2>/dev/null | tr -d '\r')"
[[ "$version" == rd-exec* ]] || fail "rd-exec is not on the PATH of a new command prompt: '$version' (PATH: $(user_path))"
pass "silent install: program, Start menu entry, uninstall entry, rd-exec on the PATH ($version)"

# The installed console starts (its window appears) on a display of its own. The wine server
# and desktop of the steps above have no display: they must be gone first.
wineserver -k 2>/dev/null || true
wineserver -w
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  cd "$0" && wine ./remote-debugger.exe >/dev/null 2>&1 & app=$!
  timeout 60 xdotool search --sync --onlyvisible --name "^Velmora" >/dev/null; found=$?
  kill "$app" 2>/dev/null; wineserver -k 2>/dev/null
  exit "$found"' "$install" || fail "the installed console showed no window"
pass "the installed console starts"

wine "$install/uninstall.exe" /S || fail "the uninstaller exited with $?"
# The uninstaller runs on from a copy of itself: wait for it to finish.
for _ in $(seq 1 300); do [ -e "$install/remote-debugger.exe" ] || break; sleep 0.1; done
wineserver -w
[ ! -e "$install/remote-debugger.exe" ] || fail "the uninstaller left $install/remote-debugger.exe"
[ ! -e "$menu/Remote Debugger.lnk" ] || fail "the uninstaller left the Start menu entry"
! wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\RemoteDebugger' >/dev/null 2>&1 \
  || fail "the uninstaller left its registry entry"
[ -f "$appdata/Velmora Co., Ltd/Remote Debugger.history" ] || fail "the uninstaller removed the user's history"
[ "$(user_path)" = "$before_path" ] || fail "the uninstaller left the PATH as '$(user_path)' (before: '$before_path')"
pass "silent uninstall: the program, its Start menu entry and PATH entry gone, the user's history kept"
