#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tidra need, when missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev libicu-dev librsvg2-bin
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev
  gettext
  desktop-file-utils man-db dpkg-dev file
  fonts-ipafont-gothic
  xvfb xauth x11-utils xdotool lintian
  wine wine64
  hyperfine
  locales
)
# `setup.sh windows`: what the Windows build needs instead (the cross compiler, GoogleTest's
# sources, Wine to run the tests, the tools that make the icon, wixl for the installer and
# msitools to look inside it).
if [ "${1:-}" = windows ]; then
  packages=(cmake g++-mingw-w64-x86-64-posix googletest libcli11-dev gettext wine wine64
            librsvg2-bin icoutils wixl msitools locales)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests run the programs under a Japanese locale as well as under C.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  echo "Making the locale ja_JP.UTF-8"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" localedef -i ja_JP -c -f UTF-8 -A /usr/share/locale/locale.alias ja_JP.UTF-8
fi
