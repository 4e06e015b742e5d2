#!/usr/bin/env bash
# Whether a test cartridge went on from a patched state: its frame counter
# (u16 at COUNTER, a decimal offset) and its gold (u16 right after it, 3
# more every frame), read with marvek-scan in the patched copy and in the
# state the emulator saved after loading it. Prints "the gold went on from
# G" (G: the copy's gold) when the counter moved and the gold grew by 3 for
# each frame it counted (modulo 2^16: a fast emulator wraps them), else what
# it read. For emulators that run for a wall-clock time, whose count of
# frames is not known in advance.
#
#   gold-check.sh SCAN COPY AFTER COUNTER [--big-endian]
set -euo pipefail
[ $# -ge 4 ] || { echo "usage: gold-check.sh SCAN COPY AFTER COUNTER [--big-endian]" >&2; exit 2; }
scan=$1 copy=$2 after=$3 counter=$4
shift 4
read=$(dirname "$0")/read-u16.sh
c0=$("$read" "$scan" "$copy" "$counter" "$@")
g0=$("$read" "$scan" "$copy" "$((counter + 2))" "$@")
c1=$("$read" "$scan" "$after" "$counter" "$@")
g1=$("$read" "$scan" "$after" "$((counter + 2))" "$@")
for v in "${c0:-}" "${g0:-}" "${c1:-}" "${g1:-}"; do
  case $v in ''|*[!0-9]*) echo "no counter and gold at $counter: copy '${c0:-} ${g0:-}', after '${c1:-} ${g1:-}'"; exit 0 ;; esac
done
frames=$(( (c1 - c0 + 65536) % 65536 ))
if [ "$frames" -gt 0 ] && [ $(( (g0 + 3 * frames) % 65536 )) -eq "$g1" ]; then
  echo "the gold went on from $g0"
else
  echo "counter $c0 -> $c1, gold $g0 -> $g1"
fi
