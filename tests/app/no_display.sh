#!/bin/sh
# The program started outside a desktop session: no display named, or one
# that does not open. It says so in both languages on standard error and
# ends with 1; it was Qt's English abort (134). Usage: no_display.sh PROGRAM
# SCRATCH (SCRATCH is emptied and holds the home and runtime folders).
set -eu
program="$1"
scratch="$2"
rm -rf "$scratch"
mkdir -p "$scratch/home"
mkdir -m 700 "$scratch/runtime"
printf '%s\n' \
  "mizutori: デスクトップのセッション(X11 または Wayland)が必要です。開けるディスプレイがありません(DISPLAY、WAYLAND_DISPLAY)。" \
  "mizutori: a desktop session (X11 or Wayland) is needed; there is no display to open (DISPLAY, WAYLAND_DISPLAY)." \
  >"$scratch/expected"
fail=0
# Each case: the variables beside PATH, HOME and XDG_RUNTIME_DIR.
for vars in "" "DISPLAY=" "DISPLAY=:999" "DISPLAY=:999 WAYLAND_DISPLAY="; do
  status=0
  # shellcheck disable=SC2086
  env -i PATH=/usr/bin:/bin HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" $vars \
    "$program" >"$scratch/out" 2>"$scratch/err" || status=$?
  if [ "$status" -ne 1 ] || ! cmp -s "$scratch/err" "$scratch/expected" || [ -s "$scratch/out" ]; then
    echo "with '$vars': exit $status (expected 1), standard error:"
    cat "$scratch/err"
    fail=1
  fi
done
exit "$fail"
