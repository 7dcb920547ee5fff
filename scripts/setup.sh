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
)
sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"

# Another package installation (a second terminal, unattended upgrades) may
# hold apt's or dpkg's lock: wait for it, up to KORVANE_LOCK_WAIT seconds
# (default 600), instead of failing at once.
lock_wait=${KORVANE_LOCK_WAIT:-600}
apt_get() {
  local errors waited=0 status
  errors=$(mktemp)
  while true; do
    status=0
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get "$@" 2>"$errors" || status=$?
    if [ "$status" -eq 0 ] || ! grep -q "Could not get lock" "$errors"; then break; fi
    if [ "$waited" -ge "$lock_wait" ]; then
      echo "setup: the package lock is still held after ${lock_wait} s; giving up" >&2
      break
    fi
    [ "$waited" -gt 0 ] || grep "Could not get lock" "$errors" >&2
    echo "setup: another package installation holds the package lock;" \
      "waiting for it (${waited} s of at most ${lock_wait} s)" >&2
    sleep 5
    waited=$((waited + 5))
  done
  cat "$errors" >&2
  rm -f "$errors"
  return "$status"
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt_get update
  apt_get install -y --no-install-recommends "${missing[@]}"
fi

# A locale whose decimal separator is the comma: rate texts must read and
# write the same under it.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo_cmd sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo_cmd tee -a /etc/locale.gen >/dev/null
  $sudo_cmd locale-gen >/dev/null
fi
