#!/usr/bin/env bash
# Refreshes the README's picture of the main window, docs/main-window.png:
# builds, then runs the tester under Xvfb against the bundled simulator
# (scripts/run.sh) and saves its window once the start-up is done.
#   scripts/screenshot.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/run.sh" --screenshot "$root/docs/main-window.png"
