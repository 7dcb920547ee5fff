#!/usr/bin/env bash
# Loads per second that korvane_ctl reaches against 1, 2, 4 and 8 simulated
# controllers side by side, one korvane_ctl per controller started with
# xargs -P, each replaying a script of LOADS waveform loads.
#   bench/ctl_fleet.sh [BUILD_DIR] [LOADS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
loads=${2:-100}
ctl="$build/tools/korvane_ctl/korvane_ctl"
[ -x "$ctl" ] || ctl="$build/korvane_ctl"
sim="$build/tools/controller_sim/korvane_controller_sim"
scratch=$(mktemp -d)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$scratch"; }
trap cleanup EXIT

cp "$root/data_sample.txt" "$scratch/"
for _ in $(seq "$loads"); do echo "load_wfm data_sample.txt 255 loop_1 trig_auto"; done > "$scratch/loads.txt"
for i in 1 2 3 4 5 6 7 8; do
  "$sim" --share "$scratch/share$i" --journal "$scratch/journal$i" > /dev/null &
  pids+=($!)
done
for i in 1 2 3 4 5 6 7 8; do
  until [ -f "$scratch/share$i/model.sn" ]; do sleep 0.05; done
done

cd "$scratch"
printf '%-12s %8s %10s %12s\n' controllers loads seconds "loads/s"
for n in 1 2 4 8; do
  start=$(date +%s.%N)
  seq "$n" | KORVANE_HOST=localhost xargs -P "$n" -I{} "$ctl" --share "$scratch/share{}" script loads.txt > /dev/null
  end=$(date +%s.%N)
  awk -v n="$n" -v l="$loads" -v s="$start" -v e="$end" \
    'BEGIN { t = e - s; printf "%-12d %8d %10.2f %12.0f\n", n, n * l, t, n * l / t }'
done
