#!/usr/bin/env bash
# Installs everything the tester, its tests and its tools need on a Debian machine.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  iputils-ping sed xvfb x11-utils imagemagick xauth
  clang libclang-rt-14-dev
  fonts-dejavu-core fonts-liberation
  locales
  samba smbnetfs
  lintian
)
. "$(dirname "$0")/apt_install.sh"
install_missing "${packages[@]}"

# A locale whose decimal separator is the comma: rate texts must read and
# write the same under it.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo_cmd sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo_cmd tee -a /etc/locale.gen >/dev/null
  $sudo_cmd locale-gen >/dev/null
fi
