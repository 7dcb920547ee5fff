#!/usr/bin/env bash
# Unmounts the share and stops the Samba server that scripts/share_up.sh
# started in STATE_DIR (default: build/share). Safe to run when either is
# already gone.
#   scripts/share_down.sh [STATE_DIR]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
state=$(realpath -m "${1:-$root/build/share}")

# /proc/mounts also lists a FUSE mount whose process died, which `mountpoint`
# reports as not mounted.
if grep -q " $state/mount fuse" /proc/mounts; then
  umount "$state/mount" 2>/dev/null || umount -l "$state/mount"
fi

"$root/scripts/share_server.sh" "$state" stop
rm -f "$state/env"
exit 0
