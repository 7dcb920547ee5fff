#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan and runs the plain test suites there (the share suite runs on the
# normal build only, through scripts/share_test.sh). A sanitizer report from any
# process a test starts (the simulator, the program) fails the run as well,
# even when that test passed: such a report lands in a file or in the test's
# output, which are both searched after the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-asan"
. "$root/scripts/phase.sh"
phase_begin "sanitizer build"
"$root/scripts/build.sh" "$build" -DKORVANE_SANITIZE=ON -DKORVANE_BENCHMARKS=OFF
phase_end done

reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_string_checks=1:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen

# The package is made from the plain build (scripts/test.sh tests it there),
# not from this one.
phase_begin "sanitized suites"
cd "$build"
status=0
ctest --output-on-failure --no-tests=error -j "$(nproc)" --timeout 300 --label-exclude "package|share" \
  --test-output-size-passed 10000000 --output-junit "$reports/tests.xml" 2>&1 |
  tee "$reports/ctest.txt" || status=$?
findings=false

for report in "$reports"/asan.*; do
  [ -e "$report" ] || continue
  echo "Sanitizer report $report:"
  cat "$report"
  findings=true
done
if grep -q "runtime error:" "$reports/tests.xml"; then
  echo "UndefinedBehaviorSanitizer reports in the test output:"
  grep -A 12 "runtime error:" "$reports/tests.xml"
  findings=true
fi
verdict=passed
if [ "$status" -ne 0 ]; then
  verdict=FAILED
elif $findings; then
  verdict="FAILED on the sanitizer reports above"
  status=1
fi
phase_end "$verdict, $(phase_count "$reports/ctest.txt")"
exit "$status"
