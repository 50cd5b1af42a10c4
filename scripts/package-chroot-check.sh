#!/usr/bin/env bash
# The packages on a clean Debian 12: mmdebstrap makes a minimal bookworm from Debian's packages
# and apt installs ours with whatever they pull in.
# - The console (default): `apt install ./remote-debugger_*.deb ./rd-exec_*.deb` (the console
#   depends on rd-exec), and the installed /usr/bin/remote-debugger is started under an Xvfb of
#   this machine and photographed, in Chinese and in English. Xvfb and the camera stay outside
#   the chroot: the console reaches the X server through its abstract socket, as the chroot
#   shares this machine's network namespace. The console only shows its login panel; nothing is
#   sent anywhere.
# - --exec-only: `apt install ./rd-exec_*.deb` alone, as a headless host does; the installed
#   /usr/bin/rd-exec must answer --version and --help, and nothing of the console's (QML
#   modules, Qt Gui and Quick; without recommendations also X libraries and fonts) may come in.
# Both print how many packages the install pulled in and the disk space apt reported.
# Needs root (mmdebstrap's root mode) and mmdebstrap; the console also Xvfb, xdotool and ImageMagick.
#   scripts/package-chroot-check.sh [--exec-only] [--no-install-recommends] [deb]
# deb defaults to build/package/remote-debugger_*.deb, or rd-exec_*.deb with --exec-only
# (scripts/package.sh); the console's rd-exec is the one of the same version beside it. Results
# go to build/package/chroot-check/ (the console: installed-zh.png, installed-en.png, its
# output) or build/package/chroot-check-exec/ (rd-exec's answers), each with the apt log and the
# list of packages in the chroot. mmdebstrap removes the chroot afterwards.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

# Inside mmdebstrap, as its customize hook: ask the installed rd-exec of <chroot> who it is.
if [ "${1:-}" = "--ask-rd-exec" ]; then
  root="$2"
  out="$RD_CHECK_OUT"
  version="$RD_CHECK_VERSION"
  run() { chroot "$root" env -i HOME=/root PATH=/usr/bin:/bin LC_ALL=C.UTF-8 "$@"; }
  run LANGUAGE=en_US:en /usr/bin/rd-exec --version >"$out/version.txt" 2>&1 \
    || { cat "$out/version.txt" >&2; echo "rd-exec --version failed in the chroot" >&2; exit 1; }
  grep -qF "$version" "$out/version.txt" \
    || { cat "$out/version.txt" >&2; echo "rd-exec --version does not say $version" >&2; exit 1; }
  for lang in en zh; do
    language="en_US:en"
    [ "$lang" = zh ] && language="zh_CN:zh"
    run LANGUAGE="$language" /usr/bin/rd-exec --help >"$out/help-$lang.txt" 2>&1 \
      || { cat "$out/help-$lang.txt" >&2; echo "rd-exec --help failed in the chroot ($lang)" >&2; exit 1; }
    grep -qF -- "--target" "$out/help-$lang.txt" \
      || { cat "$out/help-$lang.txt" >&2; echo "rd-exec --help lists no --target ($lang)" >&2; exit 1; }
  done
  exit 0
fi

# Inside mmdebstrap, as its customize hook: photograph <chroot>.
if [ "${1:-}" = "--photograph" ]; then
  root="$2"
  out="$RD_CHECK_OUT"
  export DISPLAY="$RD_CHECK_DISPLAY"
  mkdir -p -m 0700 "$root/root/runtime"
  work_icon="$(mktemp)"
  for lang in zh en; do
    language="zh_CN:zh"
    [ "$lang" = en ] && language="en_US:en"
    chroot "$root" env -i HOME=/root XDG_RUNTIME_DIR=/root/runtime DISPLAY="$DISPLAY" PATH=/usr/bin:/bin \
      LANGUAGE="$language" LC_ALL=C.UTF-8 /usr/bin/remote-debugger >"$out/console-$lang.log" 2>&1 &
    app=$!
    # mmdebstrap cannot unmount the chroot while the console runs.
    trap 'kill "$app" 2>/dev/null || true' EXIT
    win="$(timeout 30 xdotool search --sync --onlyvisible --name '^Velmora' | head -n 1)" \
      || { cat "$out/console-$lang.log" >&2; echo "no console window ($lang)" >&2; exit 1; }
    sleep 1
    xprop -id "$win" WM_CLASS WM_NAME >"$out/window-$lang.txt"
    xprop -id "$win" _NET_WM_ICON >"$work_icon" || true
    grep -m 1 'Icon (' "$work_icon" >>"$out/window-$lang.txt" || echo "no window icon" >>"$out/window-$lang.txt"
    import -window root "$out/installed-$lang.png"
    kill "$app"
    wait "$app" 2>/dev/null || true
  done
  rm -f "$work_icon"
  exit 0
fi

