#!/usr/bin/env bash
# Prepares the wine prefix the Windows tests run in (made once, ~13 s and 700 MB; later runs
# find it):
#   scripts/windows/wine-prefix.sh PREFIX
set -euo pipefail
export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
mkdir -p "$(dirname "$WINEPREFIX")"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1
fi
wine cmd /c exit 0 >/dev/null 2>&1
echo "wine prefix ready: $WINEPREFIX"
