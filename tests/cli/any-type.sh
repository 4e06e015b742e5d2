#!/usr/bin/env bash
# marvek-scan --any-type and --types from the command line: the real hunt
# played with relative steps only, a float and a BCD value in small files,
# --align natural, and the refusals (one line, exit 2, nothing written).
# Usage: tests/cli/any-type.sh MARVEK_SCAN TESTS_DATA
set -uo pipefail
scan=$1 data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0 passed=0
check() {  # NAME CONDITION...
  local name=$1
  shift
  if "$@"; then passed=$((passed + 1)); else echo "FAILED: $name"; failed=$((failed + 1)); fi
}

# The hunt: health went down, down, same, down, down, same.
H=$data/real-states/hunt
steps=(--decreased --decreased --unchanged --decreased --decreased --unchanged)
"$scan" --any-type "${steps[0]}" "$H/hunt-1.png" "$H/hunt-2.png" "$work/hunt.txt" 2>/dev/null
for k in 2 3 4 5 6; do
  "$scan" --any-type "${steps[$((k - 1))]}" -n "$work/hunt.txt" "$H/hunt-$k.png" "$H/hunt-$((k + 1)).png" \
    "$work/hunt.txt" 2>/dev/null
done
check "the hunt's header has the Type column" \
  test "$(head -1 "$work/hunt.txt")" = $'"# Offset Type File1 File2"\r'
check "the health, 137804,u16le (96, 96), is among the pairs" \
  grep -q $'^[0-9]*,137804,u16le,96,96\r$' "$work/hunt.txt"
# Every pair left covers one of the three copies of the health: the bytes
# 33-40, 2041-2048 and 137797-137804.
check "every pair left covers a copy of the health" \
  awk -F, 'NR > 1 && !(($2 >= 33 && $2 <= 40) || ($2 >= 2041 && $2 <= 2048) || ($2 >= 137797 && $2 <= 137804)) { bad = 1 }
           END { exit bad }' "$work/hunt.txt"
