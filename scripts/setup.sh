#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with. Safe to run again.
set -euo pipefail

PACKAGES=(
  cmake g++ pkg-config ninja-build
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev xvfb xauth
  libgl1-mesa-dri libgl-dev libegl-dev libgles-dev libstb-dev
  libopenal-dev libsndfile1-dev libmpg123-dev libmp3lame-dev lame
  libcurl4-openssl-dev curl libcpp-httplib-dev nlohmann-json3-dev libssl-dev openssl zlib1g-dev
  libpugixml-dev libgif-dev libsqlite3-dev libspdlog-dev libfmt-dev libcli11-dev libglm-dev
  libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core
  postgresql libpq-dev
  libaubio-dev libsamplerate0-dev
  libzip-dev
  libimgui-dev fonts-wqy-microhei
  clang libclang-rt-14-dev llvm
  dpkg-dev file lintian appstream desktop-file-utils help2man nginx
  ccache
  libboost-dev
  libhiredis-dev redis-server haproxy
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#PACKAGES[@]} packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
