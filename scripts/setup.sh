#!/usr/bin/env bash
# Installs every Debian package Zelvo needs to build, run and test; does nothing when all are present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  clang libclang-rt-14-dev clang-format
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n locales
  libcurl4-openssl-dev libssl-dev libexpat1-dev libgumbo-dev nlohmann-json3-dev libfontconfig-dev
  libmpv-dev libgl1-mesa-dri
  libgtest-dev libgmock-dev libcpp-httplib-dev zlib1g-dev
  ffmpeg curl nginx-light time
  xvfb xauth x11-utils
  fonts-dejavu-core
  librsvg2-bin hicolor-icon-theme
  desktop-file-utils appstream man-db dpkg-dev file bash-completion
  lintian dbus-daemon
  xdotool libxcb1-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests read zelvo-get's numbers under a German locale, which the C library must have.
if ! locale -a 2>/dev/null | grep -qx 'de_DE.utf8'; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
