#!/bin/sh
# clang-tidy's bugprone and performance checks (.clang-tidy) over every
# source of the core, the windows, the program and mizutori-scan, with the
# compile commands of the clang build of stage 30; any finding fails.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build-clang-asan"
if [ ! -f "$build/compile_commands.json" ]; then
  # Run on its own: the compile commands of a clang configuration suffice.
  build="$root/build-tidy"
  cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DMIZUTORI_BUILD_TESTS=OFF \
    -DMIZUTORI_BUILD_BENCH=OFF >/dev/null
fi
# The sources themselves, by their place in the tree: what the build
# generates (Qt's meta-object code) lies in the build tree and is left out.
# A source that passed and has not changed since, headers included, is not
# checked again (tools/tidy.py).
python3 "$root/tools/tidy.py" "$build" "$root" core ui app cli
