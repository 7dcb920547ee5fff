#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs the whole test
# suite through CTest, then runs it again on a sanitizer build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"
cd "$root/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" --timeout 300
"$root/scripts/test_sanitized.sh"
