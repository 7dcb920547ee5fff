#!/usr/bin/env bash
# Builds the project and prints the measured figures: the start-up against
# the controller simulator, the program's peak memory through it, the
# response time a load shows, and the synthesizer search against the plain scan.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DKORVANE_BENCHMARKS=ON
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
# The figures through a real network share are bench/share_measure.sh's.
"$root/build/bench/korvane_session_bench" --benchmark_filter='Startup_Until_Loaded|Load_Response/local_folder'
"$root/build/bench/korvane_bench"
