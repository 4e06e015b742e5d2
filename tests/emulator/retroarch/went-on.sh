#!/usr/bin/env bash
# Reads a test cartridge's frame counter and gold (gold = start + 3 × frames)
# from a state with marvek-scan, and prints gold − 3 × counter (what the
# gold was at frame 0 of the run the state continues: the patched value
# less 3 × the counter it was patched at), then "on" when the counter is
# past FROM, the counter of the state that was patched, so the game went on
# from it; else the counter it holds.
#
#   went-on.sh SCAN STATE WIDTH COUNTER_OFFSET GOLD_OFFSET FROM
#
# Offsets are decoded offsets in decimal or 0x hex; WIDTH is the values'
# width in bytes (little-endian).
set -euo pipefail
[ $# -eq 6 ] || { echo "usage: went-on.sh SCAN STATE WIDTH COUNTER_OFFSET GOLD_OFFSET FROM" >&2; exit 2; }
scan=$1 state=$2 width=$3 counter_at=$(($4)) gold_at=$(($5)) from=$6
value() {
  "$scan" -w "$width" -r "$1:$(($1 + 1))" -u "$state" "$state" - 2>/dev/null |
    awk -F, -v at="$1" '$2 == at { print $3 }'
}
counter=$(value "$counter_at") gold=$(value "$gold_at")
[ -n "$counter" ] && [ -n "$gold" ] || { echo "went-on.sh: $state: no value read" >&2; exit 1; }
echo $((gold - 3 * counter))
if [ "$counter" -gt "$from" ]; then echo on; else echo "counter $counter"; fi
