#!/usr/bin/env bash
# One --any-type step against the same step at one type (-w 4): two 64 MiB
# states that differ in about one byte in a hundred (spread evenly: the worst
# case, every differing byte tested in every type), two that differ in a few
# hundred stretches as a game's do, two whose bytes nearly all differ (where
# --unchanged finds few matches), then the real hunt's first two states.
# --decreased and --increased write many lines, --decreased-by 100000 and
# --changed-by 100000 almost none: those measure the scan alone. Then a hunt
# of ten steps over two 32 MiB states with one byte in a hundred changed by
# some amount, each step within the report of the one before, at --threads
# 4, over every type against -w 4.
#
# Each time is the median of RUNS runs (default 5), the two commands of a
# row run in turn so that both see the same load; the ratio and the cores are
# printed. Usage: bench/any-type.sh [MARVEK_SCAN] [TESTS_DATA]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scan=${1:-$here/../build/release/cli/marvek-scan}
data=${2:-$here/../tests/data}
runs=${RUNS:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/any-type-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import os, random, sys
random.seed(64)
out = sys.argv[1] + '/'
size = 64 << 20
# Game-like contents: runs of zeros, small counters and noise.
block = bytearray(random.getrandbits(8) if random.random() < 0.3 else 0 for _ in range(1 << 16))
one = bytearray(block * (size // len(block)))
two = bytearray(one)
for _ in range(size // 100):
    i = random.randrange(size)
    two[i] = (two[i] - 1) & 0xFF
open(out + 'one', 'wb').write(one)
open(out + 'two', 'wb').write(two)
three = bytearray(one)
for _ in range(400):
    start = random.randrange(size - 4096)
    for i in range(start, start + random.randrange(16, 4096)):
        three[i] = (three[i] - 1) & 0xFF
open(out + 'three', 'wb').write(three)
# Nearly every byte changed: File 1's bytes with others of a random stream.
noise = random.randbytes(size)
four = (int.from_bytes(one, 'little') ^ int.from_bytes(noise, 'little')).to_bytes(size, 'little')
open(out + 'four', 'wb').write(four)
# The hunt's two states: half as large, one byte in a hundred changed by 1
# to 255.
half = size // 2
first = bytearray(one[:half])
second = bytearray(first)
for _ in range(half // 100):
    i = random.randrange(half)
    second[i] = (second[i] + random.randrange(1, 256)) & 0xFF
open(out + 'a', 'wb').write(first)
open(out + 'b', 'wb').write(second)
PY

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { echo "scale=2; $2 / $1" | bc; }

# Runs commands A and B in turn RUNS times; prints the median seconds of each.
interleaved() {
  local a=$1 b=$2 ta=() tb=() start
  for _ in $(seq "$runs"); do
    start=$(now); eval "$a" >/dev/null 2>&1 || true; ta+=("$(echo "$(now) - $start" | bc)")
    start=$(now); eval "$b" >/dev/null 2>&1 || true; tb+=("$(echo "$(now) - $start" | bc)")
  done
  echo "$(printf '%s\n' "${ta[@]}" | median) $(printf '%s\n' "${tb[@]}" | median)"
}

echo "cores: $(nproc), runs: $runs (medians)"
for row in "64 MiB, spread|$work/one|$work/two|--decreased;--decreased-by 100000;--increased" \
           "64 MiB, stretches|$work/one|$work/three|--decreased;--decreased-by 100000;--increased" \
           "64 MiB, all changed|$work/one|$work/four|--unchanged;--changed-by 100000" \
           "hunt-1, hunt-2|$data/real-states/hunt/hunt-1.png|$data/real-states/hunt/hunt-2.png|--decreased;--decreased-by 100000;--increased;--unchanged"; do
  IFS='|' read -r name a b methods <<<"$row"
  IFS=';' read -r -a list <<<"$methods"
  raw=--raw
  [[ $a == *.png ]] && raw=
  for method in "${list[@]}"; do
    read -r one any < <(interleaved "'$scan' -w 4 $method $raw '$a' '$b' '$work/report'" \
                                    "'$scan' --any-type $method $raw '$a' '$b' '$work/report'")
    printf '%-20s %-22s -w 4: %6.3f s  --any-type: %6.3f s  ratio %s\n' "$name" "$method" "$one" "$any" \
      "$(ratio "$one" "$any")"
  done
done

# The hunt: a full scan, then nine steps each within the report before,
# between the two states in either order. Every step keeps some candidates
# in both chains (the counts are printed), so that each reads and writes a
# report.
steps=("--changed-by 7|a|b" "--difference|b|a" "--decreased|b|a" "--increased|a|b" "--not-increased|b|a"
       "--changed-by-at-least 7|a|b" "--unchanged|a|a" "--not-decreased|a|b" "--increased-by 7|a|b"
       "--decreased-by 7|b|a")
hunt() {  # TYPE-OPTIONS REPORT-STEM: the ten steps
  local types=$1 stem=$2 k=0 within=
  for step in "${steps[@]}"; do
    IFS='|' read -r method x y <<<"$step"
    # shellcheck disable=SC2086
    "$scan" --threads 4 $types $within $method --raw "$work/$x" "$work/$y" "$work/$stem-$k" >/dev/null 2>&1 || true
    within="--within $work/$stem-$k"
    k=$((k + 1))
  done
}
read -r one any < <(interleaved "hunt '-w 4' w4" "hunt --any-type any")
printf '%-20s %-22s -w 4: %6.3f s  --any-type: %6.3f s  ratio %s\n' "ten steps, 32 MiB" "--threads 4" "$one" "$any" \
  "$(ratio "$one" "$any")"
counts() { for k in $(seq 0 9); do printf '%s ' "$(($(wc -l <"$work/$1-$k") - 1))"; done; }
echo "  matches step by step, -w 4: $(counts w4)"
echo "  matches step by step, --any-type: $(counts any)"
