#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz and runs each for a
# bounded time, one after another, from the seeds in fuzz/corpus/<target>.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# SECONDS is per target (default 60); the targets are parse_rate, wfm_lines,
# command_file, waveform_check, ctl_script and scpi_message (default all). The
# inputs that once found faults, in fuzz/regressions/<target>, are run first.
# The corpus a run grows stays in build-fuzz/corpus/<target>; an input that
# finds a fault is saved in build-fuzz/findings/<target>/ and ends the run
# with a failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(parse_rate wfm_lines command_file waveform_check ctl_script scpi_message)
build="$root/build-fuzz"

"$root/scripts/setup.sh" --tests
"$root/scripts/build.sh" "$build" -DCMAKE_CXX_COMPILER=clang++ -DKORVANE_SANITIZE=ON -DKORVANE_FUZZ=ON \
  -DKORVANE_BENCHMARKS=OFF -DBUILD_TESTING=OFF

# The targets' scratch files stay in the build folder.
export TMPDIR="$build/tmp"
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$TMPDIR" "$corpus" "$findings"
  inputs=("$corpus" "$root/fuzz/corpus/$target")
  [ -d "$root/fuzz/regressions/$target" ] && inputs+=("$root/fuzz/regressions/$target")
  echo "== $target: $seconds s"
  "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "${inputs[@]}"
done
