#!/bin/sh
# The gcc build with warnings as errors, the benchmarks built too so that
# they keep compiling, and every test, headless.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
"$root/tools/build.sh" -DMIZUTORI_WERROR=ON -DMIZUTORI_BUILD_BENCH=ON
cd "$root/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
