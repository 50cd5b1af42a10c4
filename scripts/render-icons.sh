#!/usr/bin/env bash
# Renders the PNG sizes of the console's icon from its SVG into packaging/icons/png/.
# The PNGs are kept in the repository, so building needs no SVG renderer; run this again after
# changing the SVG (needs rsvg-convert, package librsvg2-bin).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
icons="$here/packaging/icons"
command -v rsvg-convert >/dev/null || { echo "render-icons.sh: rsvg-convert missing (apt-get install librsvg2-bin)" >&2; exit 1; }
mkdir -p "$icons/png"
# The sizes the hicolor theme and the window use; packaging/CMakeLists.txt installs the same list.
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$icons/remote-debugger.svg" -o "$icons/png/remote-debugger-$size.png"
done
echo "Rendered $(ls "$icons/png" | wc -l) sizes into $icons/png"
