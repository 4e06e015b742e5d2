#!/usr/bin/env bash
# The real hunt as a player runs it with marvek-scan: health went down, down,
# stayed, went down, down, stayed; nothing but those relative steps, 16-bit
# values at even offsets. Then --where on the offsets that survived names
# each one's place in the console's memory; those lines are printed.
#
#   hunt-search.sh MARVEK_SCAN HUNT_FOLDER [SCAN_OPTION...]
#
# SCAN_OPTIONs (--region EWRAM) go to every step of the search.
set -euo pipefail

[ $# -ge 2 ] || { echo "usage: hunt-search.sh MARVEK_SCAN HUNT_FOLDER [SCAN_OPTION...]" >&2; exit 2; }
scan=$1 hunt=$2
shift 2

work=$(mktemp -d "${TMPDIR:-/tmp}/marvek-hunt-XXXXXX")
trap 'rm -rf "$work"' EXIT
report=$work/hunt.txt
s() { echo "$hunt/hunt-$1.png"; }

"$scan" --width 2 --align 2 "$@" --decreased "$(s 1)" "$(s 2)" "$(s 3)" "$report"
"$scan" --width 2 --align 2 "$@" --within "$report" --unchanged "$(s 3)" "$(s 4)" "$report"
"$scan" --width 2 --align 2 "$@" --within "$report" --decreased "$(s 4)" "$(s 5)" "$(s 6)" "$report"
"$scan" --width 2 --align 2 "$@" --within "$report" --unchanged "$(s 6)" "$(s 7)" "$report"

# The report's lines after its header: COUNT,OFFSET,VALUE,VALUE.
offsets=$(tail -n +2 "$report" | cut -d, -f2 | tr -d '\r' | paste -sd, -)
[ -n "$offsets" ] || { echo "hunt-search.sh: no offset survived" >&2; exit 1; }
"$scan" --where "$offsets" "$(s 7)"
