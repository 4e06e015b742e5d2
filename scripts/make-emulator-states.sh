#!/usr/bin/env bash
# Makes the emulator-written test data of tests/data/emulator again from the
# committed sources: the probe cartridges (tests/emulator/roms), then
# their states as each emulator writes them:
#   libmgba 0.10     probe-gb.raw/.png, probe-gba.raw/.png, probe-dmg.raw
#                    (30 frames)
#   RetroArch + mGBA probe-gb.rzip.state, probe-gba.rzip.state,
#                    probe-dmg.rzip.state (30 frames)
#   fceux            probe-nes.fcs (compressed), probe-nes-raw.fcs (30 frames),
#                    probe-wram.fcs, probe-wram-raw.fcs (30 frames),
#                    probe-wram-60.fcs (60 frames)
# Needs what scripts/setup.sh installs. Everything is made in a scratch folder
# first; the data folder is touched only once every step has succeeded. The
# hunt/ folder and the hand-written cheats/ are not made here.
set -euo pipefail
cd "$(dirname "$0")/.."

data=tests/data/emulator
frames=30
probes=build/release/tests/emulator

cmake --preset release >/dev/null
cmake --build --preset release --target mgba-write-state mgba-read-state

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 tests/emulator/roms/make_test_roms.py "$work"
for system in gb gba; do
  "$probes/mgba-write-state" "$work/probe.$system" $frames "$work/probe-$system.raw"
  "$probes/mgba-write-state" "$work/probe.$system" $frames "$work/probe-$system.png" --screenshot
  tests/emulator/retroarch/retroarch-run.sh "$work/probe.$system" $frames "$work/probe-$system.rzip.state"
done
"$probes/mgba-write-state" "$work/probe-dmg.gb" $frames "$work/probe-dmg.raw"
tests/emulator/retroarch/retroarch-run.sh "$work/probe-dmg.gb" $frames "$work/probe-dmg.rzip.state"
tests/emulator/fceux/fceux-run.sh "$work/probe.nes" $frames \
  --save "$work/probe-nes.fcs" "$work/probe-nes-raw.fcs" >/dev/null
tests/emulator/fceux/fceux-run.sh "$work/probe-wram.nes" $frames \
  --save "$work/probe-wram.fcs" "$work/probe-wram-raw.fcs" >/dev/null
tests/emulator/fceux/fceux-run.sh "$work/probe-wram.nes" $((2 * frames)) \
  --save "$work/probe-wram-60.fcs" "$work/probe-wram-60-raw.fcs" >/dev/null

mkdir -p "$data"
for f in probe.gb probe-dmg.gb probe.gba probe.nes probe-wram.nes \
         probe-gb.raw probe-gb.png probe-gb.rzip.state probe-dmg.raw probe-dmg.rzip.state \
         probe-gba.raw probe-gba.png probe-gba.rzip.state \
         probe-nes.fcs probe-nes-raw.fcs probe-wram.fcs probe-wram-raw.fcs probe-wram-60.fcs; do
  cp "$work/$f" "$data/$f"
done
echo "Made again in $data; tests/emulator/find_known_values.py shows where the values lie."