# As apt does by default on a Debian system; mmdebstrap's own apt settings, which its hooks
# inherit, would leave the recommendations out.
recommends="-o APT::Install-Recommends=true"
execOnly=0
while [ $# -gt 0 ]; do
  case "$1" in
    --no-install-recommends) recommends="--no-install-recommends" ;;
    --exec-only) execOnly=1 ;;
    -*) echo "package-chroot-check.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
  shift
done
pattern="remote-debugger_*.deb"
[ "$execOnly" -eq 1 ] && pattern="rd-exec_*.deb"
deb="${1:-$(ls "$here"/build/package/$pattern 2>/dev/null | tail -n 1)}"
[ -f "$deb" ] || { echo "package-chroot-check.sh: no package $pattern (bash scripts/package.sh)" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "package-chroot-check.sh: needs root (mmdebstrap --mode=root)" >&2; exit 1; }
tools=(mmdebstrap)
[ "$execOnly" -eq 1 ] || tools+=(Xvfb xdotool xprop import)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "package-chroot-check.sh: $tool missing" >&2; exit 1; }
done
deb="$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
version="$(dpkg-deb -f "$deb" Version)"
debs=("$deb")
if [ "$execOnly" -eq 0 ]; then
  # The console's Depends names rd-exec of its own version, which no archive has: it goes in too.
  execDeb="$(dirname "$deb")/rd-exec_${version}_$(dpkg-deb -f "$deb" Architecture).deb"
  [ -f "$execDeb" ] || { echo "package-chroot-check.sh: no $execDeb beside the console's package" >&2; exit 1; }
  debs+=("$execDeb")
fi
out="$here/build/package/chroot-check"
[ "$execOnly" -eq 1 ] && out="$here/build/package/chroot-check-exec"
rm -rf "$out"
mkdir -p "$out"

work="$(mktemp -d "${TMPDIR:-/tmp}/rd-chroot-check.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export RD_CHECK_OUT="$out" RD_CHECK_VERSION="$version"
if [ "$execOnly" -eq 1 ]; then
  check="--ask-rd-exec"
else
  check="--photograph"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
  for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "package-chroot-check.sh: Xvfb did not start" >&2; exit 1; }
  export RD_CHECK_DISPLAY=":$(head -n 1 "$work/display")"
fi

names=""
copyIn=()
for package in "${debs[@]}"; do
  names+=" ./$(basename "$package")"
  copyIn+=(--customize-hook="copy-in '$package' /tmp")
done
mirror="http://deb.debian.org/debian"
echo "Debian 12 from $mirror; apt install $recommends$names"
mmdebstrap --variant=apt --mode=root \
  "${copyIn[@]}" \
  --customize-hook="chroot \"\$1\" dpkg-query -W -f='\${Package}\n' | sort >'$work/before.txt'" \
  --customize-hook="chroot \"\$1\" sh -c 'cd /tmp && DEBIAN_FRONTEND=noninteractive apt install -y $recommends$names' >'$out/apt.log' 2>&1" \
  --customize-hook="chroot \"\$1\" dpkg-query -W -f='\${Package} \${Version}\n' | sort >'$out/packages.txt'" \
  --customize-hook="'$here/scripts/package-chroot-check.sh' $check \"\$1\"" \
  bookworm /dev/null \
  "deb $mirror bookworm main" "deb $mirror bookworm-updates main" "deb http://deb.debian.org/debian-security bookworm-security main" \
  >"$work/mmdebstrap.log" 2>&1 || { cat "$work/mmdebstrap.log" >&2; exit 1; }

pulled="$(awk '{print $1}' "$out/packages.txt" | sed 's/:.*//' | sort | comm -13 <(sed 's/:.*//' "$work/before.txt" | sort) - | wc -l)"
echo "Installed$names with $pulled packages they pulled in ($(grep -E '^After this operation' "$out/apt.log" | sed 's/^After this operation, //'))"
if [ "$execOnly" -eq 1 ]; then
  # What only the console needs must stay out; X libraries and fonts can come in only as
  # recommendations (libqt5keychain1 recommends a desktop keyring).
  unwanted='^(remote-debugger |qml-module-|libqt5(gui|qml|quick|widgets)[0-9a-z-]* )'
  [ "$recommends" = "--no-install-recommends" ] && unwanted='^(remote-debugger |qml-module-|libqt5(gui|qml|quick|widgets)[0-9a-z-]* |libx11-|libxcb|libgl1|libglx|libegl|fonts-)'
  found="$(grep -E "$unwanted" "$out/packages.txt" || true)"
  if [ -n "$found" ]; then
    echo "package-chroot-check.sh: rd-exec alone pulled in what only the console needs:" >&2
    echo "$found" >&2
    exit 1
  fi
  echo "rd-exec --version in the chroot: $(head -n 1 "$out/version.txt"); --help: $(wc -l <"$out/help-en.txt") lines (English), $(wc -l <"$out/help-zh.txt") (Chinese)"
else
  head -n 1 "$out/console-en.log"
  echo "Photographs: $out/installed-zh.png $out/installed-en.png"
fi
