# Sourced by the set-up scripts: installs Debian packages that are missing,
# as root or through sudo, waiting for another package installation that
# holds apt's or dpkg's lock (up to KORVANE_LOCK_WAIT seconds, default 600)
# instead of failing at once.
#   install_missing PACKAGE...

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
lock_wait=${KORVANE_LOCK_WAIT:-600}
lock_waited=0

# True while another process holds one of the locks apt and dpkg take. Read
# from /proc/locks by device and inode, which needs no privilege.
package_lock_held() {
  local file device inode major minor
  for file in /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock \
    /var/cache/apt/archives/lock; do
    device=$(stat -c '%d' "$file" 2>/dev/null) || continue
    inode=$(stat -c '%i' "$file")
    major=$(((device >> 8 & 0xfff) | (device >> 32 & ~0xfff)))
    minor=$(((device & 0xff) | (device >> 12 & ~0xff)))
    grep -q " $(printf '%02x:%02x' "$major" "$minor"):$inode " /proc/locks 2>/dev/null && return 0
  done
  return 1
}

# One wait of five seconds for another installation's lock; false once the
# whole wait is used up.
lock_pause() {
  if [ "$lock_waited" -ge "$lock_wait" ]; then
    echo "setup: the package lock is still held after ${lock_wait} s; giving up" >&2
    return 1
  fi
  echo "setup: another package installation holds the package lock;" \
    "waiting for it (${lock_waited} s of at most ${lock_wait} s)" >&2
  sleep 5
  lock_waited=$((lock_waited + 5))
}

wait_for_package_lock() {
  while package_lock_held; do lock_pause || return 1; done
}

# apt-get once the lock is free. Another installation may still take the lock
# between the look and the call: apt's lock error is then kept back, and the
# wait goes on.
apt_get() {
  local errors status
  wait_for_package_lock || return 1
  errors=$(mktemp)
  while true; do
    status=0
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get "$@" 2>"$errors" || status=$?
    if [ "$status" -eq 0 ] || ! grep -q "Could not get lock" "$errors"; then break; fi
    lock_pause && wait_for_package_lock || break
  done
  cat "$errors" >&2
  rm -f "$errors"
  return "$status"
}

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    apt_get update
    apt_get install -y --no-install-recommends "${missing[@]}"
  fi
}
