#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the
# release build, the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the engine's tests under ThreadSanitizer, and
# each fuzz target for a bounded time.
#
# scripts/test.sh --quick builds and runs the release build's tests alone,
# the everyday check: a minute or two once the first build is done.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=false
case "${1:-}" in
  --quick) quick=true ;;
  "") ;;
  *) echo "Usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac

scripts/setup.sh
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-60}
export QT_QPA_PLATFORM=offscreen

echo "== Release build and tests"
cmake --preset release
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"
if $quick; then
  exit 0
fi

echo "== Sanitizer build and tests"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

echo "== ThreadSanitizer build and the engine's tests"
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

echo "== Fuzz targets, ${fuzz_seconds} s each"
# One line per target: its name (built as NAME_fuzzer), its seed corpus,
# the longest input it is given and any flags of its own (the command line's
# parser prints a usage line for nearly every input: its output is closed).
fuzz_targets=(
  "value_rules        tests/fuzz/corpus/values       4096"
  "scan_differential  tests/fuzz/corpus/scan         2200"
  "decode             tests/fuzz/corpus/decode       4096"
  "listed_offsets     tests/fuzz/corpus/listed       72000"
  "command_line       tests/fuzz/corpus/command_line 4096 -close_fd_mask=3"
  "search_file        tests/fuzz/corpus/search_file  8192"
  "search_steps       tests/fuzz/corpus/search_steps 1024"
  "mednafen_state     tests/fuzz/corpus/mednafen     16384"
  "console_layouts    tests/fuzz/corpus/console_layouts 8192"
)
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
work=$(mktemp -d)
scratch=/dev/shm
[ -d "$scratch" ] && [ -w "$scratch" ] || scratch=$work
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
for entry in "${fuzz_targets[@]}"; do
  read -r target corpus max_len flags <<<"$entry"
  mkdir -p "$work/$target"
  # New inputs go to the scratch folder; the committed seeds stay as they are.
  # shellcheck disable=SC2086 # the flags are words of their own
  if TMPDIR=$scratch "build/fuzz/tests/fuzz/${target}_fuzzer" -max_total_time="$fuzz_seconds" -max_len="$max_len" \
    -artifact_prefix="$work/$target-" -print_final_stats=1 ${flags:-} "$work/$target" "$corpus" 2>"$work/$target.log"; then
    passed=$((passed + 1))
    grep -E 'stat::number_of_executed_units|Done [0-9]+ runs' "$work/$target.log" | sed "s/^/$target: /"
  else
    failed=$((failed + 1))
    tail -n 40 "$work/$target.log"
    echo "fuzz target $target failed"
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

echo "== Package"
scripts/check-package.sh
