#!/usr/bin/env bash
# Builds the Windows programs and suites (scripts/windows_build.sh), then runs
# the unit and end-to-end suites under Wine: each test a Windows process, the
# window on Qt's offscreen platform against the Windows simulator on a
# scratch share in Wine's temporary folder, the probe through Wine's cmd.exe
# and ping. Then the installer (scripts/windows_package_test.sh). Wine needs
# an X display even for the offscreen platform: Xvfb gives it one.
#   scripts/windows_test.sh
# KORVANE_WINEPREFIX sets Wine's prefix (default: beside the Windows Qt).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${KORVANE_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane-windows}
export WINEPREFIX=${KORVANE_WINEPREFIX:-$cache/wine}
export WINEDEBUG=-all
# No prompt to install Wine's Mono or Gecko when the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ "${1:-}" != --on-display ]; then
  "$root/scripts/windows_build.sh"
  exec xvfb-run --auto-servernum "$0" --on-display
fi

# One Wine server for the whole run. Wine's own background programs start
# here, with no pipe of CTest's to hold open after a test has ended.
# A new prefix is made by wineboot, but the server needs its folder first.
mkdir -p "$WINEPREFIX"
wineserver --persistent
trap 'wineserver --kill' EXIT
wineboot --init >/dev/null 2>&1
# The suites' offscreen platform reads the system's font files: the host's
# DejaVu and Liberation fonts, which the window names after Consolas and
# Arial, stand in Wine's font folder for a Windows machine's own.
ln -sf /usr/share/fonts/truetype/dejavu/*.ttf /usr/share/fonts/truetype/liberation/*.ttf \
  "$WINEPREFIX/drive_c/windows/Fonts/"
cd "$root/build-windows"
# Under Wine a probe of this machine has once found it unreachable, within a
# second, in a test that passes on Linux and passed on every other run (400
# pings through Wine's cmd.exe, 16 at a time, all answered). A test that
# fails is run once more, alone: one that passes then is named below, so that
# a flaky result stays visible, and a fault that repeats still fails the run.
if ! ctest --output-on-failure -j "$(nproc)" --timeout 300; then
  failed=$(cut -d: -f2 Testing/Temporary/LastTestsFailed.log)
  echo "windows_test: running the failed tests once more, one at a time"
  ctest --rerun-failed --output-on-failure --timeout 300
  echo "windows_test: NOTE: these tests failed under Wine and passed when run again:"
  echo "$failed" | sed 's/^/  /'
fi
"$root/scripts/windows_package_test.sh"
