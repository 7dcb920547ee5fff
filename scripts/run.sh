#!/usr/bin/env bash
# Sets up, builds and runs the tester against the bundled controller
# simulator. Without a display the tester runs under Xvfb: a picture of its
# window is saved to build/screenshot.png once it is up, and the run ends.
#   scripts/run.sh [--no-build] [--screenshot FILE]
# --no-build runs the programs built last time again, without set-up or build.
# --screenshot saves the picture to FILE, under Xvfb even where a display is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
build_first=true
screenshot=""
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) build_first=false ;;
    --screenshot) screenshot=$(realpath -m "${2:?--screenshot needs a file}"); shift ;;
    *) echo "run: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
if $build_first; then
  "$root/scripts/setup.sh"
  # Only what runs here: the tester and the simulator, not the tests (whose
  # libraries set-up left out).
  KORVANE_BUILD_TARGETS="korvane_lan_gui korvane_controller_sim" \
    "$root/scripts/build.sh" "$build" -DBUILD_TESTING=OFF
elif [ ! -x "$build/korvane_lan_gui" ] || [ ! -x "$build/tools/controller_sim/korvane_controller_sim" ]; then
  echo "run: nothing built in $build yet; run scripts/run.sh once without --no-build" >&2
  exit 1
fi

share="$build/sim/Ramdisk_Share"
work="$build/sim/work"
rm -rf "$build/sim"
mkdir -p "$share" "$work"
cp "$root/data_sample.txt" "$work/"

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

"$build/tools/controller_sim/korvane_controller_sim" --share "$share" \
  --journal "$build/sim/journal.txt" > "$build/sim/controller.log" &
pids+=($!)
for _ in $(seq 50); do [ -f "$share/model.sn" ] && break; sleep 0.1; done

export KORVANE_HOST=localhost KORVANE_SHARE="$share"
cd "$work"
if [ -z "$screenshot" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  "$build/korvane_lan_gui"
else
  screenshot=${screenshot:-$build/screenshot.png}
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp &
  pids+=($!)
  export DISPLAY=$display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  "$build/korvane_lan_gui" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$build/sim/journal.txt" ] && [ "$(wc -l < "$build/sim/journal.txt")" -ge 3 ] && break; sleep 0.1; done
  sleep 1
  # The tester's own window, found by its caption, without the empty screen.
  window=$(xwininfo -name "Korvane-LAN / USB3 Tester for Windows" | awk '/Window id:/ { print $4 }')
  import -window "${window:-root}" "$screenshot"
  echo "Screenshot of the tester: $screenshot"
fi
echo "Commands the simulator took ($build/sim/journal.txt):"
cat "$build/sim/journal.txt"
