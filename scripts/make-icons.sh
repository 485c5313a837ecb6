#!/usr/bin/env bash
# Renders the program's icon (resources/icons/lumora.svg) into the PNG sizes of the hicolor theme that are
# installed beside the SVG. Run it after changing the SVG and commit the PNGs (needs librsvg2-bin).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" "$top/resources/icons/lumora.svg" -o "$top/resources/icons/hicolor/lumora-$size.png"
done
