#!/bin/sh
# The scan tests on emulated processors, so that every kernel runs whatever
# this machine has: Nehalem (SSE2, no AVX2) and Haswell (AVX2, no AVX-512).
# Uses the gcc build that 10-build-test leaves in build/.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
tests="$root/build/tests/core/search_tests"
if [ ! -x "$tests" ]; then
  echo "no $tests: run 10-build-test first" >&2
  exit 1
fi
# The scan tests only: the others walk trees or run the console tool, which
# an emulated processor adds nothing to.
filter='KernelsAndBlocks.*:Scan.*:Scan/*'
status=0
echo "-- this machine's processor"
"$tests" --gtest_filter='KernelsAndBlocks.EventsAtBlockStarts' | grep '^\[ kernels  \]'
for cpu in Nehalem Haswell; do
  echo "-- scan tests under qemu-x86_64 -cpu $cpu"
  log="$(mktemp)"
  if ! qemu-x86_64 -cpu "$cpu" "$tests" --gtest_filter="$filter" >"$log" 2>&1; then
    cat "$log"
    status=1
  fi
  # Which kernels ran, and which this model cannot run.
  grep '^\[ kernels  \]' "$log" || { echo "no kernel report from the tests" >&2; status=1; }
  tail -n 1 "$log"
  rm -f "$log"
done
exit "$status"
