#!/usr/bin/env bash
# Installs what is missing, builds the desktop program and marvek-scan, and
# starts the desktop program.
set -euo pipefail
cd "$(dirname "$0")/.."

# The window needs a display: say so before anything is installed or built.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "scripts/run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); start it from a desktop session, or use marvek-scan" >&2
  exit 1
fi

scripts/setup.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)" --target marvek-win marvek-scan
exec build/release/app/marvek-win
