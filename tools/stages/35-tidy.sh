#!/bin/sh
# clang-tidy's bugprone and performance checks (.clang-tidy) over the core's
# sources, with the compile commands of the clang build of stage 30; any
# finding fails.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build-clang-asan"
if [ ! -f "$build/compile_commands.json" ]; then
  # Run on its own: the compile commands of a clang configuration suffice.
  build="$root/build-tidy"
  cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DMIZUTORI_GUI=OFF >/dev/null
fi
# shellcheck disable=SC2046
run-clang-tidy -quiet -p "$build" -j "$(nproc)" $(cat "$build/core-sources.txt")
