#!/usr/bin/env bash
# The package on a clean Debian 12: mmdebstrap makes a minimal bookworm from Debian's packages,
# `apt install ./remote-debugger_*.deb` installs the console and whatever the package pulls in,
# and the installed /usr/bin/remote-debugger is started under an Xvfb of this machine and
# photographed, in Chinese and in English. Xvfb and the camera stay outside the chroot: the
# console reaches the X server through its abstract socket, as the chroot shares this machine's
# network namespace. The console only shows its login panel; nothing is sent anywhere.
# Needs root (mmdebstrap's root mode), mmdebstrap, Xvfb, xdotool and ImageMagick.
#   scripts/package-chroot-check.sh [--no-install-recommends] [deb]
# deb defaults to build/package/remote-debugger_*.deb (scripts/package.sh). Results go to
# build/package/chroot-check/: installed-zh.png, installed-en.png, the console's output, the
# apt log and the list of packages in the chroot. mmdebstrap removes the chroot afterwards.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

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
if [ "${1:-}" = "--no-install-recommends" ]; then
  recommends="--no-install-recommends"
  shift
fi
deb="${1:-$(ls "$here"/build/package/remote-debugger_*.deb 2>/dev/null | tail -n 1)}"
[ -f "$deb" ] || { echo "package-chroot-check.sh: no package (bash scripts/package.sh)" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "package-chroot-check.sh: needs root (mmdebstrap --mode=root)" >&2; exit 1; }
for tool in mmdebstrap Xvfb xdotool xprop import; do
  command -v "$tool" >/dev/null || { echo "package-chroot-check.sh: $tool missing" >&2; exit 1; }
done
deb="$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
out="$here/build/package/chroot-check"
rm -rf "$out"
mkdir -p "$out"

work="$(mktemp -d "${TMPDIR:-/tmp}/rd-chroot-check.XXXXXX")"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "package-chroot-check.sh: Xvfb did not start" >&2; exit 1; }

export RD_CHECK_OUT="$out" RD_CHECK_DISPLAY=":$(head -n 1 "$work/display")"
name="$(basename "$deb")"
mirror="http://deb.debian.org/debian"
echo "Debian 12 from $mirror; apt install $recommends ./$name"
mmdebstrap --variant=apt --mode=root \
  --customize-hook="copy-in '$deb' /tmp" \
  --customize-hook="chroot \"\$1\" dpkg-query -W -f='\${Package}\n' | sort >'$work/before.txt'" \
  --customize-hook="chroot \"\$1\" sh -c 'cd /tmp && DEBIAN_FRONTEND=noninteractive apt install -y $recommends ./$name' >'$out/apt.log' 2>&1" \
  --customize-hook="chroot \"\$1\" dpkg-query -W -f='\${Package} \${Version}\n' | sort >'$out/packages.txt'" \
  --customize-hook="'$here/scripts/package-chroot-check.sh' --photograph \"\$1\"" \
  bookworm /dev/null \
  "deb $mirror bookworm main" "deb $mirror bookworm-updates main" "deb http://deb.debian.org/debian-security bookworm-security main" \
  >"$work/mmdebstrap.log" 2>&1 || { cat "$work/mmdebstrap.log" >&2; exit 1; }

pulled="$(awk '{print $1}' "$out/packages.txt" | sed 's/:.*//' | sort | comm -13 <(sed 's/:.*//' "$work/before.txt" | sort) - | wc -l)"
echo "Installed $name with $pulled packages it pulled in ($(grep -E '^After this operation' "$out/apt.log" | sed 's/^After this operation, //'))"
head -n 1 "$out/console-en.log"
echo "Photographs: $out/installed-zh.png $out/installed-en.png"
