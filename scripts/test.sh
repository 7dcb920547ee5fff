#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs the test suites
# through CTest; then the share suite through a real Samba share when this
# machine can mount one (a banner says so when it cannot); then the plain
# suites again on a sanitizer build. A banner marks each phase as it starts,
# and a summary gives each phase's result at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/phase.sh"

phase_begin "set-up"
"$root/scripts/setup.sh" --tests
phase_end done
phase_begin "build"
"$root/scripts/build.sh" "$root/build"
phase_end done

phase_begin "plain suites"
cd "$root/build"
QT_QPA_PLATFORM=offscreen phase_ctest --output-on-failure --no-tests=error -j "$(nproc)" --timeout 300 -LE share

phase_begin "share suite"
output=$(mktemp)
share_status=0
"$root/scripts/share_test.sh" "$root/build" | tee "$output" || share_status=$?
case "$share_status" in
  0) phase_end "passed, $(phase_count "$output")" ;;
  3) phase_end "NOT RUN: $(grep -o 'SHARE TESTS NOT RUN: .*' "$output" | cut -d' ' -f5-)" ;;
  *) phase_end "FAILED, $(phase_count "$output")"; exit 1 ;;
esac
rm -f "$output"

"$root/scripts/test_sanitized.sh"
if [ "$share_status" -eq 3 ]; then
  echo "NOTE: the share suite did not run on this machine (see the SHARE TESTS NOT RUN banner above)."
fi
