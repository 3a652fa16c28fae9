#!/bin/sh
# clang builds the fuzzers in fuzz/ with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/ and runs each for about 30 s
# from its seeds in fuzz/corpus/<name>/, as many at a time as there are
# cores. Any finding fails; its input is kept in build-fuzz/findings/.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
. "$root/tools/ccache.sh"
build="$root/build-fuzz"
seconds="${MIZUTORI_FUZZ_SECONDS:-30}"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ $launcher -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
  -DMIZUTORI_SANITIZE=address,undefined -DMIZUTORI_FUZZ=ON -DMIZUTORI_GUI=OFF \
  -DMIZUTORI_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzzers
findings="$build/findings"
mkdir -p "$findings"

# Runs one fuzzer; what it finds goes to the build tree's corpus, never to
# the seeds.
fuzz() {
  mkdir -p "$build/corpus/$1"
  "$build/fuzz/$1" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/$1-" "$build/corpus/$1" "$root/fuzz/corpus/$1" \
    >"$build/$1.log" 2>&1
}

status=0
set -- $(cd "$root/fuzz/corpus" && ls)
while [ "$#" -gt 0 ]; do
  running=""
  while [ "$#" -gt 0 ] && [ "$(echo $running | wc -w)" -lt "$(nproc)" ]; do
    fuzz "$1" &
    running="$running $!:$1"
    shift
  done
  for job in $running; do
    name="${job#*:}"
    if wait "${job%%:*}"; then
      echo "$name: $(grep '^Done' "$build/$name.log")"
    else
      echo "$name: FINDING"
      tail -n 40 "$build/$name.log"
      status=1
    fi
  done
done
exit "$status"
