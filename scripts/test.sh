#!/usr/bin/env bash
# The whole test suite on a fresh Debian 12 machine: installs what is missing, builds the
# production profile and the sandbox profile (under the sanitizers), and runs CTest headless
# with a private Secret Service.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"

# Two trees. The production profile, built with GCC: the product, the sandbox peers (what
# scripts/run.sh builds), the unit tests and the Debian package of that tree, unpacked and
# started. The sandbox profile, built with clang, AddressSanitizer and UndefinedBehaviorSanitizer:
# every test (unit, end-to-end against rd-sandbox, on a display, stress) and the fuzz targets.
# Benchmarks are built by scripts/bench.sh. (A third tree, the sandbox profile with GCC and no
# sanitizers, ran the same tests as the sanitizer tree: its build and its run were a sixth of
# the suite's time.)
# ccache keeps repeated runs short; in depend mode a miss costs no extra run of the preprocessor,
# so a fresh clone, where every compile is a miss, pays next to nothing for it.
export CCACHE_DIR="${CCACHE_DIR:-$here/build/ccache}" CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
# Line tables are all the debug information a test run needs (for the sanitizers' stack traces):
# full debug information makes every compile slower and every link larger. The product libraries
# compile in batches (RD_UNITY_BUILD), which takes a third off a whole build.
cache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DRD_UNITY_BUILD=ON)

# The sanitizer tree. Its fuzz targets are CTest tests labelled "fuzz": each replays its corpus
# and mutates for a few seconds. libFuzzer's coverage instrumentation stays in the fuzz targets'
# own sources: the long campaigns have a tree of their own (scripts/fuzz.sh), instrumented
# throughout. The product code compiles at -O1 here, as the sanitizers' own guidance has it: a
# third less compile time than -O2, and the tests wait anyway.
# It builds in the background, at a lower priority, while the production tree builds and runs
# its tests: those mostly wait (for sockets, timers, child processes and displays) and take the
# cores first when they need them; every test passes with both cores kept busy
# (scripts/test-under-load.sh).
sanitizer_build_log="$here/build/asan-build.log"
mkdir -p "$here/build"
CC=clang CXX=clang++ nice -n 10 bash "$here/scripts/build.sh" sandbox "$here/build/asan" \
  -DRD_SANITIZE=ON -DRD_BUILD_FUZZERS=ON -DRD_FUZZ_COVERAGE=OFF "${cache[@]}" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" >"$sanitizer_build_log" 2>&1 &
sanitizer_build=$!

bash "$here/scripts/build.sh" production "$here/build/production" -DRD_BUILD_STRESS_TESTS=OFF "${cache[@]}" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"

# The Windows toolchain's cache and the wine prefix of the Windows tests stay in the user's own
# cache (they are large and slow to make); everything else gets a fresh home below.
export RD_WINDOWS_CACHE="${RD_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/remote-debugger/windows}"
export RD_WINE_PREFIX="${RD_WINE_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/remote-debugger/wine}"

# A fresh home, keyring and runtime folder for every run: tests never see the user's own settings.
export HOME="$(mktemp -d)"
export XDG_RUNTIME_DIR="$HOME/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
# The interface speaks the locale's language: the tests expect Chinese wherever they run
# (tst_translations_en sets its own English locale).
export LANGUAGE=zh_CN:zh LC_ALL=C.UTF-8
# Every run below has a Secret Service: a test that finds none fails instead of skipping.
export RD_CREDENTIAL_STORE=required

# Three tests per core: the suite mostly waits (for sockets, timers, child processes and
# displays), about a fifth of two cores busy with one test per core. Every test passes with both
# cores kept busy by other processes (scripts/test-under-load.sh).
jobs=$(( $(nproc) * 3 ))

# Every tree runs even when one before it failed, so one run shows every fault; the script fails
# at the end if any did.
failed=()
run_suite() {
  local build="$1"; shift
  rm -rf "$build/test-results" && mkdir -p "$build/test-results"
  if ! dbus-run-session -- bash -c '
    set -e
    if ! echo -n "ci-keyring-pw" | gnome-keyring-daemon --unlock --components=secrets >/dev/null; then
      echo "test.sh: the keyring did not start" >&2
      exit 1
    fi
    ctest --test-dir "$0" --output-on-failure --timeout 300 --parallel "$1" "${@:2}"' "$build" "$jobs" "$@"; then
    failed+=("tests in $build ($*)")
  fi
  bash "$here/scripts/check-skips.sh" "$build" || failed+=("unlisted skips in $build ($*)")
}

echo "== production profile: unit tests and the Debian package of this tree"
run_suite "$here/build/production" -L "unit|package"

echo "== sandbox profile under the sanitizers (ASan, UBSan, LeakSanitizer): the whole suite and the fuzz targets"
sanitizer_built=0
wait "$sanitizer_build" && sanitizer_built=1
cat "$sanitizer_build_log"
if [ "$sanitizer_built" = 1 ]; then
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
  # Two tests per core here: a sanitized test and its sanitized rd-sandbox take several times the
  # CPU of the plain ones, and the tests that stream hold one lock in turn, which sets the pass's
  # length anyway; six at once made sign-ins wait past the console's 5 s limit.
  jobs=$(( $(nproc) * 2 ))
  # One run, so that the tests on a display fill the time beside the streaming tests' lock
  # (tests/support/with-xvfb.sh turns the leak check off there).
  ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1" run_suite "$here/build/asan"
else
  failed+=("the sanitizer build (its output is above)")
fi

# The Windows build, cross-built and tried under wine (scripts/windows/test.sh), where this
# machine has the Windows toolchain in its cache or an archive of it lies in ../shared/toolchains/.
# Building the toolchain itself takes hours and never happens here.
echo "== Windows: the cross build, its unit tests, rd-exec.exe, the console and the installer under wine"
bash "$here/scripts/windows/toolchain.sh" --unpack-shared >/dev/null 2>&1 || true
if bash "$here/scripts/windows/toolchain.sh" --check; then
  bash "$here/scripts/windows/test.sh" "$here/build/production/sim/rd-sandbox" || failed+=("the Windows build under wine")
else
  echo "SKIP (listed in tests/allowed-skips.txt): the Windows toolchain is not cached on this machine;" \
       "scripts/windows/toolchain.sh builds it (about 2.5 CPU-hours, docs/windows.md)"
fi

if [ "${#failed[@]}" -gt 0 ]; then
  echo "== failed:" >&2
  printf '   %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "== every tree passed"
