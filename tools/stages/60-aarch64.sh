#!/bin/sh
# The core, mizutori-scan and the tests that need no Qt, cross-built for
# aarch64 and run under qemu-aarch64 (called directly: no binfmt needed);
# then mizutori-scan's output on a generated tree against the native one in
# build/, which 10-build-test leaves.
#
# The programs carry their C++ runtime and load the C library of Debian's
# libc6:arm64, unpacked into the build tree, by its path there: its
# converters (gconv) are what iconv opens for code page 932, and they must
# come from the same C library as the one that loads them.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
. "$root/tools/ccache.sh"
build="$root/build-aarch64"
native="$root/build/mizutori-scan"
jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
if [ ! -x "$native" ]; then
  echo "no $native: run 10-build-test first" >&2
  exit 1
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

sysroot="$build/arm64-root"
if [ ! -e "$sysroot/lib/aarch64-linux-gnu/ld-linux-aarch64.so.1" ]; then
  echo "-- the arm64 C library"
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $SUDO dpkg --add-architecture arm64
  fi
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  debs="$build/debs"
  mkdir -p "$debs" "$sysroot"
  (cd "$debs" && rm -f libc6_*.deb && apt-get download -qq libc6:arm64)
  dpkg-deb -x "$debs"/libc6_*_arm64.deb "$sysroot"
fi
# For the arm64 programs only (this machine's own would load these too).
gconv="$sysroot/usr/lib/aarch64-linux-gnu/gconv"

mkdir -p "$build"
echo "-- cross build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release $launcher \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DMIZUTORI_GUI=OFF -DMIZUTORI_BUILD_BENCH=OFF -DMIZUTORI_BUILD_TESTS=ON \
  -DMIZUTORI_GTEST_SOURCE=/usr/src/googletest -DMIZUTORI_AARCH64_RUNTIME="$sysroot" \
  -DMIZUTORI_WERROR=ON >"$build/configure.log" ||
  { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs"

status=0
echo "-- tests under qemu-aarch64"
GCONV_PATH="$gconv" qemu-aarch64 "$build/tests/core/search_tests" \
  --gtest_filter='KernelsAndBlocks.EventsAtBlockStarts' | grep '^\[ kernels  \]'
(cd "$build" && GCONV_PATH="$gconv" ctest --output-on-failure -j "$jobs") || status=1

echo "-- mizutori-scan on aarch64 against this machine's"
tree="$build/compare-tree"
if [ ! -d "$tree" ]; then
  python3 "$root/bench/make_tree.py" "$tree" --mb 8 >/dev/null
fi
compare() {
  "$native" "$@" "$tree" >"$build/native.out" 2>"$build/native.err" || true
  GCONV_PATH="$gconv" qemu-aarch64 "$build/mizutori-scan" "$@" "$tree" >"$build/arm.out" 2>"$build/arm.err" || true
  if cmp -s "$build/native.out" "$build/arm.out" && cmp -s "$build/native.err" "$build/arm.err"; then
    echo "same: $* ($(wc -l <"$build/native.out") entries)"
  else
    echo "DIFFERENT: $*" >&2
    diff "$build/native.out" "$build/arm.out" | head -n 20 >&2 || true
    status=1
  fi
}
compare mizutori
compare --case Mizutori
compare 水鳥
compare --trail .txt ます
compare zzzznothing
exit "$status"
