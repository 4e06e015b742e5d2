#!/usr/bin/env bash
# Prints the u16 at OFFSET (decimal) of a state's decoded content, read by
# marvek-scan itself (options such as --big-endian go to it).
#
#   read-u16.sh SCAN STATE OFFSET [marvek-scan options...]
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: read-u16.sh SCAN STATE OFFSET [options...]" >&2; exit 2; }
scan=$1 state=$2 offset=$3
shift 3
"$scan" -w 2 "$@" -r "$offset:$((offset + 1))" -u "$state" "$state" - 2>/dev/null | tr -d '\r' | sed -n '2s/.*,//p'
