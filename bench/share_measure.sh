#!/usr/bin/env bash
# Builds the project and prints the figures through a real network share, in
# one run: a private Samba server on 127.0.0.1 whose share is mounted with
# smbnetfs (default mount options), the controller simulator on the server's
# folder taking each command the instant it sees it. Needs root and /dev/fuse.
#   - the hand-over round trip (publication until the tester has seen the
#     command taken), median and 95th percentile, through the share and on a
#     local folder, each beside a busy poll of the existence test with no pause;
#     commands dropped and commands not seen taken, of 500
#   - the response shown by 100 loads through the share (and 200 locally),
#     and how many loads showed one
#   - a load of a 10-million-line waveform through the share against `cp` of
#     the same file to the mount
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$build"
state="$build/share-bench"
"$root/scripts/share_up.sh" "$state" >/dev/null
trap '"$root/scripts/share_down.sh" "$state"' EXIT
set -a
. "$state/env"
set +a
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "Server: $(smbd --version), client: smbnetfs $(dpkg-query -W -f='${Version}' smbnetfs), kernel $(uname -r)"
"$build/bench/korvane_session_bench" --benchmark_filter='Handover_Round_Trip|Load_Response|Ten_Million_Lines'
