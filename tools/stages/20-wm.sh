#!/bin/sh
# The windows under Xvfb and openbox at two screen sizes: where each window
# stands on its first showing and on later ones (the results window after
# the second and tenth search, a browse window after others were closed, the
# help window and a message box shown again), read back from the X server,
# and which one is active after an arrangement; then, on the larger screen,
# the windows as a screen reader finds them on a private session bus with
# its at-spi bus (tests/ui/a11y/atspi_windows.py). Uses the build that
# 10-build-test left in build/ (or the build tree MIZUTORI_BUILD_DIR names).
# Screenshots of the first showings go to build/wm-shots/.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${MIZUTORI_BUILD_DIR:-$root/build}"
tests="$build/tests/ui/gui_wm_tests"
shots="$build/wm-shots"
[ -x "$tests" ] || cmake --build "$build" -j "$(nproc)" --target gui_wm_tests
[ -x "$build/mizutori" ] || cmake --build "$build" -j "$(nproc)" --target mizutori
rm -rf "$shots"
# Everything the stage writes stays in the build tree, Qt's runtime folder too.
work="$build/wm-stage"
rm -rf "$work"
mkdir -p "$work"
mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR="$work/runtime"
export XDG_RUNTIME_DIR
xvfb=""
wm=""
stop() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  wm=""
  xvfb=""
}
trap 'stop; rm -rf "$work"' EXIT INT TERM

for size in 1024x768 640x480; do
  echo "-- screen $size"
  # Xvfb picks a free display and writes its number once it is ready.
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  i=0
  while [ ! -s "$work/display" ]; do
    i=$((i + 1))
    [ "$i" -lt 100 ] || { cat "$work/xvfb.log"; exit 1; }
    sleep 0.1
  done
  DISPLAY=":$(head -n 1 "$work/display")"
  export DISPLAY
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm=$!
  # Ready once it has announced itself on the root window.
  i=0
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    i=$((i + 1))
    [ "$i" -lt 100 ] || { cat "$work/openbox.log"; exit 1; }
    sleep 0.1
  done
  QT_QPA_PLATFORM=xcb MIZUTORI_SHOTS="$shots" "$tests" --gtest_filter=-WithoutFramesAhead.*
  # In a process of its own: no window framed before it.
  QT_QPA_PLATFORM=xcb "$tests" --gtest_filter=WithoutFramesAhead.*
  if [ "$size" = 1024x768 ]; then
    t=$(date +%s)
    # Debian's own Python, which has pyatspi, whatever python3 comes first.
    dbus-run-session -- /usr/bin/python3 "$root/tests/ui/a11y/atspi_windows.py" \
      "$build/mizutori" "$work"
    echo "-- at-spi: $(($(date +%s) - t)) s"
  fi
  stop
done
echo "screenshots in $shots"
