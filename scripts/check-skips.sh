#!/usr/bin/env bash
# Fails when a test of the last CTest run in <build-dir> skipped a case that tests/allowed-skips.txt
# does not list: a skip must never turn a failure into a green run.
#   check-skips.sh <build-dir>
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"
allowed="$here/tests/allowed-skips.txt"
results="$build/test-results"
[ -d "$results" ] || { echo "check-skips: no test results in $results" >&2; exit 1; }

# "<ctest test> <Class::function>" of every listed skip (comments and blank lines left out).
listed="$(grep -v '^[[:space:]]*\(#\|$\)' "$allowed" | awk '{print $1, $2}')"
status=0
count=0
for log in "$results"/*.txt; do
  [ -e "$log" ] || continue
  test="$(basename "$log" .txt)"
  # QtTest: "SKIP   : TestClass::function(data row) reason"
  while IFS= read -r line; do
    count=$((count + 1))
    case_name="$(sed -E 's/^SKIP   : ([A-Za-z0-9_]+::[A-Za-z0-9_]+).*/\1/' <<<"$line")"
    if ! grep -qxF "$test $case_name" <<<"$listed"; then
      echo "check-skips: $test skipped a case that tests/allowed-skips.txt does not list:" >&2
      echo "    $line" >&2
      status=1
    fi
  done < <(grep -a '^SKIP   : ' "$log" || true)
done
echo "check-skips: $count skipped cases in $build, each listed with its reason"
[ "$status" = 0 ] || echo "check-skips: unlisted skips in $build" >&2
exit "$status"
