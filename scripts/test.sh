#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs the test suites
# through CTest; then the share suite through a real Samba share when this
# machine can mount one (a banner says so when it cannot); then the plain
# suites again on a sanitizer build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"
cd "$root/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" --timeout 300 -LE share
share_status=0
"$root/scripts/share_test.sh" "$root/build" || share_status=$?
[ "$share_status" -eq 1 ] && exit 1
"$root/scripts/test_sanitized.sh"
if [ "$share_status" -eq 3 ]; then
  echo "NOTE: the share suite did not run on this machine (see the SHARE TESTS NOT RUN banner above)."
fi
