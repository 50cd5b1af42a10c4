#!/usr/bin/env bash
# rd-exec.exe under wine against the Linux rd-sandbox on free ports: a box on the direct route,
# one behind the relay, a fleet of ten with --gather, and a push and a pull byte for byte.
#   exec-under-wine.sh RD_SANDBOX PKI_DIR WINDOWS_FOLDER WINEPREFIX
set -euo pipefail
RD_SANDBOX="$1"; RD_PKI="$2"; folder="$3"; export WINEPREFIX="$4"
source "$(dirname "$0")/wine-common.sh"
exe="$folder/rd-exec.exe"
[ -f "$exe" ] || fail "$exe missing (scripts/windows/build.sh sandbox)"

# The demo account, five boxes on the direct route and five behind the relay.
{
  echo '{ "accounts": [ { "user": "demo", "passwordHash": "pbkdf2-sha256$100000$fRyaDls/RqLI4dS3nyA6YQ==$cWIx7vWh9WARuWAoEuAyYq7DP0Rbf5cCm/djqk8YVAY=" } ],'
  echo '  "boxes": ['
  for i in 1 2 3 4 5; do echo "    { \"name\": \"direct-$i\", \"number\": \"33000000$i\", \"address\": \"127.0.3.$i\" },"; done
  for i in 1 2 3 4; do echo "    { \"name\": \"relay-$i\", \"number\": \"34000000$i\" },"; done
  echo '    { "name": "relay-5", "number": "340000005" } ] }'
} >"$work/sandbox.json"
start_sandbox "$work/sandbox.json"

# rd-exec.exe with the password on standard input, in the work folder (Z:\... under wine).
rd_exec() {
  (cd "$work" && printf '%s\n' "$password" | wine "$exe" --user demo --console-port 0 --ports "$ports" --password-stdin "$@")
}

for target in 127.0.3.1 340000001; do
  out="$(rd_exec --target "$target" --echo -- "echo wine  says   hello" "pwd" 2>"$work/err")" \
    || fail "rd-exec.exe on $target: exit $?: $(cat "$work/err")"
  expected=$'# echo wine  says   hello\nwine says hello\n# pwd\n/system/bin/marvoKtv'
  [ "$out" = "$expected" ] || fail "rd-exec.exe on $target printed:"$'\n'"$out"$'\n'"expected:"$'\n'"$expected"
  pass "$target answers through rd-exec.exe"
done

printf '%s\n' 127.0.3.1 127.0.3.2 127.0.3.3 127.0.3.4 127.0.3.5 340000001 340000002 340000003 340000004 340000005 \
  >"$work/fleet.txt"
out="$(rd_exec --targets fleet.txt --out fleet-logs --gather -- "echo from the fleet" 2>"$work/err")" \
  || fail "the fleet: exit $?: $(cat "$work/err")"
grep -q "10 boxes: 10 ok" "$work/err" || fail "the fleet's summary: $(cat "$work/err")"
[ "$(grep -c 'from the fleet' <<<"$out")" -ge 1 ] || fail "the gathered output lacks the answer: $out"
[ "$(find "$work/fleet-logs" -type f | wc -l)" -ge 10 ] || fail "fewer than ten logs in fleet-logs/"
pass "a fleet of ten with --gather"

head -c 307200 /dev/urandom >"$work/payload.bin"
local_md5="$(md5sum <"$work/payload.bin" | cut -d' ' -f1)"
out="$(rd_exec --target 127.0.3.2 --push payload.bin --to /data/local/tmp/ -- "md5sum /data/local/tmp/payload.bin" 2>"$work/err")" \
  || fail "the push: exit $?: $(cat "$work/err")"
[ "$out" = "$local_md5  /data/local/tmp/payload.bin" ] || fail "the box's MD5 after the push: $out (here $local_md5)"
rd_exec --target 127.0.3.2 --pull /data/local/tmp/payload.bin --to pulled.bin 2>"$work/err" >/dev/null \
  || fail "the pull: exit $?: $(cat "$work/err")"
cmp "$work/payload.bin" "$work/pulled.bin" || fail "the pulled file differs from the pushed one"
pass "a 300 KiB push and pull, byte for byte"
