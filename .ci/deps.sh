#!/usr/bin/env bash
# Installs what building, running and testing need, when it is missing (Debian 12, as root).
set -euo pipefail
packages=(g++ make cmake libgtest-dev libfltk1.3-dev libxft-dev libxcursor-dev libxinerama-dev libxfixes-dev
          libxrender-dev libfontconfig-dev libjpeg62-turbo-dev fonts-wine fonts-liberation2 xvfb xauth xdotool
          x11-utils imagemagick liblnk-utils python3 time clang libclang-rt-14-dev libxxhash-dev
          g++-mingw-w64-i686 g++-mingw-w64-x86-64 python3-pefile)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