check "the pairs stand by offset, then in the order of the types" \
  bash -c "tail -n +2 '$work/hunt.txt' | cut -d, -f2,3 | tr -d '\r' | awk -F, -v order='u8 s8 u16le u16be s16le s16be u24le u24be s24le s24be u32le u32be s32le s32be u64le u64be s64le s64be f32le f32be f64le f64be bcd1 bcd2le bcd2be bcd3le bcd3be bcd4le bcd4be' '
    BEGIN { n = split(order, names, \" \"); for (i = 1; i <= n; i++) place[names[i]] = i }
    { key = \$1 * 100 + place[\$2]; if (NR > 1 && key <= last) exit 1; last = key }'"

# With --align natural the same hunt keeps the 2-, 4- and 8-byte types at
# their widths only: at 137804 (a multiple of 4, not of 8) no 8-byte type.
"$scan" --any-type --align natural --decreased "$H/hunt-1.png" "$H/hunt-2.png" "$work/natural.txt" 2>/dev/null
check "--align natural keeps u16le and u32le at 137804" grep -q ',137804,u32le,' "$work/natural.txt"
check "--align natural drops u64le at 137804" bash -c "! grep -q ',137804,u64le,' '$work/natural.txt'"
check "--align natural keeps u24le at an odd offset" grep -q ',137803,u24le,' "$work/natural.txt"
check "--align natural: no u16le at an odd offset" bash -c "! grep -q ',137803,u16le,' '$work/natural.txt'"

# --region keeps the pairs whose whole value lies in the region: EWRAM holds
# offsets 135168 (0x21000) to 397312 here, so a u64le at 397305 is out.
"$scan" --any-type --region EWRAM --decreased "$H/hunt-1.png" "$H/hunt-2.png" "$work/region.txt" 2>/dev/null
check "--region EWRAM keeps the health" grep -q $',137804,u16le,100,99\r$' "$work/region.txt"
check "--region EWRAM: every pair lies in EWRAM" \
  awk -F, 'NR > 1 && ($2 < 135168 || $2 >= 397312) { bad = 1 } END { exit bad }' "$work/region.txt"
check "--region EWRAM: not the copy in IWRAM" bash -c "! grep -q ',2048,' '$work/region.txt'"
# --region without an earlier report reads the regions whole; within a
# report that lists every pair of the range it keeps the pairs of the
# regions one by one. Both give the same report, at a region's edges too:
# GBA's IWRAM ends where EWRAM starts (0x21000), EWRAM at the file's end
# (0x61000); DeSmuME's main RAM lies at 0xC6E0 to 0x40C6E0, its counter at
# 0x10C7E0.
C=$data/emulator/cores
same_as_listed() {  # RANGE REGION ALIGN METHOD FILE1 FILE2
  local range=$1 region=$2 align=$3 method=$4 one=$5 two=$6
  rm -f "$work/all.txt" "$work/listed.txt" "$work/dense.txt"
  "$scan" --any-type --range "$range" --unchanged "$one" "$one" "$work/all.txt" 2>/dev/null
  "$scan" --any-type --range "$range" --region "$region" $align "$method" -n "$work/all.txt" "$one" "$two" \
    "$work/listed.txt" 2>/dev/null
  "$scan" --any-type --range "$range" --region "$region" $align "$method" "$one" "$two" "$work/dense.txt" 2>/dev/null
  test -s "$work/listed.txt" && cmp -s "$work/listed.txt" "$work/dense.txt"
}
while read -r range region method one two; do
  for align in "" "--align natural"; do
    check "--region ${region//_/ } $align $method over $range as the pairs listed" \
      same_as_listed "$range" "${region//_/ }" "$align" "$method" "$one" "$two"
  done
done <<EOF
0x20F00:0x22000 EWRAM --decreased $H/hunt-1.png $H/hunt-2.png
0x20F00:0x22000 EWRAM --unchanged $H/hunt-1.png $H/hunt-2.png
0x20F00:0x22000 IWRAM --unchanged $H/hunt-1.png $H/hunt-2.png
0x20F00:0x22000 IWRAM,EWRAM --decreased $H/hunt-1.png $H/hunt-2.png
0x60F00:0x61000 EWRAM --unchanged $H/hunt-1.png $H/hunt-2.png
0xC600:0xC800 main_RAM --unchanged $C/nds-60.rzip.state $C/nds-120.rzip.state
0x10C700:0x10C900 main_RAM --increased $C/nds-60.rzip.state $C/nds-120.rzip.state
0x40C600:0x40C800 main_RAM --unchanged $C/nds-60.rzip.state $C/nds-120.rzip.state
EOF
# Three states in one run: the health went 100, 99, 98.
"$scan" --any-type --decreased "$H/hunt-1.png" "$H/hunt-2.png" "$H/hunt-3.png" "$work/three.txt" 2>/dev/null
check "three states in one run" grep -q $',137804,u16le,100,99,98\r$' "$work/three.txt"
check "three states: the header names three files" \
  test "$(head -1 "$work/three.txt")" = $'"# Offset Type File1 File2 File3"\r'

# A float and a BCD value in small hand-made files.
python3 - "$work" <<'PY'
import struct, sys
a = bytearray(64); b = bytearray(64)
a[20:24] = struct.pack('<f', 1.5); b[20:24] = struct.pack('<f', 1.25)
a[40:42] = bytes([0x01, 0x23]); b[40:42] = bytes([0x01, 0x19])
open(sys.argv[1] + '/one', 'wb').write(a); open(sys.argv[1] + '/two', 'wb').write(b)
PY
"$scan" --any-type --decreased --raw "$work/one" "$work/two" "$work/small.txt" 2>/dev/null
check "the float is found as f32le" grep -q $',20,f32le,1.5,1.25\r$' "$work/small.txt"
check "the BCD value is found as bcd2be" grep -q $',40,bcd2be,123,119\r$' "$work/small.txt"
"$scan" --types u8,f32le,u16le --exact 1.5 1.25 --raw "$work/one" "$work/two" "$work/exact.txt" 2>/dev/null
check "--exact 1.5 skips the integers and finds the float" \
  test "$(cat "$work/exact.txt")" = $'"# Offset Type File1 File2"\r\n1,20,f32le,1.5,1.25\r'
"$scan" --types bcd2be,u16be --increased-by 4 --raw "$work/two" "$work/one" "$work/by.txt" 2>/dev/null
check "--increased-by 4 read in each type (BCD 119 to 123, not 0x0119 to 0x0123)" \
  test "$(cat "$work/by.txt")" = $'"# Offset Type File1 File2"\r\n1,40,bcd2be,119,123\r'

"$scan" --types u16le,s16le --below -1 --raw "$work/one" "$work/two" "$work/below.txt" 2>/dev/null
check "--below -1 skips the unsigned type" \
  bash -c "tail -n +2 '$work/below.txt' | cut -d, -f3 | sort -u | tr -d '\r' | grep -qx s16le && ! grep -q ',u16le,' '$work/below.txt'"
"$scan" --types u32le,u16le --difference --raw "$work/one" "$work/two" "$work/order.txt" 2>/dev/null
check "--types in any order: u16le before u32le at one offset" \
  bash -c "grep -A1 ',40,u16le,' '$work/order.txt' | tail -1 | grep -q ',40,u32le,'"

# Refusals: one line, exit 2, the report left as it was.
echo keep >"$work/report.txt"
refused() {  # WHAT... ; the stderr's one line must hold the text in $said
  local out status
  out=$("$scan" "$@" 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq 2 ] && [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] && [[ $out == *"$said"* ]] &&
    [ "$(cat "$work/report.txt")" = keep ]
}
for option in "--width 2" --signed --big-endian --little-endian --float --bcd; do
  said="--any-type and ${option% *} do not go together"
  # shellcheck disable=SC2086
  check "--any-type with $option" refused --any-type $option --decreased --raw "$work/one" "$work/two" "$work/report.txt"
  said="--types and ${option% *} do not go together"
  # shellcheck disable=SC2086
  check "--types with $option" refused --types u8 $option --decreased --raw "$work/one" "$work/two" "$work/report.txt"
done
said='--types: "u12" is not a type; the types are u8 s8 u16le'
check "an unknown type is named" refused --types u8,u12 --decreased --raw "$work/one" "$work/two" "$work/report.txt"
said="--any-type and --types do not go together"
check "both --any-type and --types" refused --any-type --types u8 --decreased --raw "$work/one" "$work/two" "$work/report.txt"
said="lists offsets with their types"
check "a typed report without --any-type" refused --decreased -n "$work/small.txt" --raw "$work/one" "$work/two" "$work/report.txt"
"$scan" -w 2 --decreased --raw "$work/one" "$work/two" "$work/plain.txt" 2>/dev/null
said="lists offsets of one type"
check "an untyped report with --types" refused --types u8 --decreased -n "$work/plain.txt" --raw "$work/one" "$work/two" "$work/report.txt"
printf '"# Offset Type File1 File2"\r\n1,20,f32le,1.5,1.25\r\n2,20,u8,0,0\r\n' >"$work/disorder.txt"
said="line 3: 20,u8 does not follow 20,f32le"
check "a typed report out of order names the line" refused --any-type --decreased -n "$work/disorder.txt" --raw "$work/one" "$work/two" "$work/report.txt"
# Numbers no type searched holds: said so, without a way out through
# --width or --signed, which do not go with a scan over several types.
said="no type searched holds the values of --exact: --exact must be from 0 to 255 for an unsigned 1-byte value; 300 does not fit in 1 byte"
check "--exact that no type holds" refused --types u8 --exact 300 301 --raw "$work/one" "$work/two" "$work/report.txt"
check "...and no --width is offered" bash -c "! '$scan' --types u8,s8 --exact -300 5 --raw '$work/one' '$work/two' '$work/report.txt' 2>&1 | grep -q 'try --'"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
