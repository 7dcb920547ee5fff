# Sourced by the test scripts: a banner as each phase of a run starts, and at
# the end one line per phase with its result and time. The scripts a run
# starts add their phases to the same summary (the file KORVANE_PHASE_LOG).
#   phase_begin NAME; ... phase_end RESULT      or   phase_begin NAME; phase_ctest ARGS...
# The script that sourced this first prints the summary when it ends, a phase
# left open counting as failed.

phase_name=""
if [ -z "${KORVANE_PHASE_LOG:-}" ]; then
  KORVANE_PHASE_LOG=$(mktemp)
  export KORVANE_PHASE_LOG
  trap 'phase_summary' EXIT
else
  trap '[ -z "$phase_name" ] || phase_end FAILED' EXIT
fi

phase_begin() {
  phase_name=$1
  phase_start=$SECONDS
  printf '\n===== %s =====\n' "$phase_name"
}

phase_end() {
  printf '  %-17s %s (%d s)\n' "$phase_name:" "$1" $((SECONDS - phase_start)) >>"$KORVANE_PHASE_LOG"
  phase_name=""
}

# Runs CTest with these arguments, its output shown as it comes, and ends the
# phase with CTest's own count. Returns CTest's status.
phase_ctest() {
  local output status=0 verdict=passed
  output=$(mktemp)
  ctest "$@" 2>&1 | tee "$output" || status=$?
  [ "$status" -eq 0 ] || verdict=FAILED
  phase_end "$verdict, $(phase_count "$output")"
  rm -f "$output"
  return "$status"
}

# CTest's count line in an output ("100% tests passed, 0 tests failed out of 186").
phase_count() {
  grep -Eo '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1 ||
    echo "no test count"
}

phase_summary() {
  [ -z "$phase_name" ] || phase_end FAILED
  printf '\n===== summary =====\n'
  cat "$KORVANE_PHASE_LOG"
  rm -f "$KORVANE_PHASE_LOG"
}
