#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running the kit need.
# Safe to run again: packages already present are skipped. Runs as root or through sudo.
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config
  dpkg-dev file
  googletest libgtest-dev libbenchmark-dev libcli11-dev
  libfreetype-dev libfontconfig-dev fonts-liberation2
  libtiff-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev unpaper poppler-utils
  qt6-base-dev xvfb xauth
  zint
  libleptonica-dev
  python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-pil python3-distributed
  tesseract-ocr tesseract-ocr-eng libtesseract-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-i686 wine wine32:i386
  g++-mingw-w64-x86-64 wine64
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
