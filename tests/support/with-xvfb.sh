#!/usr/bin/env bash
# Runs one command on an X display of its own and exits with the command's status.
#   with-xvfb.sh <command> [arguments...]
# Xvfb chooses a free display number itself and reports it (-displayfd), so runs started side
# by side never share a display; `xvfb-run -a` picks the number before starting the server and
# can give the same one to two runs. Xvfb is stopped when the command ends, or when this
# script is stopped.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: with-xvfb.sh <command> [arguments...]" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "with-xvfb.sh: Xvfb is not installed (package xvfb)" >&2; exit 2; }

dir="$(mktemp -d "${TMPDIR:-/tmp}/rd-xvfb.XXXXXX")"
xvfb=""
finish() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# Xvfb writes the display number to the pipe once it accepts clients.
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
display=""
read -r -t 20 display <"$dir/display" || true
if ! [[ "$display" =~ ^[0-9]+$ ]]; then
  echo "with-xvfb.sh: Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi

# On a display the GL and X libraries keep allocations of their own until exit: a program built
# with AddressSanitizer does not check for leaks here (the last setting in ASAN_OPTIONS wins).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
status=0
DISPLAY=":$display" "$@" || status=$?
exit "$status"
