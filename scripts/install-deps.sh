#!/usr/bin/env bash
# Installs everything needed to build, run and test the console on Debian 12.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  qtbase5-dev qtdeclarative5-dev qtquickcontrols2-5-dev qml-module-qtquick2 qml-module-qtquick-window2
  qml-module-qtquick-controls2 qml-module-qtquick-controls qml-module-qtquick-dialogs
  qml-module-qt-labs-settings qml-module-qttest qml-module-qtquick-layouts qml-module-qtqml-models2
  qtkeychain-qt5-dev lzma-dev liblzma-dev
  libcpp-httplib-dev libssl-dev openssl pkg-config cmake make ninja-build g++ clang libclang-rt-14-dev lld ccache
  libgtest-dev libbenchmark-dev python3
  xvfb xauth gnome-keyring dbus-daemon dbus-x11 libsecret-tools imagemagick x11-apps xdotool fonts-noto-cjk
  x11-xserver-utils busybox qttranslations5-l10n xterm xfonts-base
  qttools5-dev qttools5-dev-tools dpkg-dev desktop-file-utils appstream lintian
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
