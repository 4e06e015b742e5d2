#!/usr/bin/env bash
# Measures marvek-scan beside cmp, cmp -l and pread-memcmp (1 MiB preads and
# memcmp, the limit of this machine, on one thread or on T threads each with
# its own stretch) on the same page-cached files, the threaded scan against
# its own one-thread path, packed pairs against the compressors' own
# decoders, and the main window's compare and the search window's steps
# beside marvek-scan. Prints every tool's figures, then the table of the
# targets, each measured in this run against its yardstick of this run.
#
#   bench/run.sh [BUILD_DIR]          (default: build/release)
#
# Environment:
#   BENCH_DIR     scratch folder for the generated files and reports
#                 (default /tmp/marvek-bench; never inside the project)
#   BENCH_ROUNDS  timed rounds per case, at least 5 for the record (default 5);
#                 the cases that write tens of millions of lines take at most 3
#   BENCH_QUICK=1 small files (kept apart from the full-size ones) and 3
#                 rounds, to try the script out
#   BENCH_BEFORE  another build folder (an earlier version) whose marvek-scan
#                 runs beside this one in the threaded and packed cases, so
#                 that "before" and "now" are measured in the same run
#
# In every case the tools run in turn, A B C A B C ..., after one untimed
# warm-up round, so that the noise of a shared machine hits them alike.
# Times are wall-clock times of the whole process; peak memory is the
# maximum resident set size from /usr/bin/time.
#
# T, the most threads measured, is the number of cores this process may run
# on (nproc, so taskset counts), at most 8: `taskset -c 0,1 bench/run.sh`
# measures T = 2, and holds the output cases to the target of two threads.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build/release}
case $build in /*) ;; *) build=$PWD/$build ;; esac
quick=${BENCH_QUICK:-0}
rounds=${BENCH_ROUNDS:-$([ "$quick" = 1 ] && echo 3 || echo 5)}
scratch=${BENCH_DIR:-/tmp/marvek-bench}

die() { echo "bench/run.sh: $*" >&2; exit 2; }

[ "${BASH_VERSINFO[0]}" -ge 5 ] || die "needs bash 5 (for EPOCHREALTIME)"
[[ $rounds =~ ^[1-9][0-9]*$ ]] || die "BENCH_ROUNDS must be a positive number"
command -v cmp >/dev/null || die "cmp is missing (Debian package diffutils)"
[ -x /usr/bin/time ] || die "/usr/bin/time is missing (Debian package time)"

scratch=$(realpath -m "$scratch")
case $scratch/ in "$(realpath "$root")"/*) die "BENCH_DIR must lie outside the project: $scratch" ;; esac
mkdir -p "$scratch"

# --- Sizes -------------------------------------------------------------------
MiB=$((1 << 20))
if [ "$quick" = 1 ]; then
  equal_size=$((64 * MiB)); pct1_size=$((16 * MiB)); pct50_size=$((4 * MiB)); sparse_size=$((256 * MiB))
  pct10_size=$((8 * MiB))
else
  equal_size=$((2048 * MiB)); pct1_size=$((256 * MiB)); pct50_size=$((32 * MiB)); sparse_size=$((5 * 1024 * MiB))
  pct10_size=$((128 * MiB))
fi
heavy_rounds=$((rounds < 3 ? rounds : 3))
# Sixteen save-state-like files, for the searches over many states.
states_size=$((64 * MiB))
[ "$quick" = 1 ] && states_size=$((8 * MiB))
sparse_count=16

size_name() {
  if [ $(($1 % (1024 * MiB))) -eq 0 ]; then echo "$(($1 / 1024 / MiB)) GiB"; else echo "$(($1 / MiB)) MiB"; fi
}

# The files take 2 x (equal + 1% + 10% + 50% + 256 MiB) bytes, 16 states,
# the packed pairs about 2 x 600 MiB, the reports up to about 40 bytes per
# differing byte and 50 bytes per offset of the 8 states' "unchanged"; the
# sparse pair takes almost nothing.
need_kib=$(((2 * (equal_size + pct1_size + pct10_size + pct50_size + 256 * MiB) + 16 * states_size + 1200 * MiB +
  40 * (pct1_size / 100 + pct10_size / 10 + pct50_size / 2) + 50 * states_size) / 1024))
have_kib=$(df -Pk "$scratch" | awk 'NR == 2 { print $4 }')
[ "$have_kib" -gt "$need_kib" ] || die "$scratch has $((have_kib / 1024)) MiB free, needs $((need_kib / 1024)) MiB"

# --- Build -------------------------------------------------------------------
if [ ! -f "$build/CMakeCache.txt" ]; then
  if [ "$build" = "$root/build/release" ]; then
    (cd "$root" && cmake --preset release)
  else
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
  fi
fi
cmake --build "$build" --target marvek-scan pread-memcmp marvek-bench-files
scan=$build/cli/marvek-scan
before=
if [ -n "${BENCH_BEFORE:-}" ]; then
  before=$BENCH_BEFORE/cli/marvek-scan
  [ -x "$before" ] || die "BENCH_BEFORE has no cli/marvek-scan: $BENCH_BEFORE"
fi
reference=$build/bench/pread-memcmp
generate=$build/bench/marvek-bench-files
window=
if grep -q '^MARVEK_BUILD_GUI:BOOL=ON' "$build/CMakeCache.txt" &&
   cmake --build "$build" --target marvek-window-bench >/dev/null 2>&1; then
  window=$build/bench/marvek-window-bench
else
  echo "note: no marvek-window-bench in $build (a build without the GUI?): the window case is left out"
fi
searchbench=
if cmake --build "$build" --target marvek-search-bench >/dev/null 2>&1 && [ -x "$build/bench/marvek-search-bench" ]; then
  searchbench=$build/bench/marvek-search-bench
else
  echo "note: no marvek-search-bench in $build (no GUI or no Google Benchmark?): the search window's steps are left out"
fi

# The threads measured: 2, 4 and the most, T = the cores this process may
# use (at most 8, the scan's own limit).
cores=$(nproc)
tmax=$((cores < 8 ? cores : 8))
tlist=()
for t in 2 4 "$tmax"; do
  if [ "$t" -ge 2 ] && [ "$t" -le "$tmax" ] && [[ " ${tlist[*]} " != *" $t "* ]]; then tlist+=("$t"); fi
done

# --- Input files -------------------------------------------------------------
# Regenerated only when missing or made with other arguments.
files=$scratch/files
[ "$quick" = 1 ] && files=$scratch/files-quick
out=$scratch/out
mkdir -p "$files" "$out"
make_pair() { # NAME ARGS...: FILE1 = NAME.1, FILE2 = NAME.2
  local name=$1; shift
  local stamp="$*"
  if [ -f "$files/$name.1" ] && [ -f "$files/$name.2" ] && [ "$(cat "$files/$name.args" 2>/dev/null)" = "$stamp" ]; then
    return
  fi
  rm -f "$files/$name.args"
  if [ "$1" = --sparse ]; then
    shift
    "$generate" --sparse "$files/$name.1" "$files/$name.2" "$@"
  else
    "$generate" "$files/$name.1" "$files/$name.2" "$@"
  fi
  echo "$stamp" >"$files/$name.args"
}
echo "== Input files in $files"
make_pair equal "$equal_size" 0 1
make_pair pct1 "$pct1_size" 10000 2
make_pair pct10 "$pct10_size" 100000 8
make_pair pct50 "$pct50_size" 500000 3
make_pair sparse --sparse "$sparse_size" "$sparse_count" 4
equal256_size=$((256 * MiB))
[ "$quick" = 1 ] && equal256_size=$((32 * MiB))
make_pair equal256 "$equal256_size" 0 6
make_pair small $((8 * 1024)) 10000 7
if [ ! -f "$files/state.16" ] || [ "$(cat "$files/state.args" 2>/dev/null)" != "$states_size" ]; then
  "$generate" --states "$files/state" 16 "$states_size" 5
  echo "$states_size" >"$files/state.args"
fi

# --- Measuring ---------------------------------------------------------------
samples=$scratch/samples.tsv
: >"$samples"
current_group=
tools=()   # per tool: "LABEL<TAB>STDOUT<TAB>COMMAND..." (fields split on tabs)

group() { current_group=$1; tools=(); }
tool() { # LABEL STDOUT COMMAND...: STDOUT is where the tool's output goes
  local IFS=$'\t'
  tools+=("$*")
}

microseconds() { local t=${1/./}; echo $((10#$t)); }

# Runs one tool once; appends "group, label, seconds, peak KiB" to the samples
# unless RECORD is 0. The window program's own timing of its click becomes a
# second row next to its whole-process time.
run_tool() { # RECORD ENTRY
  local record=$1 label stdout
  local -a command
  IFS=$'\t' read -r -a command <<<"$2"
  label=${command[0]}; stdout=${command[1]}; command=("${command[@]:2}")
  [ "$stdout" = /dev/null ] || rm -f "$stdout"
  local report=${command[-1]}
  # The report of the scan before, never /dev/null or a file outside $out.
  case ${command[0]} in "$scan" | "$window" | "$before") case $report in "$out"/*) rm -f "$report" ;; esac ;; esac
  local status=0 t0 t1
  t0=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$scratch/rss" "${command[@]}" >"$stdout" 2>"$scratch/stderr" || status=$?
  t1=$EPOCHREALTIME
  # 0 and 1 are the answers of cmp and marvek-scan (equal/no match or not).
  if [ "$status" -gt 1 ]; then
    cat "$scratch/stderr" >&2
    die "$label failed with status $status: ${command[*]}"
  fi
  [ "$record" = 1 ] || return 0
  local rss seconds
  rss=$(tail -n 1 "$scratch/rss")
  seconds=$(awk -v a="$(microseconds "$t0")" -v b="$(microseconds "$t1")" 'BEGIN { printf "%.6f", (b - a) / 1e6 }')
  printf '%s\t%s\t%s\t%s\n' "$current_group" "$label" "$seconds" "$rss" >>"$samples"
  if [ "${command[0]}" = "$window" ]; then
    local click
    click=$(awk '$1 == "compare_seconds" { print $2 }' "$stdout")
    [ -n "$click" ] || die "no compare_seconds from $window"
    grep -q 'bar_paints 256 ' "$stdout" || echo "note: the window painted its bar otherwise: $(cat "$stdout")"
    printf '%s\t%s\t%s\t%s\n' "$current_group" "Form1 click on Compare (in process)" "$click" "$rss" >>"$samples"
  fi
}

warm() { for f in "$@"; do cat "$f" >/dev/null; done; }

run_group() { # FILES...: warms them, one untimed round, then the timed rounds
  local n=${group_rounds:-$rounds}
  echo "== $current_group: ${#tools[@]} tools, $n rounds"
  warm "$@"
  local entry r
  for entry in "${tools[@]}"; do run_tool 0 "$entry"; done
  for ((r = 1; r <= n; r++)); do
    for entry in "${tools[@]}"; do run_tool 1 "$entry"; done
  done
}

e1=$files/equal.1 e2=$files/equal.2
equal_case="equal $(size_name "$equal_size")"
group "$equal_case"
tool "cmp" /dev/null cmp "$e1" "$e2"
tool "pread-memcmp" /dev/null "$reference" "$e1" "$e2"
for t in "${tlist[@]}"; do tool "pread-memcmp --threads $t" /dev/null "$reference" --threads "$t" "$e1" "$e2"; done
tool "marvek-scan --difference --threads 1" /dev/null "$scan" --threads 1 --difference "$e1" "$e2" "$out/report"
for t in "${tlist[@]}"; do tool "marvek-scan --difference --threads $t" /dev/null "$scan" --threads "$t" --difference "$e1" "$e2" "$out/report"; done
for w in 1 2 3 4; do tool "marvek-scan --difference -w$w" /dev/null "$scan" --width $w --difference "$e1" "$e2" "$out/report"; done
for w in 1 2 3 4; do tool "marvek-scan --zero 0 -w$w" /dev/null "$scan" --width $w --zero 0 "$e1" "$e2" "$out/report"; done
for w in 1 2 3 4; do tool "marvek-scan --exact 23 26 -w$w" /dev/null "$scan" --width $w --exact 23 26 "$e1" "$e2" "$out/report"; done
run_group "$e1" "$e2"

differ_group() { # NAME LABEL
  local f1=$files/$1.1 f2=$files/$1.2
  group "$2"
  tool "cmp -l > file" "$out/cmp-l.txt" cmp -l "$f1" "$f2"
  tool "marvek-scan --difference -w1" /dev/null "$scan" --width 1 --difference "$f1" "$f2" "$out/report"
  run_group "$f1" "$f2"
  # Both list the differing bytes, one a line; the report adds its header.
  local listed reported
  listed=$(wc -l <"$out/cmp-l.txt")
  reported=$(wc -l <"$out/report")
  if [ $((listed + 1)) -eq "$reported" ]; then
    echo "   check: cmp -l listed $listed differing bytes, the report $((reported - 1)) matches"
  else
    die "cmp -l listed $listed differing bytes but the report holds $reported lines"
  fi
}
pct1_case="1% differ $(size_name "$pct1_size")"
pct50_case="50% differ $(size_name "$pct50_size")"
differ_group pct1 "$pct1_case"
differ_group pct50 "$pct50_case"

s1=$files/sparse.1 s2=$files/sparse.2
sparse_case="sparse $(size_name "$sparse_size"), $sparse_count differ"
group "$sparse_case"
# cmp and plain pread-memcmp would stop at the first difference.
tool "cmp -l > file" "$out/cmp-l.txt" cmp -l "$s1" "$s2"
tool "pread-memcmp --all" /dev/null "$reference" --all "$s1" "$s2"
tool "marvek-scan --difference -w1" /dev/null "$scan" --width 1 --difference "$s1" "$s2" "$out/report"
run_group "$s1" "$s2"

# --- Threads ---------------------------------------------------------------
# The threaded scan (--threads T) against its one-thread path (--threads 1)
# and, with BENCH_BEFORE, the earlier build, where the report is what takes
# the time: 268 million matches ("unchanged" over an equal pair, one a byte)
# to /dev/null, and below a pair with 10% of its bytes changed and eight
# states "unchanged", to files.
q1=$files/equal256.1 q2=$files/equal256.2
matches_case="$(((equal256_size + 500000) / 1000000)) M matches to /dev/null, equal $(size_name "$equal256_size")"
group "$matches_case"
[ -n "$before" ] && tool "marvek-scan --unchanged (before)" /dev/null "$before" --unchanged "$q1" "$q2" /dev/null
tool "marvek-scan --unchanged --threads 1" /dev/null "$scan" --threads 1 --unchanged "$q1" "$q2" /dev/null
tool "marvek-scan --unchanged --threads $tmax" /dev/null "$scan" --threads "$tmax" --unchanged "$q1" "$q2" /dev/null
group_rounds=$heavy_rounds run_group "$q1" "$q2"

t1=$files/pct10.1 t2=$files/pct10.2
pct10_case="10% differ $(size_name "$pct10_size"), report to a file, threads"
group "$pct10_case"
[ -n "$before" ] && tool "marvek-scan --difference -w1 (before)" /dev/null "$before" --width 1 --difference "$t1" "$t2" "$out/report"
tool "marvek-scan --difference -w1 --threads 1" /dev/null "$scan" --threads 1 --width 1 --difference "$t1" "$t2" "$out/report"
tool "marvek-scan --difference -w1 --threads $tmax" /dev/null "$scan" --threads "$tmax" --width 1 --difference "$t1" "$t2" "$out/report"
run_group "$t1" "$t2"

f1=$files/pct1.1 f2=$files/pct1.2
report_case="$pct1_case, report to a file, threads"
group "$report_case"
tool "cmp -l > file" "$out/cmp-l.txt" cmp -l "$f1" "$f2"
for w in 1 4; do
  [ -n "$before" ] && tool "marvek-scan --difference -w$w (before)" /dev/null "$before" --width $w --difference "$f1" "$f2" "$out/report"
  tool "marvek-scan --difference -w$w --threads 1" /dev/null "$scan" --threads 1 --width $w --difference "$f1" "$f2" "$out/report"
  tool "marvek-scan --difference -w$w" /dev/null "$scan" --width $w --difference "$f1" "$f2" "$out/report"
done
run_group "$f1" "$f2"

m1=$files/small.1 m2=$files/small.2
small_case="small pair of 8 KiB"
group "$small_case"
[ -n "$before" ] && tool "marvek-scan --difference (before)" /dev/null "$before" --difference "$m1" "$m2" "$out/report"
tool "marvek-scan --difference" /dev/null "$scan" --difference "$m1" "$m2" "$out/report"
run_group "$m1" "$m2"

# --- Many states and narrowing -------------------------------------------------
# An earlier report that lists 1,000 offsets spread over the equal pair.
within_case="--within 1,000 offsets, $equal_case"
awk -v size="$equal_size" 'BEGIN {
  printf "\"# Offset File1 File2\"\r\n"
  for (i = 0; i < 1000; i++) printf "%d,%d,0,0\r\n", i + 1, int(i * (size / 1000)) + i % 7
}' >"$out/earlier-1000.txt"
group "$within_case"
tool "marvek-scan --difference" /dev/null "$scan" --difference "$e1" "$e2" "$out/report"
tool "marvek-scan --within --difference" /dev/null "$scan" --within "$out/earlier-1000.txt" --difference "$e1" "$e2" "$out/report"
run_group "$e1" "$e2"

st=()
for k in $(seq 1 16); do st+=("$files/state.$k"); done
states_case="8 states of $(size_name "$states_size")"
# The seven two-file runs that one run over the eight states replaces.
cat >"$out/chain.sh" <<CHAIN
#!/usr/bin/env bash
set -e
"$scan" --decreased "${st[0]}" "${st[1]}" "$out/chain.txt"
for k in 2 3 4 5 6 7; do
  "$scan" --within "$out/chain.txt" --decreased "$files/state.\$k" "$files/state.\$((k + 1))" "$out/chain.txt"
done
CHAIN
chmod +x "$out/chain.sh"
group "$states_case"
tool "cat of the 8 files" /dev/null cat "${st[@]:0:8}"
[ -n "$before" ] && tool "marvek-scan --decreased, 8 files (before)" /dev/null "$before" --decreased "${st[@]:0:8}" "$out/report"
tool "marvek-scan --decreased, 8 files" /dev/null "$scan" --decreased "${st[@]:0:8}" "$out/report"
tool "7 chained runs with --within" /dev/null "$out/chain.sh"
tool "marvek-scan --decreased, 16 files" /dev/null "$scan" --decreased "${st[@]}" "$out/report"
run_group "${st[@]}"
"$scan" --decreased "${st[@]:0:8}" "$out/all8.txt" || true
if [ "$(cut -d, -f2 "$out/chain.txt" | tail -n +2)" = "$(cut -d, -f2 "$out/all8.txt" | tail -n +2)" ]; then
  echo "   check: the 8-file run and the 7 chained runs kept the same $(($(wc -l <"$out/all8.txt") - 1)) offsets"
else
  die "the 8-file run and the chained runs kept different offsets"
fi
# Memory per listed offset: narrowing from a first step with many matches.
"$scan" --decreased "${st[0]}" "${st[1]}" "$out/many.txt" || true
many=$(($(wc -l <"$out/many.txt") - 1))
many_case="--within $many offsets, 2 states"
group "$many_case"
tool "marvek-scan --within --decreased" /dev/null "$scan" --within "$out/many.txt" --decreased "${st[1]}" "${st[2]}" "$out/report"
run_group "${st[1]}" "${st[2]}"
many_limit=$(awk -v n="$many" 'BEGIN { printf "%.1f", 32 + 8 * n / 1048576 }')

# "Unchanged" over eight states: most offsets match, a report of tens of
# millions of lines.
unchanged_case="8 states of $(size_name "$states_size"), --unchanged, report to a file, threads"
group "$unchanged_case"
[ -n "$before" ] && tool "marvek-scan --unchanged, 8 files (before)" /dev/null "$before" --unchanged "${st[@]:0:8}" "$out/report"
tool "marvek-scan --unchanged, 8 files, --threads 1" /dev/null "$scan" --threads 1 --unchanged "${st[@]:0:8}" "$out/report"
tool "marvek-scan --unchanged, 8 files, --threads $tmax" /dev/null "$scan" --threads "$tmax" --unchanged "${st[@]:0:8}" "$out/report"
group_rounds=$heavy_rounds run_group "${st[@]:0:8}"

# --- Packed states -------------------------------------------------------------
# A pair of state-like files packed with gzip -6 and zstd -3, decoded and
# compared, beside the tools' own decoding of the pair to /dev/null.
packed_size=$((64 * MiB))
[ "$quick" = 1 ] && packed_size=$((8 * MiB))
if [ ! -f "$files/packed.2.zst" ] || [ "$(cat "$files/packed.args" 2>/dev/null)" != "$packed_size" ]; then
  "$generate" --packable "$files/packed.1" "$files/packed.2" "$packed_size" 9
  for k in 1 2; do
    gzip -6 -c "$files/packed.$k" >"$files/packed.$k.gz"
    zstd -3 -q -f "$files/packed.$k" -o "$files/packed.$k.zst"
  done
  echo "$packed_size" >"$files/packed.args"
fi
p1=$files/packed.1 p2=$files/packed.2
packed_case="packed pair of $(size_name "$packed_size")"
cat >"$out/gzip-dc.sh" <<SCRIPT
#!/usr/bin/env bash
gzip -dc "$p1.gz" >/dev/null && gzip -dc "$p2.gz" >/dev/null
SCRIPT
cat >"$out/zstd-dc.sh" <<SCRIPT
#!/usr/bin/env bash
zstd -dc "$p1.zst" >/dev/null && zstd -dc "$p2.zst" >/dev/null
SCRIPT
chmod +x "$out/gzip-dc.sh" "$out/zstd-dc.sh"
group "$packed_case"
tool "gzip -dc A; gzip -dc B" /dev/null "$out/gzip-dc.sh"
[ -n "$before" ] && tool "marvek-scan --difference A.gz B.gz (before)" /dev/null "$before" --difference "$p1.gz" "$p2.gz" "$out/report"
tool "marvek-scan --difference A.gz B.gz" /dev/null "$scan" --difference "$p1.gz" "$p2.gz" "$out/report"
tool "zstd -dc A; zstd -dc B" /dev/null "$out/zstd-dc.sh"
[ -n "$before" ] && tool "marvek-scan --difference A.zst B.zst (before)" /dev/null "$before" --difference "$p1.zst" "$p2.zst" "$out/report"
tool "marvek-scan --difference A.zst B.zst" /dev/null "$scan" --difference "$p1.zst" "$p2.zst" "$out/report"
tool "marvek-scan --difference A.zst B.zst --threads 1" /dev/null "$scan" --threads 1 --difference "$p1.zst" "$p2.zst" "$out/report"
tool "marvek-scan --difference A.zst B.zst --threads $tmax" /dev/null "$scan" --threads "$tmax" --difference "$p1.zst" "$p2.zst" "$out/report"
tool "marvek-scan --difference A B (raw)" /dev/null "$scan" --difference "$p1" "$p2" "$out/report"
run_group "$p1" "$p2" "$p1.gz" "$p2.gz" "$p1.zst" "$p2.zst"
packed_limit=$(awk -v n="$packed_size" 'BEGIN { printf "%.0f", 32 + 2 * n / 1048576 }')

# A larger zstd pair of the same kind.
big_size=$((512 * MiB))
[ "$quick" = 1 ] && big_size=$((32 * MiB))
if [ ! -f "$files/big.2.zst" ] || [ "$(cat "$files/big.args" 2>/dev/null)" != "$big_size" ]; then
  "$generate" --packable "$files/big.1" "$files/big.2" "$big_size" 10
  for k in 1 2; do
    zstd -3 -q -f "$files/big.$k" -o "$files/big.$k.zst"
    rm -f "$files/big.$k"
  done
  echo "$big_size" >"$files/big.args"
fi
z1=$files/big.1.zst z2=$files/big.2.zst
big_case="zstd pair of $(size_name "$big_size")"
cat >"$out/zstd-dc-big.sh" <<SCRIPT
#!/usr/bin/env bash
zstd -dc "$z1" >/dev/null && zstd -dc "$z2" >/dev/null
SCRIPT
chmod +x "$out/zstd-dc-big.sh"
group "$big_case"
tool "zstd -dc A; zstd -dc B" /dev/null "$out/zstd-dc-big.sh"
[ -n "$before" ] && tool "marvek-scan --difference A.zst B.zst (before)" /dev/null "$before" --difference "$z1" "$z2" "$out/report"
tool "marvek-scan --difference A.zst B.zst --threads 1" /dev/null "$scan" --threads 1 --difference "$z1" "$z2" "$out/report"
tool "marvek-scan --difference A.zst B.zst --threads $tmax" /dev/null "$scan" --threads "$tmax" --difference "$z1" "$z2" "$out/report"
run_group "$z1" "$z2"

# The search window's engine (StateSearch) taking ten steps over two 64 MiB
# states, against ten marvek-scan runs of the same relations, each --within
# the report of the one before (marvek-search-bench TenSteps: difference;
# changed by at least 1; difference, second to first; not increased;
# decreased; increased, second to first; changed by at least 2; between
# 0 and 60000; not decreased, second to first; above 100; 2-byte values).
# Its repetitions take turns; each is one sample of the table.
steps_case="ten steps over two 64 MiB states"
if [ -n "$searchbench" ]; then
  echo "== $steps_case: 2 tools, $rounds rounds"
  TMPDIR=$scratch "$searchbench" --benchmark_filter='^TenSteps/' --benchmark_repetitions="$rounds" \
    --benchmark_enable_random_interleaving=true --benchmark_format=csv >"$out/tensteps.csv" 2>"$out/tensteps.err" ||
    { cat "$out/tensteps.err" >&2; die "marvek-search-bench failed"; }
  awk -F, -v g="$steps_case" '
    $1 ~ /^"TenSteps\/StateSearch\/iterations:1\/real_time"$/ { printf "%s\tStateSearch, ten steps (the window)\t%.6f\t0\n", g, $3 / 1000 }
    $1 ~ /^"TenSteps\/MarvekScanChained\/iterations:1\/real_time"$/ { printf "%s\tmarvek-scan, ten runs chained with --within\t%.6f\t0\n", g, $3 / 1000 }
  ' "$out/tensteps.csv" >>"$samples"
  counts=$(sed -n 's/^ten steps: \([0-9]*\) candidates through StateSearch, \([0-9]*\) through marvek-scan$/\1 \2/p' "$out/tensteps.err")
  read -r by_window by_scan <<<"$counts"
  [ -n "$by_window" ] && [ "$by_window" = "$by_scan" ] || die "the ten steps left different candidates: ${counts:-none reported}"
  echo "   check: both ten-step hunts left the same $by_window candidates"
  echo "   the relations, 2-byte values: difference; changed by at least 1; difference, second to first;" \
    "not increased; decreased; increased, second to first; changed by at least 2; between 0 and 60000;" \
    "not decreased, second to first; above 100"
fi

window_case="window, $equal_case"
if [ -n "$window" ]; then
  export QT_QPA_PLATFORM=offscreen
  group "$window_case"
  tool "marvek-scan --difference -w1" /dev/null "$scan" --width 1 --difference "$e1" "$e2" "$out/report"
  tool "marvek-window-bench (whole process)" "$out/window.txt" "$window" --width 1 "$e1" "$e2" "$out/report"
  run_group "$e1" "$e2"
fi

# --- Table -------------------------------------------------------------------
# Targets: CASE<TAB>TOOL<TAB>REFERENCE CASE<TAB>REFERENCE TOOL<TAB>AT MOST.
# A reference tool "RSS" means peak memory in MiB instead of a time ratio;
# AT MOST "-" shows a ratio without a target.
targets=$scratch/targets.tsv
{
  printf '%s\t%s\t%s\t%s\t%s\n' "$equal_case" "pread-memcmp" "$equal_case" "cmp" -
  for w in 1 2 3 4; do
    printf '%s\t%s\t%s\t%s\t%s\n' "$equal_case" "marvek-scan --difference -w$w" "$equal_case" "cmp" 0.7
    printf '%s\t%s\t%s\t%s\t%s\n' "$equal_case" "marvek-scan --difference -w$w" "$equal_case" "pread-memcmp" 1.1
    printf '%s\t%s\t%s\t%s\t%s\n' "$equal_case" "marvek-scan --zero 0 -w$w" "$equal_case" "marvek-scan --difference -w$w" 1.3
    printf '%s\t%s\t%s\t%s\t%s\n' "$equal_case" "marvek-scan --exact 23 26 -w$w" "$equal_case" "marvek-scan --difference -w$w" 1.3
  done
  for c in "$pct1_case" "$pct50_case"; do
    printf '%s\t%s\t%s\t%s\t%s\n' "$c" "marvek-scan --difference -w1" "$c" "cmp -l > file" 0.3
  done
  printf '%s\t%s\t%s\t%s\t%s\n' "$sparse_case" "marvek-scan --difference -w1" "$sparse_case" "cmp -l > file" -
  printf '%s\t%s\t%s\t%s\t%s\n' "$sparse_case" "marvek-scan --difference -w1" "$sparse_case" "pread-memcmp --all" -
  for c in "$equal_case" "$pct1_case" "$pct50_case" "$sparse_case"; do
    printf '%s\t%s\t%s\t%s\t%s\n' "$c" "marvek-scan --difference -w1" "" "RSS" 32
  done
  printf '%s\t%s\t%s\t%s\t%s\n' "$within_case" "marvek-scan --within --difference" "$within_case" "marvek-scan --difference" 0.05
  printf '%s\t%s\t%s\t%s\t%s\n' "$states_case" "marvek-scan --decreased, 8 files (before)" "$states_case" "cat of the 8 files" -
  printf '%s\t%s\t%s\t%s\t%s\n' "$states_case" "marvek-scan --decreased, 8 files" "$states_case" "cat of the 8 files" 1.0
  printf '%s\t%s\t%s\t%s\t%s\n' "$states_case" "marvek-scan --decreased, 8 files" "$states_case" "7 chained runs with --within" 0.5
  printf '%s\t%s\t%s\t%s\t%s\n' "$states_case" "marvek-scan --decreased, 16 files" "" "RSS" 32
  printf '%s\t%s\t%s\t%s\t%s\n' "$many_case" "marvek-scan --within --decreased" "" "RSS" "$many_limit"
  printf '%s\t%s\t%s\t%s\t%s\n' "$packed_case" "marvek-scan --difference A.gz B.gz (before)" "$packed_case" "gzip -dc A; gzip -dc B" -
  printf '%s\t%s\t%s\t%s\t%s\n' "$packed_case" "marvek-scan --difference A.gz B.gz" "$packed_case" "gzip -dc A; gzip -dc B" 0.3
  printf '%s\t%s\t%s\t%s\t%s\n' "$packed_case" "marvek-scan --difference A.zst B.zst (before)" "$packed_case" "zstd -dc A; zstd -dc B" -
  printf '%s\t%s\t%s\t%s\t%s\n' "$packed_case" "marvek-scan --difference A.zst B.zst" "$packed_case" "zstd -dc A; zstd -dc B" 0.8
  # Peak memory, the decoded contents of both files included.
  printf '%s\t%s\t%s\t%s\t%s\n' "$packed_case" "marvek-scan --difference A.gz B.gz" "" "RSS" "$packed_limit"
  printf '%s\t%s\t%s\t%s\t%s\n' "$packed_case" "marvek-scan --difference A.zst B.zst" "" "RSS" "$packed_limit"
  # The threaded scan against the threaded yardstick of as many threads.
  for t in "${tlist[@]}"; do
    printf '%s\t%s\t%s\t%s\t%s\n' "$equal_case" "pread-memcmp --threads $t" "$equal_case" "pread-memcmp" -
    printf '%s\t%s\t%s\t%s\t%s\n' "$equal_case" "marvek-scan --difference --threads $t" "$equal_case" "pread-memcmp --threads $t" 1.15
  done
  printf '%s\t%s\t%s\t%s\t%s\n' "$equal_case" "marvek-scan --difference --threads 1" "$equal_case" "pread-memcmp" 1.05
  for w in 1 4; do
    target=0.25
    [ "$w" = 4 ] && target=0.6
    printf '%s\t%s\t%s\t%s\t%s\n' "$report_case" "marvek-scan --difference -w$w (before)" "$report_case" "cmp -l > file" -
    printf '%s\t%s\t%s\t%s\t%s\n' "$report_case" "marvek-scan --difference -w$w --threads 1" "$report_case" "cmp -l > file" -
    printf '%s\t%s\t%s\t%s\t%s\n' "$report_case" "marvek-scan --difference -w$w" "$report_case" "cmp -l > file" "$target"
    printf '%s\t%s\t%s\t%s\t%s\n' "$report_case" "marvek-scan --difference -w$w" "" "RSS" 32
  done
  printf '%s\t%s\t%s\t%s\t%s\n' "$small_case" "marvek-scan --difference" "$small_case" "marvek-scan --difference (before)" 1.0
  if [ -n "$window" ]; then
    printf '%s\t%s\t%s\t%s\t%s\n' "$window_case" "Form1 click on Compare (in process)" "$window_case" "marvek-scan --difference -w1" 1.2
  fi
} >"$targets"

# The table of this run's targets: ROW<TAB>CASE<TAB>TOOL<TAB>REFERENCE CASE<TAB>
# REFERENCE TOOL<TAB>AT MOST<TAB>THE REFERENCE'S NAME; a reference tool "RSS"
# is peak memory in MiB. The cases that write a report are held to T's own
# target: 0.3 and 0.4 at 8 threads, 1.2 / T where that is more (0.6 at 2).
summary=$scratch/summary.tsv
out_target() { awk -v b="$1" -v t="$tmax" 'BEGIN { v = 1.2 / t; if (v < b) v = b; printf "%.2f", v }'; }
{
  row() { local IFS=$'\t'; printf '%s\n' "$*"; }
  row "equal $(size_name "$equal_size") pair, --threads 1" "$equal_case" "marvek-scan --difference --threads 1" "$equal_case" "pread-memcmp" 1.05 "(a)"
  for t in "${tlist[@]}"; do
    row "equal pair, T = $t" "$equal_case" "marvek-scan --difference --threads $t" "$equal_case" "pread-memcmp --threads $t" 1.15 "(b-$t)"
  done
  if [ "$tmax" -ge 2 ]; then
    row "10% differing $(size_name "$pct10_size"), width 1, T$tmax against T1" "$pct10_case" "marvek-scan --difference -w1 --threads $tmax" "$pct10_case" "marvek-scan --difference -w1 --threads 1" "$(out_target 0.3)" "T1"
    row "10% differing, width 1, T$tmax: peak" "$pct10_case" "marvek-scan --difference -w1 --threads $tmax" "" "RSS" 32 ""
    row "8 states of $(size_name "$states_size"), --unchanged, T$tmax against T1" "$unchanged_case" "marvek-scan --unchanged, 8 files, --threads $tmax" "$unchanged_case" "marvek-scan --unchanged, 8 files, --threads 1" "$(out_target 0.4)" "T1"
    row "${matches_case%%,*}, T$tmax against T1" "$matches_case" "marvek-scan --unchanged --threads $tmax" "$matches_case" "marvek-scan --unchanged --threads 1" 1.0 "T1"
  fi
  for c in "$packed_case" "$big_case"; do
    name="zstd pair ${c##* of }"
    row "$name, T$tmax against \`zstd -dc\` of both" "$c" "marvek-scan --difference A.zst B.zst --threads $tmax" "$c" "zstd -dc A; zstd -dc B" 0.8 "\`zstd -dc\`"
    row "$name, T1 against \`zstd -dc\` of both" "$c" "marvek-scan --difference A.zst B.zst --threads 1" "$c" "zstd -dc A; zstd -dc B" 0.8 "\`zstd -dc\`"
    [ "$tmax" -ge 2 ] && row "$name, T$tmax against T1" "$c" "marvek-scan --difference A.zst B.zst --threads $tmax" "$c" "marvek-scan --difference A.zst B.zst --threads 1" 1.0 "T1"
  done
  row "the 8 KiB pair against the build before" "$small_case" "marvek-scan --difference" "$small_case" "marvek-scan --difference (before)" 1.0 "before"
  row "the window's ten steps against the command line's ten runs" "$steps_case" "StateSearch, ten steps (the window)" "$steps_case" "marvek-scan, ten runs chained with --within" 1.2 "ten runs"
} >"$summary"

echo
echo "Machine: $cores cores for this run (nproc; T = $tmax, threads measured: 1 ${tlist[*]}), $(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -n 1)," \
  "$(free -g | awk '/^Mem:/ { print $2 }') GiB memory; $rounds alternating rounds per case, page cache warm"
echo
awk -F'\t' -v OFS='\t' '
  FNR == NR { t[++nt] = $0; next }
  {
    key = $1 SUBSEP $2
    if (!(key in count)) { order[++nk] = key }
    samples[key, ++count[key]] = $3
    if ($4 + 0 > rss[key] + 0) { rss[key] = $4 }
  }
  function median(key,    n, i, j, v, tmp) {
    n = count[key]
    for (i = 1; i <= n; i++) { v[i] = samples[key, i] + 0 }
    for (i = 2; i <= n; i++) { tmp = v[i]; for (j = i - 1; j >= 1 && v[j] > tmp; j--) { v[j + 1] = v[j] } v[j + 1] = tmp }
    lo[key] = v[1]; hi[key] = v[n]
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  END {
    for (k = 1; k <= nk; k++) { med[order[k]] = median(order[k]) }
    for (i = 1; i <= nt; i++) {
      split(t[i], f, "\t")
      key = f[1] SUBSEP f[2]
      if (!(key in med)) { continue }
      if (f[4] == "RSS") {
        value = rss[key] / 1024
        text = sprintf("%.1f MiB peak (<= %s MiB)", value, f[5])
      } else {
        ref = f[3] SUBSEP f[4]
        if (!(ref in med)) { continue }
        value = med[key] / med[ref]
        text = sprintf("%.2f x %s (<= %s)", value, f[4], f[5])
        if (f[5] == "-") {
          notes[key] = notes[key] (notes[key] == "" ? "" : "; ") sprintf("%.2f x %s", value, f[4])
          continue
        }
      }
      verdict = (value <= f[5] + 0) ? "met" : "NOT MET"
      notes[key] = notes[key] (notes[key] == "" ? "" : "; ") text " " verdict
      if (verdict == "met") { met++ } else { missed++; missing[missed] = f[1] ": " f[2] ": " text }
    }
    print "| case | tool | median s | min-max s | peak RSS MiB | ratio (target) |"
    print "|---|---|---:|---:|---:|---|"
    for (k = 1; k <= nk; k++) {
      key = order[k]; split(key, part, SUBSEP)
      printf "| %s | %s | %.3f | %.3f-%.3f | %.1f | %s |\n", part[1], part[2], med[key], lo[key], hi[key], rss[key] / 1024, notes[key]
    }
    printf "\nTargets met: %d, not met: %d\n", met, missed
    for (i = 1; i <= missed; i++) { print "  NOT MET: " missing[i] }
  }
' "$targets" "$samples"

echo
echo "The targets of this run: medians of interleaved runs, each against its yardstick measured beside it"
echo
awk -F'\t' '
  FNR == NR { t[++nt] = $0; next }
  {
    key = $1 SUBSEP $2
    samples[key, ++count[key]] = $3
    if ($4 + 0 > rss[key] + 0) { rss[key] = $4 }
  }
  function median(key,    n, i, j, v, tmp) {
    n = count[key]
    for (i = 1; i <= n; i++) { v[i] = samples[key, i] + 0 }
    for (i = 2; i <= n; i++) { tmp = v[i]; for (j = i - 1; j >= 1 && v[j] > tmp; j--) { v[j + 1] = v[j] } v[j + 1] = tmp }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  END {
    print "| case | measured | target | |"
    print "|---|---|---|---|"
    for (i = 1; i <= nt; i++) {
      split(t[i], f, "\t")
      key = f[2] SUBSEP f[3]
      if (!(key in count)) { printf "| %s | not measured | <= %s | |\n", f[1], f[6]; continue }
      if (f[5] == "RSS") {
        value = rss[key] / 1024
        measured = sprintf("%.1f MiB peak", value); target = sprintf("<= %s MiB", f[6])
      } else {
        ref = f[4] SUBSEP f[5]
        if (!(ref in count)) { printf "| %s | no %s in this run | <= %s x %s | |\n", f[1], f[7], f[6], f[7]; continue }
        value = median(key) / median(ref)
        measured = sprintf("%.2f x %s (%.3f s against %.3f s)", value, f[7], median(key), median(ref))
        target = sprintf("<= %s x %s", f[6], f[7])
      }
      verdict = (value <= f[6] + 0) ? "met" : "NOT MET"
      printf "| %s | %s | %s | %s |\n", f[1], measured, target, verdict
    }
  }
' "$summary" "$samples"
echo
echo "Samples: $samples"
