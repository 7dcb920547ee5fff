#!/usr/bin/env bash
# Runs the share suite (CTest label "share") of a build against a private
# Samba server on 127.0.0.1 whose share is mounted with smbnetfs, then tears
# the server and the mount down.
#   scripts/share_test.sh [BUILD_DIR]          (default: build; needs root)
# Exit status: 0 passed, 1 failed, 3 not run because the share could not be
# set up; the reason is then printed in a banner, never left out.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
state="$build/share"

if ! reason=$("$root/scripts/share_up.sh" "$state" 2>&1 >/dev/null); then
  echo "======================================================================"
  echo "SHARE TESTS NOT RUN: ${reason#share_up: }"
  echo "======================================================================"
  exit 3
fi
trap '"$root/scripts/share_down.sh" "$state"' EXIT
set -a
. "$state/env"
set +a
echo "Share tests: the tester on $KORVANE_TEST_SHARE_MOUNT, the simulator on $KORVANE_TEST_SHARE_SERVER"
cd "$build"
# One at a time: a test that stops the server would disturb the others.
QT_QPA_PLATFORM=offscreen ctest -L share --output-on-failure --no-tests=error --timeout 300 || exit 1
