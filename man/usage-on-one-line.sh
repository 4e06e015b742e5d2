#!/usr/bin/env bash
# Runs PROGRAM with the other arguments, for help2man: help2man reads only the
# first line of a usage that goes on over several lines, so each usage is put
# on one line, and a further usage that starts with the program's name becomes
# an "or:" line, as help2man expects.
# Usage: man/usage-on-one-line.sh PROGRAM ARGUMENT...
program=$1
shift
set -o pipefail
name=$(basename "$program")
"$program" "$@" | awk -v name="$name" '
  function flush() { if (usage != "") print usage; usage = "" }
  /^Usage:/ { flush(); usage = $0; open = 1; next }
  open && /^[ \t]+[^ \t]/ {
    line = $0
    sub(/^[ \t]+/, "", line)
    if (index(line, name " ") == 1 || line == name) { flush(); usage = "  or: " line }
    else usage = usage " " line
    next
  }
  { flush(); open = 0; print }
  END { flush() }'
