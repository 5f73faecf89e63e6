#!/usr/bin/env bash
# Installs the Debian 12 packages the program, its tests and its benchmarks need.
# Packages already present are left alone; nothing else is downloaded.
set -euo pipefail

build_packages=(
  build-essential cmake ninja-build pkg-config python3
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-charts-dev libqt6opengl6-dev libqt6svg6-dev
  qcoro-qt6-dev libsecret-1-dev libx11-dev libxtst-dev libxcb1-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev openssl
  qt6-qpa-plugins libqt6multimedia6 gstreamer1.0-plugins-base
)
run_packages=(
  gnome-keyring libsecret-tools dbus dbus-x11 xvfb xauth x11-utils xdotool xclip trayer
  pulseaudio pulseaudio-utils espeak-ng sox procps tzdata
  at-spi2-core python3-pyatspi python3-xlib xclip openbox
)

wanted=("${build_packages[@]}")
if [ "${1:-}" != "--build-only" ]; then
  wanted+=("${run_packages[@]}")
fi

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
