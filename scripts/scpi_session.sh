# Sourced by the scripts that run korvane_ctl serve against the controller
# simulator for a while (the SCPI client test, the serve benchmark): a
# scratch folder, the simulator on a share in it and the server in its work
# folder, all stopped and removed when the script ends.
#   scpi_session_start CTL SIMULATOR SCRATCH   then $server_port, $server_pid
#   wait_for_line FILE PATTERN                 prints the first matching line
# A caller may define fail MESSAGE before sourcing; by default it prints the
# message and ends the script.

declare -F fail >/dev/null || fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

pids=()
scratch=""
scpi_session_end() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -z "$scratch" ] || rm -rf "$scratch"
}
trap scpi_session_end EXIT

wait_for_line() {
  for _ in $(seq 200); do
    if line=$(grep -m1 -E "$2" "$1"); then
      echo "$line"
      return 0
    fi
    sleep 0.05
  done
  fail "no line matching '$2' in $1: $(cat "$1")"
}

# The simulator on SCRATCH/share (journal SCRATCH/journal), polling every
# millisecond, and the server on a free port in SCRATCH/work, pointed at it.
scpi_session_start() {
  local ctl=$1 simulator=$2
  scratch=$3
  mkdir -p "$scratch/share" "$scratch/work"
  "$simulator" --share "$scratch/share" --journal "$scratch/journal" --poll-ms 1 >"$scratch/simulator.out" &
  pids+=($!)
  wait_for_line "$scratch/simulator.out" '^ready:' >/dev/null
  export KORVANE_HOST=localhost KORVANE_SHARE="$scratch/share"
  (cd "$scratch/work" && exec "$ctl" serve --port 0) >"$scratch/serve.out" &
  server_pid=$!
  pids+=("$server_pid")
  server_port=$(wait_for_line "$scratch/serve.out" '^listening on 127\.0\.0\.1:[0-9]+$')
  server_port=${server_port##*:}
}
