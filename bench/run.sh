#!/usr/bin/env bash
# Measures marvek-scan beside cmp, cmp -l and pread-memcmp (1 MiB preads and
# memcmp, the limit of this machine) on the same page-cached files, and the
# main window's compare beside marvek-scan. Prints one table.
#
#   bench/run.sh [BUILD_DIR]          (default: build/release)
#
# Environment:
#   BENCH_DIR     scratch folder for the generated files and reports
#                 (default /tmp/marvek-bench; never inside the project)
#   BENCH_ROUNDS  timed rounds per case, at least 5 for the record (default 5)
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
else
  equal_size=$((1024 * MiB)); pct1_size=$((256 * MiB)); pct50_size=$((32 * MiB)); sparse_size=$((5 * 1024 * MiB))
fi
sparse_count=16

size_name() {
  if [ $(($1 % (1024 * MiB))) -eq 0 ]; then echo "$(($1 / 1024 / MiB)) GiB"; else echo "$(($1 / MiB)) MiB"; fi
}

# The files take 2 x (equal + 1% + 50%) bytes, the reports up to about
# 40 bytes per differing byte; the sparse pair takes almost nothing.
need_kib=$(((2 * (equal_size + pct1_size + pct50_size) + 40 * (pct1_size / 100 + pct50_size / 2)) / 1024))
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
make_pair pct50 "$pct50_size" 500000 3
make_pair sparse --sparse "$sparse_size" "$sparse_count" 4
equal256_size=$((256 * MiB))
[ "$quick" = 1 ] && equal256_size=$((32 * MiB))
make_pair equal256 "$equal256_size" 0 6
make_pair small $((8 * 1024)) 10000 7
# Sixteen save-state-like files, for the searches over many states.
states_size=$((64 * MiB))
[ "$quick" = 1 ] && states_size=$((8 * MiB))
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
  case ${command[0]} in "$scan" | "$window" | "$before") rm -f "$report" ;; esac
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
  echo "== $current_group: ${#tools[@]} tools, $rounds rounds"
  warm "$@"
  local entry r
  for entry in "${tools[@]}"; do run_tool 0 "$entry"; done
  for ((r = 1; r <= rounds; r++)); do
    for entry in "${tools[@]}"; do run_tool 1 "$entry"; done
  done
}

e1=$files/equal.1 e2=$files/equal.2
equal_case="equal $(size_name "$equal_size")"
group "$equal_case"
tool "cmp" /dev/null cmp "$e1" "$e2"
tool "pread-memcmp" /dev/null "$reference" "$e1" "$e2"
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

# --- Threads -------------------------------------------------------------------
# The threaded scan (one thread a core, at most 8) beside the one-thread
# path (--threads 1) and, with BENCH_BEFORE, the earlier build.
cores=$(nproc)
q1=$files/equal256.1 q2=$files/equal256.2
threads_case="equal $(size_name "$equal256_size"), threads"
group "$threads_case"
tool "pread-memcmp" /dev/null "$reference" "$q1" "$q2"
[ -n "$before" ] && tool "marvek-scan --difference (before)" /dev/null "$before" --difference "$q1" "$q2" "$out/report"
tool "marvek-scan --difference --threads 1" /dev/null "$scan" --threads 1 --difference "$q1" "$q2" "$out/report"
tool "marvek-scan --difference --threads 2" /dev/null "$scan" --threads 2 --difference "$q1" "$q2" "$out/report"
tool "marvek-scan --difference --threads 4" /dev/null "$scan" --threads 4 --difference "$q1" "$q2" "$out/report"
tool "marvek-scan --difference" /dev/null "$scan" --difference "$q1" "$q2" "$out/report"
run_group "$q1" "$q2"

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
tool "marvek-scan --difference A B (raw)" /dev/null "$scan" --difference "$p1" "$p2" "$out/report"
run_group "$p1" "$p2" "$p1.gz" "$p2.gz" "$p1.zst" "$p2.zst"
packed_limit=$(awk -v n="$packed_size" 'BEGIN { printf "%.0f", 32 + 2 * n / 1048576 }')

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
  # The threaded scan; the equal pair's target depends on the cores.
  equal_target=0.5
  [ "$cores" -lt 4 ] && equal_target=0.75
  for t in "(before)" "--threads 1" "--threads 2" "--threads 4"; do
    printf '%s\t%s\t%s\t%s\t%s\n' "$threads_case" "marvek-scan --difference $t" "$threads_case" "pread-memcmp" -
  done
  printf '%s\t%s\t%s\t%s\t%s\n' "$threads_case" "marvek-scan --difference" "$threads_case" "pread-memcmp" "$equal_target"
  printf '%s\t%s\t%s\t%s\t%s\n' "$threads_case" "marvek-scan --difference" "" "RSS" 32
  for w in 1 4; do
    target=0.25
    [ "$w" = 4 ] && target=0.6
    printf '%s\t%s\t%s\t%s\t%s\n' "$report_case" "marvek-scan --difference -w$w (before)" "$report_case" "cmp -l > file" -
    printf '%s\t%s\t%s\t%s\t%s\n' "$report_case" "marvek-scan --difference -w$w --threads 1" "$report_case" "cmp -l > file" -
    printf '%s\t%s\t%s\t%s\t%s\n' "$report_case" "marvek-scan --difference -w$w" "$report_case" "cmp -l > file" "$target"
    printf '%s\t%s\t%s\t%s\t%s\n' "$report_case" "marvek-scan --difference -w$w" "" "RSS" 32
  done
  printf '%s\t%s\t%s\t%s\t%s\n' "$small_case" "marvek-scan --difference" "$small_case" "marvek-scan --difference (before)" 1.1
  if [ -n "$window" ]; then
    printf '%s\t%s\t%s\t%s\t%s\n' "$window_case" "Form1 click on Compare (in process)" "$window_case" "marvek-scan --difference -w1" 1.2
  fi
} >"$targets"

echo
echo "Machine: $(nproc) CPUs (the threaded scan uses $(( $(nproc) < 8 ? $(nproc) : 8 ))), $(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -n 1)," \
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
echo "Samples: $samples"
