#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset release -DMARVEK_BUILD_TESTS=OFF -DMARVEK_BUILD_BENCH=OFF
cmake --build --preset release -j "$(nproc)" --target marvek-win
exec build/release/app/marvek-win
