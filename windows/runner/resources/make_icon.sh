#!/usr/bin/env bash
# Draws velmora's application icon (a white "V" chevron on a teal disc) and
# writes app_icon.ico with the usual sizes. Needs ImageMagick's convert.
# The .ico is committed; rerun this only to change the design.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

convert -size 256x256 xc:none \
  -fill '#0f766e' -draw 'circle 128,128 128,8' \
  -fill '#14b8a6' -draw 'circle 128,128 128,24' \
  -fill white -stroke white -strokewidth 2 \
  -draw 'polygon 64,72 100,72 128,156 156,72 192,72 142,196 114,196' \
  "$tmp/icon-256.png"

sizes=(16 24 32 48 64 256)
files=()
for s in "${sizes[@]}"; do
  convert "$tmp/icon-256.png" -resize "${s}x${s}" "$tmp/icon-$s.png" 2>/dev/null ||
    cp "$tmp/icon-256.png" "$tmp/icon-$s.png"
  files+=("$tmp/icon-$s.png")
done
convert "${files[@]}" "$here/app_icon.ico"
echo "wrote $here/app_icon.ico"
