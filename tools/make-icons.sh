#!/bin/sh
# Renders the program's scalable icon into the hicolor PNG sizes under
# data/icons/hicolor/. Run it after changing data/icons/org.example.Mizutori.svg
# and commit the PNGs with it.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
icons="$root/data/icons"
svg="$icons/org.example.Mizutori.svg"
for size in 16 22 24 32 48 64 128 256; do
  dir="$icons/hicolor/${size}x${size}/apps"
  mkdir -p "$dir"
  rsvg-convert -w "$size" -h "$size" "$svg" -o "$dir/org.example.Mizutori.png"
done
