#!/usr/bin/env bash
# Saves the console on three laptop and desktop screens into docs/screenshots/: the whole screen,
# the window where start-up put it (no window manager). The screens are rows of the screen table
# (tests/screens/CMakeLists.txt); each runs on an Xvfb of its own, with a box on loopback inside
# the test, so neither rd-sandbox nor the console's fixed ports are needed.
#   scripts/screens-screenshots.sh [build-dir]      build-dir: a configured build (default build/sandbox)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/sandbox}"
out="$here/docs/screenshots"

[ -x "$build/tests/screens/tst_screen_fit" ] || { echo "screens-screenshots.sh: tst_screen_fit not built (scripts/build.sh)" >&2; exit 1; }
mkdir -p "$out"
shots="$(mktemp -d)"
trap 'rm -rf "$shots"' EXIT
export HOME="$shots/home" XDG_RUNTIME_DIR="$shots/runtime"
mkdir -p "$HOME" && mkdir -m 0700 "$XDG_RUNTIME_DIR"

# row in the table, face, file in docs/screenshots
pictures=(
  "1366x768_14in_100   login    screen-1366x768-14in-100.png"
  "1920x1080_14in_150  session  screen-1920x1080-14in-150.png"
  "3840x2160_27in_200  session  screen-3840x2160-27in-200.png"
)
rows="$(printf '%s\n' "${pictures[@]}" | awk '{print $1}' | paste -sd '|')"
RD_SCREENSHOT_DIR="$shots" dbus-run-session -- bash -c '
  echo -n "screens" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  ctest --test-dir "$0" -R "^tst_screen_fit_($1)\$" --output-on-failure' "$build" "$rows" \
  2> >(grep -v '^dbus-daemon' >&2)
for picture in "${pictures[@]}"; do
  read -r row face file <<<"$picture"
  cp "$shots/screen-$row-$face.png" "$out/$file"
  echo "Saved $out/$file"
done
