#!/usr/bin/env bash
# Installs what the build, the tests and the program need, with apt-get on
# Debian. Does nothing when everything is present; uses sudo when not root.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  googletest libgtest-dev libbenchmark-dev
  qt6-base-dev qt6-qpa-plugins libgl-dev libxcb1-dev fonts-liberation
  xvfb xauth
  clang libclang-rt-14-dev
  time
  libarchive-dev libdeflate-dev libzstd-dev zlib1g-dev liblzma-dev libbz2-dev liblz4-dev libcli11-dev libxxhash-dev
  zstd lz4 xz-utils bzip2 zip unzip pngcheck python3
  dpkg-dev fakeroot lintian appstream desktop-file-utils help2man bash-completion librsvg2-bin file
  libmgba-dev retroarch libretro-mgba fceux
  libretro-bsnes-mercury-balanced libretro-beetle-pce-fast libretro-desmume libretro-nestopia mednafen
  cc65 binutils-m68k-linux-gnu binutils-arm-none-eabi z80asm
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "scripts/setup.sh: these packages are missing and sudo is not installed; as root run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
