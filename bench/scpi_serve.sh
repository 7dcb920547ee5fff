#!/usr/bin/env bash
# korvane_ctl serve measured side by side with its references, in one run,
# against the controller simulator on a scratch share (in /dev/shm when it
# can be written, else a temporary folder):
#   - the *IDN? round trip (QUERIES sequential queries on one connection,
#     median and p99) against a plain TCP echo server on this machine, the
#     same client code and the same query;
#   - a 1,000,000-sample waveform through TRACe:DATA and *OPC?, the load
#     checked in the simulator's journal, against `korvane_ctl load` of the
#     same file (median of REPETITIONS, after one warm-up each);
#   - the server's CPU while 16 clients stay connected and idle, over 10 s.
# It builds nothing: BUILD_DIR (default build) must hold korvane_ctl and the
# simulator. It exits non-zero only when something did not run; a missed
# goal is printed as MISSED.
#   bench/scpi_serve.sh [BUILD_DIR] [QUERIES] [REPETITIONS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
queries=${2:-2000}
repetitions=${3:-5}
ctl="$build/tools/korvane_ctl/korvane_ctl"
[ -x "$ctl" ] || ctl="$build/korvane_ctl"
simulator="$build/tools/controller_sim/korvane_controller_sim"
for program in "$ctl" "$simulator"; do
  [ -x "$program" ] || { echo "scpi_serve: no $program: build it first (scripts/build.sh $build)" >&2; exit 1; }
done
command -v python3 >/dev/null || { echo "scpi_serve: python3 is needed" >&2; exit 1; }

. "$root/scripts/scpi_session.sh"
if [ -w /dev/shm ]; then
  scpi_session_start "$ctl" "$simulator" "$(mktemp -d /dev/shm/scpi_serve.XXXXXX)"
else
  scpi_session_start "$ctl" "$simulator" "$(mktemp -d)"
fi
mkdir "$scratch/ctl_work"

python3 "$root/bench/scpi_serve.py" echo >"$scratch/echo.out" &
pids+=($!)
echo_port=$(wait_for_line "$scratch/echo.out" '^listening on 127\.0\.0\.1:[0-9]+$')
echo_port=${echo_port##*:}

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "korvane_ctl serve (pid $server_pid, port $server_port), the simulator polling every 1 ms, scratch $scratch"
python3 "$root/bench/scpi_serve.py" measure "$server_port" "$echo_port" "$server_pid" "$ctl" \
  "$scratch/work" "$scratch/ctl_work" "$scratch/share" "$scratch/journal" "$queries" "$repetitions"
