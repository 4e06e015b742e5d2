#!/usr/bin/env bash
# Tests the bash completion of marvek-scan: each command line below, completed
# at its end, must offer exactly the words given. With a marvek-scan program,
# also checks that every option its --help lists is offered.
# Usage: completion/test-completion.sh COMPLETION_FILE [MARVEK_SCAN]
set -uo pipefail

completion=$(realpath "$1")
program=${2:+$(realpath "$2")}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
mkdir saves
touch a.sav b.sav report.txt ./-x.sav saves/c.sav

# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1090
source "$completion"

# Completes LINE at its end; prints the offered words, sorted, on one line.
offered()
{
    local line=$1
    COMP_LINE=$line
    COMP_POINT=${#line}
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _marvek_scan marvek-scan "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | xargs
}

failed=0
# line | expected words
while IFS='|' read -r line expected; do
    [[ -z $line ]] && continue
    got=$(offered "$line")
    if [[ $got != "$expected" ]]; then
        echo "completion of \"$line\": expected \"$expected\", got \"$got\""
        failed=1
    fi
done <<'CASES'
marvek-scan --wi|--width --within
marvek-scan --dec|--decoded-limit --decreased --decreased-by
marvek-scan --big|--big-endian
marvek-scan --lit|--little-endian
marvek-scan --width |1 2 3 4 8
marvek-scan -w |1 2 3 4 8
marvek-scan -a |1 2 4 8 natural
marvek-scan --fo|--force --format
marvek-scan --format |fceux mgba retroarch retroarch-desmume retroarch-memory
marvek-scan --format=r|retroarch retroarch-desmume retroarch-memory
marvek-scan --format=retroarch-m|retroarch-memory
marvek-scan --reg|--region
marvek-scan --region |
marvek-scan --where |
marvek-scan --patch |
marvek-scan --cheat |
marvek-scan --name |
marvek-scan --cheat 0x10=1 --format mgba a|a.sav
marvek-scan -z |
marvek-scan -e 23 |
marvek-scan -n s|saves
marvek-scan --width=|1 2 3 4 8
marvek-scan --zero-file |1 2
marvek-scan --align 4 --zero-file=2 --align |1 2 4 8 natural
marvek-scan --types u8,f6|u8,f64be u8,f64le
marvek-scan --types bcd3|bcd3be bcd3le
marvek-scan --zero |
marvek-scan --exact |
marvek-scan --exact 23 |
marvek-scan --values |
marvek-scan --range |
marvek-scan --member |
marvek-scan --decoded-limit |
marvek-scan --increased-by |
marvek-scan --exact 23 26 |-x.sav a.sav b.sav report.txt saves
marvek-scan -e 23 26 |-x.sav a.sav b.sav report.txt saves
marvek-scan --difference a|a.sav
marvek-scan --within s|saves
marvek-scan --within saves/|saves/c.sav
marvek-scan --zero 0 a.sav b.sav r|report.txt
marvek-scan -- -|-x.sav
marvek-scan --difference -- a.sav --|
CASES

if [[ -n $program ]]; then
    all=$(offered "marvek-scan -")
    for option in $("$program" --help | grep -oE -- '(^|[[:space:]])--?[a-z][a-z-]*' | sort -u); do
        if [[ " $all " != *" $option "* ]]; then
            echo "marvek-scan --help lists $option, the completion does not offer it"
            failed=1
        fi
    done
fi

if ((failed)); then
    echo "completion: FAILED"
    exit 1
fi
echo "completion: all cases passed"
