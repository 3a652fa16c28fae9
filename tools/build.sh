#!/bin/sh
# Configures and builds into build/ at the repository root.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/tools/ccache.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release $launcher "$@"
cmake --build "$root/build" -j "$(nproc)"
