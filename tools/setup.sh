#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine. Quick when all is there.
set -euo pipefail
packages=(cmake g++ make pkg-config qt6-base-dev libgl-dev libgtest-dev libgmock-dev libbenchmark-dev
          libsqlite3-dev libsodium-dev liburing-dev python3-dbf python3-dbfread libdbd-xbase-perl
          clang libclang-rt-14-dev fonts-dejavu-core xdg-utils libzip-dev zip unzip poppler-utils
          qt6-translations-l10n xvfb)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
