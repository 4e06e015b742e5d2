#!/usr/bin/env bash
# Runs RetroArch headless with its mGBA core on a copy of a cartridge, in a
# scratch folder so no setting or file of the user is read or written, and
# keeps the state RetroArch saves on closing the content (compressed: RZIP).
#
#   retroarch-run.sh ROM FRAMES OUT.state [CHEATS.cht]
#
# With CHEATS.cht (RetroArch's cheat format), a copy is put where RetroArch
# loads a game's cheats from and applied as the game loads, so the state
# shows what the cheats wrote. The run is bounded in time.
set -euo pipefail

if [ $# -ne 3 ] && [ $# -ne 4 ]; then
  echo "usage: retroarch-run.sh ROM FRAMES OUT.state [CHEATS.cht]" >&2
  exit 2
fi
rom=$1 frames=$2 out=$3 cheats=${4:-}
for f in "$rom" ${cheats:+"$cheats"}; do
  [ -r "$f" ] || { echo "retroarch-run.sh: $f: cannot be read" >&2; exit 1; }
done
core=${MGBA_LIBRETRO_CORE:-}
if [ -z "$core" ]; then
  for c in /usr/lib/*/libretro/mgba_libretro.so /usr/lib/libretro/mgba_libretro.so; do
    [ -r "$c" ] && { core=$c; break; }
  done
fi
[ -n "$core" ] || { echo "retroarch-run.sh: the mGBA libretro core is not installed" >&2; exit 1; }
info_dir=/usr/share/libretro/info

work=$(mktemp -d "${TMPDIR:-/tmp}/retroarch-run-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/states" "$work/saves" "$work/cheats/mGBA"
game="$work/game.${rom##*.}"
cp "$rom" "$game"
[ -z "$cheats" ] || cp "$cheats" "$work/cheats/mGBA/game.cht"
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
sort_savestates_enable = "false"
sort_savefiles_enable = "false"
savestate_auto_save = "true"
savestate_auto_load = "false"
savestate_file_compression = "true"
cheat_database_path = "$work/cheats"
apply_cheats_after_load = "true"
CFG

status=0
(cd "$work" && HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
  timeout -k 5 60 retroarch -v -L "$core" --config "$work/retroarch.cfg" \
  --max-frames="$frames" "$game" >"$work/retroarch.log" 2>&1) || status=$?
if [ ! -s "$work/states/game.state.auto" ]; then
  echo "retroarch-run.sh: RetroArch saved no state (exit $status); its log ends:" >&2
  tail -n 20 "$work/retroarch.log" >&2
  exit 1
fi
if [ -n "$cheats" ] && ! grep -q 'Load game-specific cheatfile' "$work/retroarch.log"; then
  echo "retroarch-run.sh: RetroArch did not load $cheats" >&2
  exit 1
fi
cp "$work/states/game.state.auto" "$out"
