#!/usr/bin/env bash
# Builds the Windows programs and suites (scripts/windows_build.sh), then runs
# the unit and end-to-end suites under Wine: each test a Windows process, the
# window on Qt's offscreen platform against the Windows simulator on a
# scratch share in Wine's temporary folder, the probe through Wine's cmd.exe
# and ping. Wine needs an X display even then: Xvfb gives it one.
#   scripts/windows_test.sh
# KORVANE_WINEPREFIX sets Wine's prefix (default: beside the Windows Qt).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/windows_build.sh"
cache=${KORVANE_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane-windows}
export WINEPREFIX=${KORVANE_WINEPREFIX:-$cache/wine}
export WINEDEBUG=-all
# No prompt to install Wine's Mono or Gecko when the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
export QT_QPA_PLATFORM=offscreen

run_under_display() {
  # One Wine server for the whole run, instead of one started per program.
  wineserver --persistent
  trap 'wineserver --kill' EXIT
  wineboot --init >/dev/null 2>&1
  ctest --test-dir "$root/build-windows" --output-on-failure -j "$(nproc)" --timeout 300
  "$root/scripts/windows_package_test.sh"
}
export -f run_under_display
export root
xvfb-run --auto-servernum bash -c run_under_display
