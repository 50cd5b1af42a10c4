#!/usr/bin/env bash
# rd-exec.exe under wine beside the Linux rd-exec, in the same run: one fleet of 20 boxes (ten on
# the direct route, ten behind the relay) of the Linux rd-sandbox on free ports, each box running
# the same commands, the fleet three times for each program. Prints the wall time of each run and
# the median, and each program's CPU time (wine's own processes included for rd-exec.exe).
#   scripts/windows/bench-fleet.sh [rounds]
# Builds the Linux sandbox profile's rd-exec and rd-sandbox (build/sandbox, as scripts/run.sh
# does); needs the sandbox profile's Windows package (scripts/windows/test.sh or
# scripts/windows/build.sh sandbox). Each program has an rd-sandbox of its own with the same
# boxes: each trusts the certificates of its own tree.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
rounds="${1:-3}"
# RD_LINUX_TREE names another sandbox-profile tree that has both built.
linux="${RD_LINUX_TREE:-$here/build/sandbox}"
if [ -z "${RD_LINUX_TREE:-}" ]; then
  cmake -S "$here" -B "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRD_PROFILE=sandbox >/dev/null
  cmake --build "$linux" --parallel "$(nproc)" --target rd-exec rd-sandbox >/dev/null
fi
linux_exec="$linux/cli/rd-exec"
name="$(sed -n 's/^RD_WINDOWS_PACKAGE_NAME:INTERNAL=//p' "$here/build/windows/sandbox/CMakeCache.txt")"
folder="$(sed -n 's/^RD_WINDOWS_PACKAGE_DIR:PATH=//p' "$here/build/windows/sandbox/CMakeCache.txt")/$name"
RD_SANDBOX="$linux/sim/rd-sandbox"
RD_PKI="$here/build/windows/sandbox/sandbox-pki"
export WINEPREFIX="${RD_WINE_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/remote-debugger/wine}"
source "$here/tests/windows/wine-common.sh"
for f in "$linux_exec" "$RD_SANDBOX" "$folder/rd-exec.exe"; do [ -e "$f" ] || fail "$f missing"; done
bash "$here/scripts/windows/wine-prefix.sh" "$WINEPREFIX" >/dev/null

{
  echo '{ "accounts": [ { "user": "demo", "passwordHash": "pbkdf2-sha256$100000$fRyaDls/RqLI4dS3nyA6YQ==$cWIx7vWh9WARuWAoEuAyYq7DP0Rbf5cCm/djqk8YVAY=" } ],'
  echo '  "boxes": ['
  for i in $(seq 1 10); do echo "    { \"name\": \"bench-direct-$i\", \"number\": \"$((360000000 + i))\", \"address\": \"127.0.5.$i\" },"; done
  for i in $(seq 1 9); do echo "    { \"name\": \"bench-relay-$i\", \"number\": \"$((370000000 + i))\" },"; done
  echo '    { "name": "bench-relay-10", "number": "370000010" } ] }'
} >"$work/sandbox.json"
{ for i in $(seq 1 10); do echo "127.0.5.$i"; done; for i in $(seq 1 10); do echo "$((370000000 + i))"; done; } >"$work/fleet.txt"
start_sandbox "$work/sandbox.json"
wine_ports="$ports"
# The second sandbox, for the Linux rd-exec, with its tree's certificates.
"$RD_SANDBOX" --any-ports --config "$work/sandbox.json" --pki "$linux/sandbox-pki" >"$work/linux-sandbox.out" 2>/dev/null &
linux_sandbox=$!
trap 'kill "$linux_sandbox" 2>/dev/null; cleanup' EXIT
for _ in $(seq 200); do grep -q '^ready ' "$work/linux-sandbox.out" && break; sleep 0.1; done
linux_ports="$(grep -m1 '^ready ' "$work/linux-sandbox.out")" || fail "the second rd-sandbox is not ready"

# One run: prints "<wall seconds> <cpu seconds>".
timed() {
  local start end cpu_before cpu_after
  cpu_before="$(awk '{print $16 + $17}' /proc/$$/stat)"
  start="$(date +%s.%N)"
  "$@" >/dev/null 2>"$work/err" || fail "$*: $(tail -3 "$work/err")"
  end="$(date +%s.%N)"
  cpu_after="$(awk '{print $16 + $17}' /proc/$$/stat)"
  echo "$start $end $cpu_before $cpu_after" | awk -v hz="$(getconf CLK_TCK)" '{printf "%.2f %.2f\n", $2 - $1, ($4 - $3) / hz}'
}
commands=("uname -a" "cd <config>" "ls -l" "cat config.ini")
linux_run() { printf '%s\n' "$password" | "$linux_exec" --user demo --console-port 0 --ports "$linux_ports" \
  --password-stdin --targets "$work/fleet.txt" --out "$work/linux-logs" --parallel 20 -- "${commands[@]}"; }
wine_run() { (cd "$work" && printf '%s\n' "$password" | wine "$folder/rd-exec.exe" --user demo --console-port 0 --ports "$wine_ports" \
  --password-stdin --targets fleet.txt --out wine-logs --parallel 20 -- "${commands[@]}"); }
wineserver -p 60 2>/dev/null || true # one wine server for all the runs, as on a Windows machine that is already up

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
echo "20 boxes (10 direct, 10 relay), ${#commands[@]} commands each, --parallel 20, $rounds runs each:"
for program in linux_run wine_run; do
  : >"$work/$program.times"
  for _ in $(seq 1 "$rounds"); do timed "$program" >>"$work/$program.times"; done
  printf '  %-28s wall %s s (median; runs: %s), CPU %s s (median)\n' \
    "$([ "$program" = linux_run ] && echo "rd-exec (Linux)" || echo "rd-exec.exe (wine 8)")" \
    "$(cut -d' ' -f1 "$work/$program.times" | median)" "$(cut -d' ' -f1 "$work/$program.times" | tr '\n' ' ' | sed 's/ $//')" \
    "$(cut -d' ' -f2 "$work/$program.times" | median)"
done
