#!/usr/bin/env bash
# The Debian packages of a production build, as a user gets them: cpack writes remote-debugger
# and rd-exec into a temporary folder, dpkg-deb unpacks each there, and the unpacked console
# starts offscreen from that folder, far from the build tree; the unpacked rd-exec answers
# --help and --version. Also checks how the install rules split between the two packages, their
# dependencies (the console's against the documents' imports, rd-exec's free of anything
# graphical), and runs the desktop, AppStream and Debian validators on both.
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
version="$(sed -nE 's/^set\(CPACK_PACKAGE_VERSION "([^"]+)"\)$/\1/p' "$build/CPackConfig.cmake")"
arch="$(dpkg --print-architecture)"
# The file names scripts and documents rely on, and no third package.
deb="$work/out/remote-debugger_${version}_${arch}.deb"
execDeb="$work/out/rd-exec_${version}_${arch}.deb"
debs=("$work"/out/*.deb)
if [ ${#debs[@]} -ne 2 ] || [ ! -f "$deb" ] || [ ! -f "$execDeb" ]; then
  echo "FAIL: expected $(basename "$deb") and $(basename "$execDeb"), got: ${debs[*]}" >&2; exit 1
fi
for package in "$deb" "$execDeb"; do
  echo "$(basename "$package"): $(stat -c %s "$package") bytes, Installed-Size $(dpkg-deb -f "$package" Installed-Size) KiB"
done
root="$work/root"
execRoot="$work/exec-root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -x "$execDeb" "$execRoot"
files() { (cd "$1" && find . ! -type d | sed 's|^\./||' | sort); }

step "contents of remote-debugger"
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
# Qt names the X11 window class after the application (platform/AppIdentity.cpp).
grep -qx "StartupWMClass=Remote Debugger" "${desktops[0]}" || fail "the desktop entry lacks StartupWMClass=Remote Debugger"
metainfo="$root/usr/share/metainfo/$appId.metainfo.xml"
grep -q '<url type="homepage">https://' "$metainfo" || fail "the metainfo names no homepage"
grep -q '<screenshot type="default">' "$metainfo" || fail "the metainfo has no default screenshot"
while read -r image; do
  [ -f "$src/docs/screenshots/$image" ] || fail "the metainfo shows screenshots/$image, which docs/screenshots lacks"
done < <(sed -nE 's|.*<image>.*/screenshots/([^<]+)</image>.*|\1|p' "$metainfo")
grep -q "<launchable type=\"desktop-id\">$appId.desktop</launchable>" "$root/usr/share/metainfo/$appId.metainfo.xml" \
  || fail "the metainfo does not launch $appId.desktop"

step "contents of rd-exec"
# Exactly the client, its manual page, completion, metainfo and documents: nothing of the console.
execMetainfos=("$execRoot"/usr/share/metainfo/*.metainfo.xml)
execId="$(basename "${execMetainfos[0]}" .metainfo.xml)"
execExpected="$(printf '%s\n' usr/bin/rd-exec usr/share/man/man1/rd-exec.1.gz \
  usr/share/bash-completion/completions/rd-exec "usr/share/metainfo/$execId.metainfo.xml" \
  usr/share/doc/rd-exec/copyright usr/share/doc/rd-exec/changelog.gz | sort)"
[ "$(files "$execRoot")" = "$execExpected" ] \
  || fail "rd-exec holds other files than expected:$(diff <(echo "$execExpected") <(files "$execRoot") | grep '^[<>]' | tr '\n' ' ')"
grep -q '<component type="console-application">' "${execMetainfos[0]}" || fail "rd-exec's metainfo is not a console-application"
grep -qF "<id>$execId</id>" "${execMetainfos[0]}" || fail "rd-exec's metainfo is not named after its id"
grep -qF "<binary>rd-exec</binary>" "${execMetainfos[0]}" || fail "rd-exec's metainfo does not provide the binary rd-exec"
[ "${appId%.*}" = "${execId%.*}" ] && [ "$appId" != "$execId" ] \
  || fail "the ids $appId and $execId do not share the one reversed domain"

step "the split"
# dpkg refuses to install two packages that hold the same file; and every file the install rules
# install is in one of them (a rule without a component would be in neither).
shared="$(comm -12 <(files "$root") <(files "$execRoot"))"
[ -z "$shared" ] || fail "files in both packages: $(tr '\n' ' ' <<<"$shared")"
cmake --install "$build" --prefix "$work/installed/usr" >"$work/install.log" 2>&1 \
  || { cat "$work/install.log" >&2; fail "cmake --install"; }
missing="$(comm -23 <(files "$work/installed") <(sort <(files "$root") <(files "$execRoot")))"
[ -z "$missing" ] || fail "installed by cmake --install but in neither package: $(tr '\n' ' ' <<<"$missing")"
# The test double, the tests, keys and certificates stay out; so does the build tree.
for dir in "$root" "$execRoot"; do
  unwanted="$(cd "$dir" && find . -name 'rd-sandbox*' -o -name 'tst_*' -o -name '*.pem' -o -name '*.key' -o -name '*.crt')"
  [ -z "$unwanted" ] || fail "files that do not belong in a package: $unwanted"
  if grep -rlF -- "$build" "$dir" >/dev/null; then
    fail "files that name the build tree: $(grep -rlF -- "$build" "$dir" | tr '\n' ' ')"
  fi
  if grep -rlE -- "PRIVATE KEY" "$dir" >/dev/null; then fail "a private key in a package"; fi
done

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
grep -qE "(^|, )rd-exec \(= $version\)(,|$)" <<<"$depends" || fail "Depends lacks rd-exec (= $version)"
recommends="$(dpkg-deb -f "$deb" Recommends)"
grep -qE "(^|, )qttranslations5-l10n(,|$| )" <<<"$recommends" || fail "Recommends lacks qttranslations5-l10n (Qt's Chinese texts)"
# rd-exec: its libraries through dpkg-shlibdeps, and nothing a desktop needs.
execDepends="$(dpkg-deb -f "$execDeb" Depends)"
echo "rd-exec Depends: $execDepends"
for package in libc6 libqt5core5a libqt5network5 libqt5keychain1 ca-certificates; do
  grep -qE "(^|, )$package( |,|$)" <<<"$execDepends" || fail "rd-exec's Depends lacks $package"
done
graphical="$(tr ',|' '\n\n' <<<"$execDepends" | sed -E 's/^ *([^ ]+).*/\1/' \
  | grep -E '^(qml-module-|libqt5(gui|qml|quick|widgets|x11extras|svg)|libx|libgl|libegl|libwayland|libfontconfig|fonts-|remote-debugger$)' || true)"
[ -z "$graphical" ] || fail "rd-exec depends on what only the console needs: $(tr '\n' ' ' <<<"$graphical")"

step "validators"
# In English, whatever locale the test pins for the console.
export LANGUAGE=en
# scripts/install-deps.sh installs all three: a missing one fails the test.
for tool in desktop-file-validate appstreamcli lintian; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh)"
done
desktop-file-validate "${desktops[0]}" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$appId.metainfo.xml" || fail "appstreamcli validate (console)"
appstreamcli validate --no-net "${execMetainfos[0]}" || fail "appstreamcli validate (rd-exec)"
# Errors fail; what else it reports is listed, and accepted in docs/packaging.md.
lintian --allow-root --fail-on error --display-level ">=info" "$deb" "$execDeb" || fail "lintian reports errors"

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

step "the unpacked rd-exec"
completion="$execRoot/usr/share/bash-completion/completions/rd-exec"
bash -c 'source "$1" && complete -p rd-exec' bash "$completion" >/dev/null || fail "the bash completion does not load"
"$execRoot/usr/bin/rd-exec" --help >"$work/rd-exec.help" || fail "rd-exec --help exited with $?"
[ -s "$work/rd-exec.help" ] || fail "rd-exec --help printed nothing"
"$execRoot/usr/bin/rd-exec" --version | grep -qF "$version" || fail "rd-exec --version does not say $version"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "packages $(basename "$deb") and $(basename "$execDeb") passed"
