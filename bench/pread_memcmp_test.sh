#!/usr/bin/env bash
# pread-memcmp on T threads gives the answer of one thread: the exit status
# and the line it prints, for pairs whose differences lie in other threads'
# stretches, in a last partial block, or past the shorter file's end.
#
#   pread_memcmp_test.sh PREAD_MEMCMP
set -euo pipefail
tool=$(realpath "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

MiB=$((1 << 20))
head -c $((5 * MiB + 3)) /dev/urandom >base
poke() { # FILE OFFSET: changes the byte at OFFSET (from 0)
  local byte
  byte=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
  printf "\\$(printf '%03o' $(((byte + 1) % 256)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
cp base equal
cp base late && poke late $((4 * MiB + 9))
cp base two && poke two $((4 * MiB + 9)) && poke two $((MiB + 5))
cp base tail && poke tail $((5 * MiB + 2))
cp base first && poke first 0
cp base longer && printf 'xyz' >>longer

failures=0
# CASE FILE EXPECTED-STATUS EXPECTED-OUTPUT [--all]
check() {
  local name=$1 file=$2 status=$3 expected=$4 all=${5:-}
  local t got code
  for t in 1 2 3 8 64; do
    code=0
    got=$("$tool" $all --threads "$t" base "$file") || code=$?
    if [ "$code" != "$status" ] || [ "$got" != "$expected" ]; then
      echo "FAIL $name, --threads $t: status $code, printed '$got'; wanted $status, '$expected'"
      failures=$((failures + 1))
    fi
  done
}
check "equal" equal 0 ""
check "one difference in the fifth block" late 1 "base late differ: byte $((4 * MiB + 10))"
check "the first of two in other stretches" two 1 "base two differ: byte $((MiB + 6))"
check "in the last, partial block" tail 1 "base tail differ: byte $((5 * MiB + 3))"
check "the first byte" first 1 "base first differ: byte 1"
check "File 2 longer" longer 1 "pread-memcmp: EOF on base after byte $((5 * MiB + 3))"
check "--all, two differing blocks" two 1 "2 differing blocks of 1 MiB" --all
check "--all, equal" equal 0 "0 differing blocks of 1 MiB" --all

code=0
"$tool" --threads 0 base equal 2>/dev/null || code=$?
[ "$code" = 2 ] || { echo "FAIL --threads 0 gave status $code, wanted 2"; failures=$((failures + 1)); }
[ "$failures" = 0 ] && echo "pread-memcmp: every case alike on 1, 2, 3, 8 and 64 threads"
exit $((failures > 0))
