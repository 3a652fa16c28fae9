#!/bin/sh
# clang builds the core and its tests with ThreadSanitizer into build-tsan/
# (no windows: Qt itself is not instrumented) and runs them; the first data
# race or lock-order fault ends its test with a failure.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
. "$root/tools/ccache.sh"
build="$root/build-tsan"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ $launcher -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
  -DMIZUTORI_SANITIZE=thread -DMIZUTORI_GUI=OFF -DMIZUTORI_WERROR=ON
cmake --build "$build" -j "$(nproc)"
cd "$build"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --output-on-failure -j "$(nproc)"
