#!/usr/bin/env bash
# Installs every Debian package needed to build, test and run tovi.
# Idempotent and non-interactive; safe to run again at any time.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git lld
  # lint: formatting and static checks (scripts/lint.sh)
  clang-format clang-tidy
  # fuzz targets (scripts/fuzz.sh): clang with libFuzzer and the sanitizers
  clang libclang-rt-14-dev
  # Qt 6 and friends
  qt6-base-dev qt6-websockets-dev qt6-httpserver-dev qt6-svg-dev qt6-multimedia-dev
  qt6-translations-l10n libgl-dev
  qcoro-qt6-dev qtkeychain-qt6-dev
  # data, text and pictures
  libsqlite3-dev sqlite3 libicu-dev libqrencode-dev
  # tests: reading saved QR pictures back
  libzbar-dev
  # voice calls
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  libnice-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-nice
  gstreamer1.0-alsa gstreamer1.0-pulseaudio
  # desktop integration
  libcanberra-dev fonts-noto-cjk fonts-noto-color-emoji desktop-file-utils appstream
  # Debian package and its check (scripts/test.sh): dependencies; the "tovi:" link handler
  dpkg-dev fakeroot xdg-utils
  # tests: headless display, session bus with a keyring, certificates, TURN relay
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools openssl coturn
  # screen-reader test: the accessibility bus (with its launcher) and a client of it
  at-spi2-core python3-pyatspi
  # start-up benchmark (window damage on Xvfb) and the screenshot tool's input
  libxcb-damage0-dev xdotool
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
