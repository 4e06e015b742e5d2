#!/usr/bin/env bash
# Runs the real hunt of the README's quick start word for word, in a copy of
# the project's folder whose build/release/cli/marvek-scan is the program just
# built, and checks what the README says of it: the health ranked first,
# offset 137804 in EWRAM, a u16le with the values 100 … 96, and nothing is
# written outside build/.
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

# The first row ranked names the health in work RAM, and the report holds
# it as a u16le with the seven values the README gives.
first=$(grep -m1 '^marvek-scan: 1\. ' "$work/build/stderr" || true)
case $first in
  "marvek-scan: 1. 137804  0x21A4C EWRAM 0x02000A4C  "*" u16le "*) ;;
  *) echo "the first row ranked is not the health:"; cat "$work/build/stderr"; exit 1 ;;
esac
if ! grep -q $'^[0-9]*,137804,u16le,100,99,98,98,97,96,96\r$' "$work/build/hunt.txt"; then
  echo "build/hunt.txt does not hold the health as the README says:"
  grep ',137804,' "$work/build/hunt.txt" | cat -A
  exit 1
fi
echo "1 passed, 0 failed"
