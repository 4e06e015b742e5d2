#!/usr/bin/env bash
# Runs fceux headless (under xvfb-run) on a copy of a NES cartridge, in a
# scratch home folder so no setting or file of the user is read or written.
#
#   fceux-run.sh ROM FRAMES [--state FCS] [--cheats CHT] [--save OUT.fcs OUT-RAW.fcs] [ADDRESS...]
#
# --state loads FCS (a copy) before the first frame; --cheats puts a copy of
# CHT where fceux loads a game's cheats from. After FRAMES frames the byte at
# each ADDRESS (0x0123, ...; ppu:0x3F00 on the picture processor's bus) is
# printed in decimal, one a line. --save writes the machine as fceux saves it
# on closing the game (compressed) to OUT.fcs and as its Lua savestate object
# writes it (not compressed) to OUT-RAW.fcs.
# Every run is bounded in time and leaves no process behind.
set -euo pipefail

usage() { echo "usage: fceux-run.sh ROM FRAMES [--state FCS] [--cheats CHT] [--save OUT.fcs OUT-RAW.fcs] [ADDRESS...]" >&2; exit 2; }
[ $# -ge 2 ] || usage
rom=$1 frames=$2
shift 2
state="" cheats="" save="" save_raw="" reads=()
while [ $# -gt 0 ]; do
  case $1 in
    --state) state=$2; shift 2 ;;
    --cheats) cheats=$2; shift 2 ;;
    --save) save=$2 save_raw=$3; shift 3 ;;
    -*) usage ;;
    *) reads+=("$1"); shift ;;
  esac
done
for f in "$rom" ${state:+"$state"} ${cheats:+"$cheats"}; do
  [ -r "$f" ] || { echo "fceux-run.sh: $f: cannot be read" >&2; exit 1; }
done
fceux=${FCEUX:-$(command -v fceux || echo /usr/games/fceux)}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/fceux-run-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/.fceux/fcs" "$work/home/.fceux/cheats"
cp "$rom" "$work/game.nes"
args=(--sound 0)
if [ -n "$state" ]; then
  cp "$state" "$work/home/.fceux/fcs/game.fc3"
fi
if [ -n "$cheats" ]; then
  cp "$cheats" "$work/home/.fceux/cheats/game.cht"
fi
if [ -n "$save" ]; then
  args+=(--savestate 2)
fi

# The outer timeout is the last resort should xvfb-run itself hang; the
# inner one ends fceux, after which xvfb-run stops its X server.
status=0
env -u QT_QPA_PLATFORM -u DISPLAY HOME="$work/home" \
  PROBE_OUT="$work/out.txt" PROBE_FRAMES="$frames" PROBE_READ="${reads[*]:-}" \
  PROBE_LOAD="$([ -n "$state" ] && echo 1 || echo 0)" PROBE_SAVE="$([ -n "$save" ] && echo 1 || echo 0)" \
  timeout -k 5 90 xvfb-run -a -s "-screen 0 640x480x24 -nolisten tcp" \
  timeout -k 5 30 "$fceux" "${args[@]}" --loadlua "$here/probe.lua" "$work/game.nes" \
  >"$work/fceux.log" 2>&1 || status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "fceux-run.sh: fceux did not close by itself and was ended" >&2
  exit 1
fi

if [ "$(tail -n 1 "$work/out.txt" 2>/dev/null)" != done ]; then
  echo "fceux-run.sh: fceux did not finish the probe script; its output:" >&2
  tail -n 20 "$work/fceux.log" >&2
  exit 1
fi
if [ -n "$save" ]; then
  for f in game.fc2 game.fc1; do
    [ -s "$work/home/.fceux/fcs/$f" ] || { echo "fceux-run.sh: fceux wrote no $f" >&2; exit 1; }
  done
  cp "$work/home/.fceux/fcs/game.fc2" "$save"
  cp "$work/home/.fceux/fcs/game.fc1" "$save_raw"
fi
sed '$d' "$work/out.txt"
