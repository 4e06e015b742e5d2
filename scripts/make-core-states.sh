#!/usr/bin/env bash
# Makes the states of tests/data/emulator/cores again, as RetroArch 1.14's
# cores write them (RZIP around RASTATE, 30 frames), from the committed test
# cartridges:
#   bsnes-mercury   snes.rzip.state, snes-ppu.rzip.state,
#                   snes-sram-2k/-8k/-32k.rzip.state
#                   (tests/emulator/roms/snes, built again by its build.sh)
#   Nestopia        nestopia.rzip.state (tests/emulator/roms/nes/nes.nes),
#                   nestopia-wram.rzip.state (tests/data/emulator/probe-wram.nes)
#   DeSmuME         nds.rzip.state (tests/emulator/roms/nds/nds.nds)
# Needs what scripts/setup.sh installs. Everything is made in a scratch folder
# first; the data folder is touched only once every step has succeeded.
set -euo pipefail
cd "$(dirname "$0")/.."

data=tests/data/emulator/cores
frames=30
run=tests/emulator/retroarch/retroarch-run.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp tests/emulator/roms/snes/snes.s tests/emulator/roms/snes/snes-sram.s tests/emulator/roms/snes/snes.cfg \
  tests/emulator/roms/snes/build.sh "$work/"
"$work/build.sh"
for rom in snes snes-ppu snes-sram-2k snes-sram-8k snes-sram-32k; do
  cmp -s "$work/$rom.sfc" "tests/emulator/roms/snes/$rom.sfc" ||
    { echo "make-core-states.sh: $rom.sfc built again differs from the committed one" >&2; exit 1; }
  "$run" --core bsnes_mercury_balanced "$work/$rom.sfc" $frames "$work/$rom.rzip.state"
done
"$run" --core nestopia tests/emulator/roms/nes/nes.nes $frames "$work/nestopia.rzip.state"
"$run" --core nestopia tests/data/emulator/probe-wram.nes $frames "$work/nestopia-wram.rzip.state"
"$run" --core desmume tests/emulator/roms/nds/nds.nds $frames "$work/nds.rzip.state"

mkdir -p "$data"
for f in snes snes-ppu snes-sram-2k snes-sram-8k snes-sram-32k nestopia nestopia-wram nds; do
  cp "$work/$f.rzip.state" "$data/$f.rzip.state"
done
echo "Made again in $data."
