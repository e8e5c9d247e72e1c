#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need.
# Idempotent: only missing packages are installed, and the package lists are
# refreshed only when something has to be installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-dev lld
  libx11-dev libxxf86vm-dev libxcursor-dev libxtst-dev libxi-dev libgl-dev libglu1-mesa-dev
  libgl1-mesa-dri libglx-mesa0 mesa-utils
  libopenal-dev libopenal1 libvorbis-dev zlib1g-dev libminizip-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev libpng-dev liblua5.4-dev
  xvfb xauth x11-utils x11-xserver-utils xdotool openbox
  xfonts-base xfonts-75dpi xfonts-100dpi
  imagemagick sox vorbis-tools zip unzip python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
