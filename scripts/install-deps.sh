#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the system needs.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  cmake ninja-build pkg-config g++ git
  qtbase5-dev qtwebengine5-dev libqt5webchannel5-dev qtmultimedia5-dev libqt5multimedia5-plugins
  libqt5svg5-dev qtdeclarative5-dev
  libzmq3-dev cppzmq-dev libthrift-dev thrift-compiler libboost-dev
  libcurl4-openssl-dev libusb-dev libzip-dev zipcmp libcjson-dev
  libcups2-dev cups cups-daemon cups-client cups-bsd
  unicode-data libbz2-dev tzdata xvfb xauth icewm x11-utils libx11-dev libxcb1-dev libxcb-xfixes0-dev fonts-wqy-microhei fonts-noto-cjk
  libgtest-dev libgmock-dev libbenchmark-dev valgrind
  clang-14 libclang-rt-14-dev
  iproute2 iputils-ping python3 imagemagick
  libglib2.0-bin
  pulseaudio pulseaudio-utils
  dbus-daemon dbus-bin
  pkexec
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
