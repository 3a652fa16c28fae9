#!/bin/sh
# Installs what is missing, builds the program alone (no tests, no
# benchmarks) into build-run/ and starts it; arguments go to the program.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/deps.sh" run
. "$root/tools/ccache.sh"
cmake -S "$root" -B "$root/build-run" -DCMAKE_BUILD_TYPE=Release \
  -DMIZUTORI_BUILD_TESTS=OFF -DMIZUTORI_BUILD_BENCH=OFF $launcher >/dev/null
cmake --build "$root/build-run" -j "$(nproc)" --target mizutori
exec "$root/build-run/mizutori" "$@"
