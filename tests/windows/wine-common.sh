# Shared by the tests that run the Windows build under wine against the Linux rd-sandbox.
# Sourced with: RD_SANDBOX (the Linux rd-sandbox), RD_PKI (the Windows tree's certificates:
# its programs trust that CA), WINEPREFIX set.
export WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
export LANGUAGE=en_US:en LC_ALL=C.UTF-8
password=demo123

work="$(mktemp -d "${TMPDIR:-/tmp}/rd-wine.XXXXXX")"
sandbox_pid=""
cleanup() {
  [ -n "$sandbox_pid" ] && kill "$sandbox_pid" 2>/dev/null && wait "$sandbox_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -f "$work/sandbox.log" ]; then echo "--- the sandbox's last lines:" >&2; tail -n 15 "$work/sandbox.log" >&2; fi
  exit 1
}
pass() { echo "PASS: $*"; }

# start_sandbox CONFIG: rd-sandbox on free ports; sets $ports to its ready line.
start_sandbox() {
  "$RD_SANDBOX" --any-ports --config "$1" --pki "$RD_PKI" >"$work/sandbox.out" 2>"$work/sandbox.log" &
  sandbox_pid=$!
  local i
  for i in $(seq 200); do
    ports="$(grep -m1 '^ready ' "$work/sandbox.out" || true)"
    [ -n "$ports" ] && return 0
    kill -0 "$sandbox_pid" 2>/dev/null || fail "rd-sandbox stopped before it was ready"
    sleep 0.1
  done
  fail "rd-sandbox not ready within 20 s"
}

# A free UDP port on loopback, for a console that must be told its port.
free_udp_port() {
  python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
