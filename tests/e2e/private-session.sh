#!/usr/bin/env bash
# Runs one end-to-end test program in a session of its own: a fresh home (settings), runtime
# folder, D-Bus session bus and unlocked Secret Service keyring, so that a run never reads or
# writes the user's own settings or remembered password.
#   private-session.sh <program> [arguments...]
set -euo pipefail
home="$(mktemp -d "${TMPDIR:-/tmp}/rd-e2e-home.XXXXXX")"
cleanup() { rm -rf "$home"; }
trap cleanup EXIT
export HOME="$home"
export XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
export XDG_RUNTIME_DIR="$home/runtime"
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY

status=0
if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
  export RD_E2E_PRIVATE_STORE=1
  dbus-run-session -- bash -c '
    echo -n "rd-e2e" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
    "$@"' bash "$@" || status=$?
else
  # No private store can be made: the program runs with no session bus at all.
  DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-bus" "$@" || status=$?
fi
exit "$status"
