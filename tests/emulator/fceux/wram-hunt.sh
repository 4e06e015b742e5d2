#!/usr/bin/env bash
# A value in a NES cartridge's work RAM, from the search to the game: the
# frame count of probe-wram.nes at $6200 found by marvek-scan in two FCEUX
# states (it went up, searched in WRAM alone), named by --where, set to 200
# by --patch in a copy of the later state, and read by fceux from that copy.
# Prints the --where line and the byte fceux reads at $6200.
#
#   wram-hunt.sh MARVEK_SCAN ROM EARLIER.fcs LATER.fcs
#
# fceux runs through fceux-run.sh (FCEUX in the environment names it).
set -euo pipefail

[ $# -eq 4 ] || { echo "usage: wram-hunt.sh MARVEK_SCAN ROM EARLIER.fcs LATER.fcs" >&2; exit 2; }
scan=$1 rom=$2 earlier=$3 later=$4
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/marvek-wram-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$scan" --region WRAM --increased "$earlier" "$later" "$work/found.txt" 2>/dev/null
# The report's lines after its header: COUNT,OFFSET,VALUE,VALUE.
offsets=$(tail -n +2 "$work/found.txt" | cut -d, -f2 | tr -d '\r')
[ "$(echo "$offsets" | wc -l)" -eq 1 ] || { echo "wram-hunt.sh: not one offset found: $offsets" >&2; exit 1; }
"$scan" --where "$offsets" "$later"
"$scan" --patch "$offsets=200" "$later" "$work/patched.fcs" 2>/dev/null
"$here/fceux-run.sh" "$rom" 0 --state "$work/patched.fcs" 0x6200
