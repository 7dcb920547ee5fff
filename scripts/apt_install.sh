# Sourced by the set-up scripts: installs Debian packages that are missing,
# as root or through sudo, waiting for another package installation that
# holds apt's or dpkg's lock (up to KORVANE_LOCK_WAIT seconds, default 600)
# instead of failing at once.
#   install_missing PACKAGE...

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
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
