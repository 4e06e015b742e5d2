#!/usr/bin/env bash
# Renders the program's windows to PNG files under docs/, without a display.
# Usage: scripts/render-screenshots.sh [BUILD_DIR]   (default build/screens)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/screens}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARVEK_BUILD_GUI=ON -DMARVEK_BUILD_TESTS=OFF -DMARVEK_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target marvek-screens marvek-search-screen

screens="$build/tools/render_screens/marvek-screens"
mkdir -p "$root/docs"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"

# One line per window: its name for marvek-screens and the picture it makes.
while read -r window picture; do
  "$screens" "$window" "$root/docs/$picture"
  echo "docs/$picture"
done <<'WINDOWS'
main main-window.png
howto howto-window.png
about about-window.png
WINDOWS

# The search window in the middle of a hunt.
"$build/tools/render_screens/marvek-search-screen" "$root/docs/search-window.png"
echo docs/search-window.png
