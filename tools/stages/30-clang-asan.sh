#!/bin/sh
# clang builds everything but the benchmarks (warnings as errors) with
# AddressSanitizer and UndefinedBehaviorSanitizer into build-clang-asan/ and
# runs every test under them, headless; the first finding ends its test with
# a failure. The benchmarks run by hand, on a plain build.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
. "$root/tools/ccache.sh"
build="$root/build-clang-asan"
# -O1 with line tables: quick to build, and every finding names its line.
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ $launcher -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
  -DMIZUTORI_SANITIZE=address,undefined -DMIZUTORI_BUILD_BENCH=OFF -DMIZUTORI_WERROR=ON
cmake --build "$build" -j "$(nproc)"
cd "$build"
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
UBSAN_OPTIONS=print_stacktrace=1 \
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
