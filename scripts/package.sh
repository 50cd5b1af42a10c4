#!/usr/bin/env bash
# Builds the Debian packages on Debian 12: installs what is missing, builds the production
# profile in Release with Debian's hardening flags into build/package-tree, and writes
# build/package/remote-debugger_<version>_<arch>.deb (the console) and
# build/package/rd-exec_<version>_<arch>.deb (the command-line client, which the console depends
# on and a headless host installs alone) (docs/packaging.md).
#   scripts/package.sh [cmake arguments...]
# The real endpoints go in as cmake arguments; without them the package keeps the reserved
# .example defaults of cmake/Endpoints.cmake, which reach nothing. For instance:
#   bash scripts/package.sh -DRD_ORGANIZATION_DOMAIN=maker.com -DRD_CONSOLE_HOST=console.maker.com \
#     -DRD_CLOUD_SERVER_HOST=cloud.maker.com -DRD_RELAY_HOST=relay.maker.com ...
# Install the console with: apt install ./build/package/remote-debugger_*.deb ./build/package/rd-exec_*.deb
# rd-exec alone with:       apt install ./build/package/rd-exec_*.deb
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
tree="$here/build/package-tree"
out="$here/build/package"

bash "$here/scripts/install-deps.sh"

# The flags Debian builds its own packages with (stack protector, _FORTIFY_SOURCE, relro and
# bindnow; build paths mapped out of the debug information). CMake takes no CPPFLAGS: they go
# in with the compiler flags.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
# Release: the endpoint values above win over any given earlier; the profile is always production.
cmake -S "$here" -B "$tree" -DCMAKE_BUILD_TYPE=Release "$@" -DRD_PROFILE=production \
  -DRD_BUILD_TESTS=OFF -DRD_BUILD_SANDBOX=OFF -DRD_BUILD_BENCHMARKS=OFF -DRD_BUILD_FUZZERS=OFF \
  -DCMAKE_C_FLAGS="$CPPFLAGS $CFLAGS" -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build "$tree" --parallel "$(nproc)"

rm -rf "$out"
cpack --config "$tree/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
rm -rf "$out/_CPack_Packages"
console="$(ls "$out"/remote-debugger_*.deb)"
execDeb="$(ls "$out"/rd-exec_*.deb)"
for deb in "$console" "$execDeb"; do
  echo "Package: $deb ($(stat -c %s "$deb") bytes)"
done
echo "Install the console: apt install $console $execDeb"
echo "Install rd-exec alone: apt install $execDeb"
