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
# The fonts a Windows machine has, as the closest fonts of this machine (wine's own Tahoma aside):
# without them Qt's fixed-pitch and interface fonts fall back to whatever comes first.
reg="$(mktemp --suffix=.reg)"
{
  printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  for pair in "Segoe UI=DejaVu Sans" "Arial=DejaVu Sans" "Courier New=DejaVu Sans Mono" "Consolas=DejaVu Sans Mono" \
              "Times New Roman=DejaVu Serif" "Microsoft YaHei=Noto Sans CJK SC" "SimSun=Noto Sans CJK SC" \
              "NSimSun=Noto Sans Mono CJK SC"; do
    printf '"%s"="%s"\r\n' "${pair%%=*}" "${pair#*=}"
  done
} >"$reg"
wine reg import "$(winepath -w "$reg")" >/dev/null 2>&1
rm -f "$reg"
wine cmd /c exit 0 >/dev/null 2>&1
echo "wine prefix ready: $WINEPREFIX"
