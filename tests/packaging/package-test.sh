#!/usr/bin/env bash
# The Debian package of a production build, as a user gets it: cpack writes the .deb into a
# temporary folder, dpkg-deb unpacks it there, and the unpacked console starts offscreen from
# that folder, far from the build tree. Also checks what the package holds, its dependencies
# against the documents' imports, and runs the desktop, AppStream and Debian validators.
#   package-test.sh <build-dir> <source-dir>
set -euo pipefail
build="$1"
src="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/rd-package-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
step() { echo "== $*"; }

step "cpack"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "FAIL: expected one .deb, got: ${debs[*]}" >&2; exit 1; }
deb="${debs[0]}"
version="$(dpkg-deb -f "$deb" Version)"
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes, Installed-Size $(dpkg-deb -f "$deb" Installed-Size) KiB"
root="$work/root"
dpkg-deb -x "$deb" "$root"

step "contents"
desktops=("$root"/usr/share/applications/*.desktop)
[ ${#desktops[@]} -eq 1 ] && [ -f "${desktops[0]}" ] || fail "expected one desktop entry: ${desktops[*]}"
appId="$(basename "${desktops[0]}" .desktop)"
expected=(
  usr/bin/remote-debugger
  usr/share/man/man1/remote-debugger.1.gz
  "usr/share/metainfo/$appId.metainfo.xml"
  usr/share/icons/hicolor/scalable/apps/remote-debugger.svg
  usr/share/doc/remote-debugger/copyright
  usr/share/doc/remote-debugger/changelog.gz
)
for size in 16 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/remote-debugger.png")
done
for file in "${expected[@]}"; do
  [ -f "$root/$file" ] || fail "missing $file"
done
grep -qx "Icon=remote-debugger" "${desktops[0]}" || fail "the desktop entry does not name the icon remote-debugger"
grep -q "<launchable type=\"desktop-id\">$appId.desktop</launchable>" "$root/usr/share/metainfo/$appId.metainfo.xml" \
  || fail "the metainfo does not launch $appId.desktop"
# The test double, the tests, keys and certificates stay out; so does the build tree.
unwanted="$(cd "$root" && find . -name 'rd-sandbox*' -o -name 'tst_*' -o -name '*.pem' -o -name '*.key' -o -name '*.crt')"
[ -z "$unwanted" ] || fail "files that do not belong in the package: $unwanted"
if grep -rlF -- "$build" "$root" >/dev/null; then
  fail "files that name the build tree: $(grep -rlF -- "$build" "$root" | tr '\n' ' ')"
fi
if grep -rlE -- "PRIVATE KEY" "$root" >/dev/null; then fail "a private key in the package"; fi

step "dependencies"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
# Every module a document imports needs its package (packaging/qml-modules.txt); the library
# scan cannot see them.
while read -r module major; do
  line="$(grep -E "^${module//./\\.}[[:space:]]+${major}[[:space:]]" "$src/packaging/qml-modules.txt" || true)"
  [ -n "$line" ] || { fail "qml/ imports $module $major: no package for it in packaging/qml-modules.txt"; continue; }
  package="$(awk '{print $3}' <<<"$line")"
  grep -qE "(^|, )$package(,|$| )" <<<"$depends" || fail "Depends lacks $package (for $module $major)"
done < <(sed -nE 's/^[[:space:]]*import[[:space:]]+([A-Za-z][A-Za-z0-9_.]*)[[:space:]]+([0-9]+)\..*/\1 \2/p' "$src"/qml/*.qml \
         | grep -v '^com\.lumaro\.' | sort -u)
while read -r _ _ package; do
  grep -qE "(^|, )$package(,|$| )" <<<"$depends" || fail "Depends lacks $package of packaging/qml-modules.txt"
done < <(grep -vE '^(#|[[:space:]]*$)' "$src/packaging/qml-modules.txt")
grep -q "libqt5quick5" <<<"$depends" || fail "no library dependencies: dpkg-shlibdeps did not run"

step "validators"
# In English, whatever locale the test pins for the console.
export LANGUAGE=en
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "${desktops[0]}" || fail "desktop-file-validate"
else echo "desktop-file-validate not installed: skipped"; fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/$appId.metainfo.xml" || fail "appstreamcli validate"
else echo "appstreamcli not installed: skipped"; fi
if command -v lintian >/dev/null; then
  # Errors fail; what else it reports is listed, and accepted in docs/packaging.md.
  lintian --allow-root --fail-on error --display-level ">=info" "$deb" || fail "lintian reports errors"
else echo "lintian not installed: skipped"; fi

step "the unpacked console"
# A home of its own and a working folder without config/cloudServers.conf; the resources it
# needs are compiled in. It quits after its first frame.
mkdir -p "$work/home/runtime" "$work/cwd"
chmod 0700 "$work/home/runtime"
status=0
(cd "$work/cwd" && LANGUAGE=zh_CN:zh HOME="$work/home" XDG_RUNTIME_DIR="$work/home/runtime" XDG_CONFIG_HOME="$work/home/.config" \
   QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software RD_FIRST_FRAME_REPORT=quit \
   timeout 60 "$root/usr/bin/remote-debugger" >"$work/console.out" 2>"$work/console.err") || status=$?
[ "$status" -eq 0 ] || fail "the console exited with status $status"
grep -q '^first-frame ' "$work/console.out" || fail "the console drew no frame"
grep -qF "Remote Debugger $version ($appId)" "$work/console.err" || fail "no version line 'Remote Debugger $version' at start"
if grep -E 'qrc:|QML|is not installed|module .* not' "$work/console.err"; then fail "the documents reported errors"; fi
if [ "$failures" -ne 0 ] || [ "$status" -ne 0 ]; then
  echo "-- console standard error:"; cat "$work/console.err"
fi

if [ -x "$root/usr/bin/rd-exec" ]; then
  step "rd-exec"
  [ -f "$root/usr/share/man/man1/rd-exec.1.gz" ] || fail "missing usr/share/man/man1/rd-exec.1.gz"
  completion="$root/usr/share/bash-completion/completions/rd-exec"
  [ -f "$completion" ] || fail "missing usr/share/bash-completion/completions/rd-exec"
  bash -c 'source "$1" && complete -p rd-exec' bash "$completion" >/dev/null || fail "the bash completion does not load"
  "$root/usr/bin/rd-exec" --help >"$work/rd-exec.help" || fail "rd-exec --help exited with $?"
  [ -s "$work/rd-exec.help" ] || fail "rd-exec --help printed nothing"
  "$root/usr/bin/rd-exec" --version | grep -qF "$version" || fail "rd-exec --version does not say $version"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package $(basename "$deb") passed"
