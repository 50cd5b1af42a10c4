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

# Without a store of its own the tests that check the remembered password could not prove
# anything: a run that cannot make one fails (scripts/install-deps.sh installs both).
for tool in dbus-run-session gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || { echo "private-session.sh: $tool is missing" >&2; exit 1; }
done
export RD_E2E_PRIVATE_STORE=1 RD_CREDENTIAL_STORE=required
status=0
dbus-run-session -- bash -c '
  if ! echo -n "rd-e2e" | gnome-keyring-daemon --unlock --components=secrets >/dev/null; then
    echo "private-session.sh: the keyring did not start" >&2
    exit 1
  fi
  "$@"' bash "$@" || status=$?
exit "$status"
