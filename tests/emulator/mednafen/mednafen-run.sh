#!/usr/bin/env bash
# Runs Debian's mednafen on a copy of a cartridge, in a scratch home so no
# setting or file of the user is read or written, on an X display of its
# own (Xvfb), sound off, and keeps the state it saves as it ends (gzip).
#
#   mednafen-run.sh [--load STATE] [--module NAME] ROM SECONDS OUT.mca
#
# With --load, STATE (a Mednafen state, gzip or not) is put where mednafen
# looks for the game's automatic state, which it loads as the game starts
# (-autosave 1), so the saved state shows the game going on from it.
# --module forces a system module (snes_faust). Mednafen runs for SECONDS
# of wall clock, then SIGTERM to its own process makes it save and end.
set -euo pipefail

load= module=
while [ $# -gt 0 ]; do
  case $1 in
    --load) load=$2; shift 2 ;;
    --module) module=$2; shift 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 3 ]; then
  echo "usage: mednafen-run.sh [--load STATE] [--module NAME] ROM SECONDS OUT.mca" >&2
  exit 2
fi
rom=$1 seconds=$2 out=$3
for f in "$rom" ${load:+"$load"}; do
  [ -r "$f" ] || { echo "mednafen-run.sh: $f: cannot be read" >&2; exit 1; }
done
mednafen=${MEDNAFEN:-/usr/games/mednafen}
[ -x "$mednafen" ] || { echo "mednafen-run.sh: mednafen is not installed" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "mednafen-run.sh: Xvfb is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/mednafen-run-XXXXXX")
xvfb= emu=
cleanup() {
  [ -z "$emu" ] || kill -KILL "$emu" 2>/dev/null || true
  [ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home/.mednafen/mcs"
game="$work/game.${rom##*.}"
cp "$rom" "$game"
# The automatic state is named after the game alone (no hash of its
# contents), so the state to load can be put there.
state="$work/home/.mednafen/mcs/game.mca"
[ -z "$load" ] || cp "$load" "$state"

# A display of its own: the first free number from one derived from the
# process, which Xvfb takes or refuses (-nolisten tcp: no port is opened).
display=
for try in 0 1 2 3 4 5 6 7 8 9; do
  n=$(( 300 + ($$ + try * 37) % 600 ))
  [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 640x480x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$xvfb" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then display=:$n; break; fi
  wait "$xvfb" 2>/dev/null || true
  xvfb=
done
[ -n "$display" ] || { echo "mednafen-run.sh: no X display could be started" >&2; exit 1; }

args=(-sound 0 -autosave 1 -video.driver softfb -filesys.fname_state "%f.%X")
[ -z "$module" ] || args+=(-force_module "$module")
HOME="$work/home" DISPLAY=$display "$mednafen" "${args[@]}" "$game" >"$work/mednafen.log" 2>&1 &
emu=$!
sleep "$seconds"
status=0
if kill -0 "$emu" 2>/dev/null; then
  kill -TERM "$emu"
  # It saves and ends; bounded, in case it does not.
  for _ in $(seq 100); do kill -0 "$emu" 2>/dev/null || break; sleep 0.05; done
fi
wait "$emu" || status=$?
emu=
if [ ! -s "$state" ] || { [ -n "$load" ] && cmp -s "$load" "$state"; }; then
  echo "mednafen-run.sh: mednafen saved no state (exit $status); its log ends:" >&2
  tail -n 20 "$work/mednafen.log" >&2
  exit 1
fi
cp "$state" "$out"
