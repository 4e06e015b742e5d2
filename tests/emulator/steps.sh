#!/usr/bin/env bash
# Runs commands one after the other in a scratch folder of their own and
# prints what the last one printed; stops at the first that fails.
#
#   steps.sh COMMAND... [--then COMMAND...]...
#
# @WORK@ in an argument stands for the scratch folder, which is removed at
# the end, so no run sees the files of an earlier one. A step that prints
# is shown on standard error unless it is the last. Each step is bounded in
# time.
set -euo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/marvek-steps-XXXXXX")
trap 'rm -rf "$work"' EXIT

step=()
run() {
  local last=$1 status=0
  [ ${#step[@]} -gt 0 ] || { echo "steps.sh: an empty step" >&2; exit 2; }
  timeout -k 5 150 "${step[@]}" >"$work/.out" 2>"$work/.err" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "steps.sh: ${step[*]}: exit $status" >&2
    cat "$work/.out" "$work/.err" >&2
    exit 1
  fi
  if [ "$last" = yes ]; then
    cat "$work/.out"
  else
    cat "$work/.out" >&2
  fi
  cat "$work/.err" >&2
  step=()
}

for arg in "$@"; do
  if [ "$arg" = --then ]; then
    run no
  else
    step+=("${arg//@WORK@/$work}")
  fi
done
run yes
