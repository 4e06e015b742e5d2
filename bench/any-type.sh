#!/usr/bin/env bash
# One --any-type step against the same step at one type (-w 4), in one run:
# two 64 MiB states that differ in about one byte in a hundred, then the real
# hunt's first two states. Prints each time (best of three), the ratio and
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
for pair in "64 MiB states|$work/one|$work/two" \
            "hunt-1, hunt-2|$data/real-states/hunt/hunt-1.png|$data/real-states/hunt/hunt-2.png"; do
  IFS='|' read -r name a b <<<"$pair"
  for method in --decreased --unchanged; do
    one=$(best "$scan" -w 4 "$method" --raw "$a" "$b" "$work/report")
    any=$(best "$scan" --any-type "$method" --raw "$a" "$b" "$work/report")
    if [[ $a == *.png ]]; then
      one=$(best "$scan" -w 4 "$method" "$a" "$b" "$work/report")
      any=$(best "$scan" --any-type "$method" "$a" "$b" "$work/report")
    fi
    printf '%-16s %-12s -w 4: %6.3f s  --any-type: %6.3f s  ratio %s\n' "$name" "$method" "$one" "$any" \
      "$(ratio "$one" "$any")"
  done
done
