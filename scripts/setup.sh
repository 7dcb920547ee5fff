#!/usr/bin/env bash
# Installs what building and running the tester needs on a Debian machine;
# with --tests, also what its tests and tools need (GoogleTest, Google
# Benchmark, clang's sanitizer run-times, a comma-decimal locale, a Samba
# server and smbnetfs for the share suite, lintian for the package, PyVISA
# and lxi-tools as SCPI clients of korvane_ctl serve).
#   scripts/setup.sh [--tests]
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev
  iputils-ping sed xvfb x11-utils imagemagick xauth
  fonts-dejavu-core fonts-liberation
)
tests=false
[ "${1:-}" = --tests ] && tests=true
if $tests; then
  packages+=(
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    clang libclang-rt-14-dev
    locales
    samba smbnetfs
    lintian
    python3-pyvisa python3-pyvisa-py lxi-tools
  )
fi
. "$(dirname "$0")/apt_install.sh"
install_missing "${packages[@]}"
$tests || exit 0

# A locale whose decimal separator is the comma: rate texts must read and
# write the same under it.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo_cmd sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo_cmd tee -a /etc/locale.gen >/dev/null
  $sudo_cmd locale-gen >/dev/null
fi
