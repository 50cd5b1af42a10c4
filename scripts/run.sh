#!/usr/bin/env bash
# Runs the console against the local sandbox: installs what is missing, builds the sandbox
# profile, starts rd-sandbox (cloud and boxes on loopback), starts the console, and stops the
# sandbox when the console exits. Sign in as demo / demo123 and connect to one of the targets
# printed below (docs/sandbox.md describes the boxes).
# Without a display, a scripted session runs under Xvfb and saves screenshots instead.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build/sandbox"

bash "$here/scripts/install-deps.sh"
# Only what this runs: the console, the sandbox, and rd-exec for the scripted session. The test
# suite (scripts/test.sh) builds the rest of the same tree when it runs.
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRD_PROFILE=sandbox >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target remote-debugger rd-sandbox rd-exec

# The sandbox and the console use the fixed ports: wait while a screenshot, benchmark or fuzz
# run on this machine holds them. (The test suite uses free ports and runs beside this.)
if command -v flock >/dev/null; then
  exec 9>/tmp/rd-fixed-ports.lock
  flock -n 9 || { echo "Waiting for the run that holds the console's fixed ports to finish..."; flock 9; }
fi
bash "$here/scripts/sandbox.sh" start "$build" 9>&-  # the sandbox does not hold the lock
trap 'bash "$here/scripts/sandbox.sh" stop "$build"' EXIT

cat <<'TEXT'
Sandbox running. Sign in with user "demo", password "demo123", and one of these targets:
  127.0.0.1           the box on the direct route
  300000002           a box behind the relay
  02:4D:56:01:02:03   a box behind the relay, named by its MAC (device number 600066051)
TEXT

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$build/app/remote-debugger"
else
  bash "$here/scripts/headless-session.sh" "$build"
fi
