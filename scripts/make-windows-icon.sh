#!/usr/bin/env bash
# Makes the Windows icon (ICO) from the project's one icon, data/tidra.svg, at the sizes Windows
# shows: 16, 24, 32 and 48 pixels as bitmaps, 256 as PNG. Needs rsvg-convert (librsvg2-bin) and
# icotool (icoutils).
#   make-windows-icon.sh SVG ICO
set -euo pipefail
svg=$1
ico=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 16 24 32 48 256; do
  rsvg-convert -w "$size" -h "$size" "$svg" -o "$work/$size.png"
done
icotool -c -o "$ico" "$work/16.png" "$work/24.png" "$work/32.png" "$work/48.png" -r "$work/256.png"
