#!/usr/bin/env bash
# Runs a program on a screen of its own: a fresh Xvfb of the given size in pixels and in
# millimetres, with the scale a desktop would set through Xft.dpi ("none": no Xft.dpi, as on an
# X server without desktop settings). No window manager. The display number comes from Xvfb
# itself, so runs side by side never share a display; the server ends with the program.
#   on-screen.sh <pixels WxH> <millimetres WxH> <Xft.dpi|none> <program> [arguments...]
set -euo pipefail
pixels="$1"; mm="$2"; xftdpi="$3"; shift 3

# Xvfb takes whole dots per inch, which misses some sizes by a millimetre (the class boundary
# lies at 344 x 194 mm); xrandr then sets the exact size, which is what Qt reads.
width_px="${pixels%x*}"; width_mm="${mm%x*}"
dpi=$(( (width_px * 254 + width_mm * 5) / (width_mm * 10) ))

displayfile="$(mktemp)"
# -noreset: the server keeps xrdb's resources when the last client (xrdb itself) disconnects.
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${pixels}x24" -dpi "$dpi" 3>"$displayfile" \
  </dev/null >/dev/null 2>&1 &
xvfb=$!
# Ends the server also when this script is killed before its trap can run (a time-out).
( while kill -0 $$ 2>/dev/null; do sleep 1; done; kill "$xvfb" 2>/dev/null ) </dev/null >/dev/null 2>&1 &
watchdog=$!
cleanup() {
  kill "$xvfb" "$watchdog" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -f "$displayfile"
}
trap cleanup EXIT
for _ in $(seq 200); do
  [ -s "$displayfile" ] && break
  kill -0 "$xvfb" 2>/dev/null || { echo "on-screen.sh: Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
[ -s "$displayfile" ] || { echo "on-screen.sh: Xvfb gave no display" >&2; exit 1; }
DISPLAY=":$(head -n 1 "$displayfile")"
export DISPLAY

xrandr --fbmm "$mm"
if [ "$xftdpi" != none ]; then
  echo "Xft.dpi: $xftdpi" | xrdb -nocpp -merge
fi

# The scale comes from the screen alone.
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING \
      QT_SCALE_FACTOR_ROUNDING_POLICY QT_FONT_DPI QT_QUICK_BACKEND
export QT_QPA_PLATFORM=xcb
# The GL and X libraries keep allocations of their own until exit: no leak check on a display.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
"$@"
