#!/usr/bin/env bash
# Runs the real hunt of the README's quick start word for word, in a copy of
# the project's folder whose build/release/cli/marvek-scan is the program just
# built, and checks what the README says of it: build/hunt.txt ends with one
# candidate, offset 137804 (98, 97, 96), and nothing is written outside build/.
# Usage: tests/cli/readme-hunt.sh README MARVEK_SCAN TESTS_DATA
set -euo pipefail
readme=$1 scan=$2 data=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tests" "$work/build/release/cli"
ln -s "$data" "$work/tests/data"
ln -s "$scan" "$work/build/release/cli/marvek-scan"

# The indented block that begins with the H= line, up to the blank line.
awk '/^    H=tests\/data\/real-states\/hunt/ { on = 1 } on && /^$/ { exit } on { sub(/^    /, ""); print }' \
  "$readme" >"$work/hunt.sh"
[ -s "$work/hunt.sh" ] || { echo "no hunt in $readme"; exit 1; }
before=$(cd "$work" && find . -path ./build -prune -o -print | sort)
(cd "$work" && bash -e hunt.sh) 2>"$work/build/stderr" || { cat "$work/build/stderr"; echo "the README's hunt failed"; exit 1; }
after=$(cd "$work" && find . -path ./build -prune -o -print | sort)
[ "$before" = "$after" ] || { echo "the hunt wrote outside build/:"; diff <(echo "$before") <(echo "$after"); exit 1; }

expected=$'"# Offset File1 File2 File3"\r\n1,137804,98,97,96\r'
got=$(cat "$work/build/hunt.txt")
if [ "$got" != "$expected" ]; then
  echo "build/hunt.txt is not the one candidate the README names:"
  cat -A "$work/build/hunt.txt"
  exit 1
fi
echo "1 passed, 0 failed"
