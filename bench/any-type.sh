#!/usr/bin/env bash
# One --any-type step against the same step at one type (-w 4), in one run:
# two 64 MiB states that differ in about one byte in a hundred (spread
# evenly: the worst case, every differing byte tested in every type), two
# that differ in a few hundred stretches as a game's do, then the real hunt's
# first two states. --decreased writes many lines, --decreased-by 100000
# almost none: the second measures the scan alone. Prints each time (best of three), the ratio and
# the cores. Usage: bench/any-type.sh [MARVEK_SCAN] [TESTS_DATA]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scan=${1:-$here/../build/release/cli/marvek-scan}
data=${2:-$here/../tests/data}
work=$(mktemp -d "${TMPDIR:-/tmp}/any-type-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import random, sys
random.seed(64)
size = 64 << 20
# Game-like contents: runs of zeros, small counters and noise.
block = bytearray(random.getrandbits(8) if random.random() < 0.3 else 0 for _ in range(1 << 16))
one = bytearray(block * (size // len(block)))
two = bytearray(one)
for _ in range(size // 100):
    i = random.randrange(size)
    two[i] = (two[i] - 1) & 0xFF
open(sys.argv[1] + '/one', 'wb').write(one)
open(sys.argv[1] + '/two', 'wb').write(two)
three = bytearray(one)
for _ in range(400):
    start = random.randrange(size - 4096)
    for i in range(start, start + random.randrange(16, 4096)):
        three[i] = (three[i] - 1) & 0xFF
open(sys.argv[1] + '/three', 'wb').write(three)
PY

best() {  # the best of three wall-clock seconds of the command
  local best=
  for _ in 1 2 3; do
    local start end took
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    took=$(echo "$end - $start" | bc)
    if [ -z "$best" ] || [ "$(echo "$took < $best" | bc)" = 1 ]; then best=$took; fi
  done
  echo "$best"
}
ratio() { echo "scale=2; $2 / $1" | bc; }

echo "cores: $(nproc)"
for pair in "64 MiB, spread|$work/one|$work/two" "64 MiB, stretches|$work/one|$work/three" \
            "hunt-1, hunt-2|$data/real-states/hunt/hunt-1.png|$data/real-states/hunt/hunt-2.png"; do
  IFS='|' read -r name a b <<<"$pair"
  for method in --decreased "--decreased-by 100000"; do
    raw=--raw
    [[ $a == *.png ]] && raw=
    # shellcheck disable=SC2086
    one=$(best "$scan" -w 4 $method $raw "$a" "$b" "$work/report")
    # shellcheck disable=SC2086
    any=$(best "$scan" --any-type $method $raw "$a" "$b" "$work/report")
    printf '%-18s %-22s -w 4: %6.3f s  --any-type: %6.3f s  ratio %s\n' "$name" "$method" "$one" "$any" \
      "$(ratio "$one" "$any")"
  done
done
