#!/usr/bin/env bash
# Runs RetroArch headless with one of its cores (mGBA unless --core names
# another) on a copy of a cartridge, in a scratch folder so no setting or
# file of the user is read or written, and keeps the state RetroArch saves
# on closing the content (compressed: RZIP).
#
#   retroarch-run.sh [--core NAME] [--load STATE] ROM FRAMES OUT.state [CHEATS.cht]
#
# NAME is the core's file name without _libretro.so: mgba,
# bsnes_mercury_balanced, mednafen_pce_fast, nestopia, desmume. With
# --load, STATE (RZIP or RASTATE) is the state RetroArch loads as the game
# starts, so the saved state shows the game going on from it. With
# CHEATS.cht (RetroArch's cheat format), a copy is put where RetroArch loads
# a game's cheats from and applied as the game loads, so the state shows
# what the cheats wrote. The run is bounded in time.
set -euo pipefail

core_name=mgba load=
while [ $# -gt 0 ]; do
  case $1 in
    --core) core_name=$2; shift 2 ;;
    --load) load=$2; shift 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 3 ] && [ $# -ne 4 ]; then
  echo "usage: retroarch-run.sh [--core NAME] [--load STATE] ROM FRAMES OUT.state [CHEATS.cht]" >&2
  exit 2
fi
rom=$1 frames=$2 out=$3 cheats=${4:-}
for f in "$rom" ${cheats:+"$cheats"} ${load:+"$load"}; do
  [ -r "$f" ] || { echo "retroarch-run.sh: $f: cannot be read" >&2; exit 1; }
done
core=
[ "$core_name" != mgba ] || core=${MGBA_LIBRETRO_CORE:-}
if [ -z "$core" ]; then
  for c in /usr/lib/*/libretro/"$core_name"_libretro.so /usr/lib/libretro/"$core_name"_libretro.so; do
    [ -r "$c" ] && { core=$c; break; }
  done
fi
[ -n "$core" ] || { echo "retroarch-run.sh: the $core_name libretro core is not installed" >&2; exit 1; }
# The folder RetroArch 1.14 reads a game's cheats from is named after the
# core's library name, which its info file does not give.
case $core_name in
  mgba) cheat_folder="mGBA" ;;
  bsnes_mercury_balanced) cheat_folder="bsnes-mercury" ;;
  mednafen_pce_fast) cheat_folder="Mednafen PCE Fast" ;;
  nestopia) cheat_folder="Nestopia" ;;
  desmume) cheat_folder="DeSmuME" ;;
  *) cheat_folder=$core_name ;;
esac
info_dir=/usr/share/libretro/info

work=$(mktemp -d "${TMPDIR:-/tmp}/retroarch-run-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/states" "$work/saves" "$work/system" "$work/cheats/$cheat_folder"
game="$work/game.${rom##*.}"
cp "$rom" "$game"
[ -z "$cheats" ] || cp "$cheats" "$work/cheats/$cheat_folder/game.cht"
[ -z "$load" ] || cp "$load" "$work/states/game.state.auto"
cat >"$work/retroarch.cfg" <<CFG
video_driver = "null"
audio_driver = "null"
input_driver = "null"
joypad_driver = "null"
menu_driver = "null"
audio_enable = "false"
video_threaded = "false"
config_save_on_exit = "false"
history_list_enable = "false"
libretro_directory = "$(dirname "$core")"
libretro_info_path = "$info_dir"
savestate_directory = "$work/states"
savefile_directory = "$work/saves"
system_directory = "$work/system"
sort_savestates_enable = "false"
sort_savefiles_enable = "false"
savestate_auto_save = "true"
savestate_auto_load = "$([ -n "$load" ] && echo true || echo false)"
savestate_file_compression = "true"
cheat_database_path = "$work/cheats"
apply_cheats_after_load = "true"
CFG

status=0
(cd "$work" && HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
  timeout -k 5 60 retroarch -v -L "$core" --config "$work/retroarch.cfg" \
  --max-frames="$frames" "$game" >"$work/retroarch.log" 2>&1) || status=$?
# A state loaded and never saved again is left as it was put there.
if [ ! -s "$work/states/game.state.auto" ] || { [ -n "$load" ] && cmp -s "$load" "$work/states/game.state.auto"; }; then
  echo "retroarch-run.sh: RetroArch saved no state (exit $status); its log ends:" >&2
  tail -n 20 "$work/retroarch.log" >&2
  exit 1
fi
if [ -n "$cheats" ] && ! grep -q 'Load game-specific cheatfile' "$work/retroarch.log"; then
  echo "retroarch-run.sh: RetroArch did not load $cheats" >&2
  exit 1
fi
cp "$work/states/game.state.auto" "$out"
