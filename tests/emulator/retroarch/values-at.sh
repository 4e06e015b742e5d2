#!/usr/bin/env bash
# Prints, a line each, the values at decoded offsets of a state, read with
# marvek-scan: what a cheat applied by the emulator left there.
#
#   values-at.sh SCAN STATE WIDTH OFFSET...
#
# Offsets are decoded offsets in decimal or 0x hex; WIDTH is the values'
# width in bytes (little-endian).
set -euo pipefail
[ $# -ge 4 ] || { echo "usage: values-at.sh SCAN STATE WIDTH OFFSET..." >&2; exit 2; }
scan=$1 state=$2 width=$3
shift 3
for offset in "$@"; do
  at=$((offset))
  value=$("$scan" -w "$width" -r "$at:$((at + 1))" -u "$state" "$state" - 2>/dev/null |
    awk -F, -v at="$at" '$2 == at { print $3 }')
  [ -n "$value" ] || { echo "values-at.sh: $state: no value read at $offset" >&2; exit 1; }
  echo "$value"
done
