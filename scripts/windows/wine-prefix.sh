#!/usr/bin/env bash
# Prepares a wine prefix for the Windows tests (made once, ~13 s and 700 MB; later runs find it):
#   scripts/windows/wine-prefix.sh PREFIX [CA.pem]
# With CA.pem, the user's Root certificate store of the prefix trusts that CA: wine's Schannel
# cannot take a program's own extra CA (scripts/windows/trust-ca.py says why), so the sandbox's
# CA reaches the programs as a company's CA reaches Windows machines, through the system store.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
mkdir -p "$(dirname "$WINEPREFIX")"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1
fi
if [ -n "${2:-}" ]; then
  reg="$(mktemp --suffix=.reg)"
  python3 "$here/scripts/windows/trust-ca.py" "$2" "$reg"
  wine reg import "$(winepath -w "$reg")" >/dev/null 2>&1
  rm -f "$reg"
fi
wine cmd /c exit 0 >/dev/null 2>&1
echo "wine prefix ready: $WINEPREFIX"
