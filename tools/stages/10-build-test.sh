#!/bin/sh
# The gcc build with warnings as errors and every test, headless.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
"$root/tools/build.sh" -DMIZUTORI_WERROR=ON
cd "$root/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
