# Mednafen's states: a copy marvek-scan patches (in gzip, as mednafen writes
# them) loaded by mednafen itself as the game's automatic state, the game
# run on from it for a second and the state it saves as it ends read with
# marvek-scan. The test cartridges count frames at RAM + 0x100 and add 3 to
# the gold at RAM + 0x102 every frame: gold-check.sh passes when the gold
# went on from the patched value. Included from tests/emulator/CMakeLists.txt
# (its `data`, `scan` and marvek_loop_check).
set(mednafen_dir ${CMAKE_CURRENT_SOURCE_DIR}/mednafen)
set(mednafen_data ${data}/mednafen)
set(mednafen_roms ${CMAKE_CURRENT_SOURCE_DIR}/roms)
find_program(MARVEK_MEDNAFEN mednafen PATHS /usr/games)
find_program(MARVEK_XVFB Xvfb)
if(MARVEK_MEDNAFEN AND MARVEK_XVFB)
  set(mednafen_run ${CMAKE_COMMAND} -E env MEDNAFEN=${MARVEK_MEDNAFEN} ${mednafen_dir}/mednafen-run.sh)
  # NAME ROM STATE OFFSET-OF-THE-COUNTER (decimal) GOLD-OFFSET (hex) [options]
  function(marvek_mednafen_gold name rom state counter gold)
    cmake_parse_arguments(arg "BIG" "MODULE" "" ${ARGN})
    set(order)
    set(module)
    if(arg_BIG)
      set(order --big-endian)
    endif()
    if(arg_MODULE)
      set(module --module ${arg_MODULE})
    endif()
    marvek_loop_check(Emulator.mednafen.patch.${name} "the gold went on from 50000"
      ${scan} --patch ${gold}=50000 --width 2 ${order} ${mednafen_data}/${state} @WORK@/copy.mca
      --then ${mednafen_run} --load @WORK@/copy.mca ${module} ${rom} 1 @WORK@/after.mca
      --then ${mednafen_dir}/gold-check.sh ${scan} @WORK@/copy.mca @WORK@/after.mca ${counter} ${order})
  endfunction()
  # The Mega Drive's work RAM from 0xF5, high byte first; the PC Engine's
  # RAM from 0xC9; the SNES's WRAM from 0xF9 (snes_faust).
  marvek_mednafen_gold(md ${mednafen_roms}/md/md.bin md.mca 501 0x1F7 BIG)
  # Unasked, the Mega Drive state's own byte order is the one written and read.
  marvek_mednafen_gold(md-unasked ${mednafen_roms}/md/md.bin md.mca 501 0x1F7)
  marvek_mednafen_gold(pce ${mednafen_roms}/pce/pce.pce pce.mca 457 0x1CB)
  marvek_mednafen_gold(snes-faust ${mednafen_roms}/snes/snes.sfc snes-faust.mca 505 0x1FB MODULE snes_faust)
  # One Z80 cartridge, run as the Master System and as the Game Gear: RAM
  # from 0xC1 and from 0xB1.
  marvek_mednafen_gold(sms ${mednafen_roms}/sms/sms.sms sms.mca 449 0x1C3)
  marvek_mednafen_gold(gg ${mednafen_roms}/sms/gg.gg gg.mca 433 0x1B3)
  # The GBA probe stores its values once after reset: a patched EWRAM
  # half-word (0x02000200, 0xBEEF in the state) stays as the copy has it.
  marvek_loop_check(Emulator.mednafen.patch.gba 4660
    ${scan} --patch 0x8E6C=0x1234 --width 2 ${mednafen_data}/probe-gba.mca @WORK@/copy.mca
    --then ${mednafen_run} --load @WORK@/copy.mca ${data}/probe.gba 1 @WORK@/after.mca
    --then ${mednafen_dir}/read-u16.sh ${scan} @WORK@/after.mca 36460)
else()
  message(STATUS "mednafen or Xvfb not found: the mednafen checks are left out")
endif()

# RetroArch's Beetle PCE Fast core: the patched copy in RZIP around RASTATE
# loaded as the game starts, 30 frames run.
find_file(MARVEK_PCE_FAST_LIBRETRO mednafen_pce_fast_libretro.so
          PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/libretro /usr/lib/libretro NO_DEFAULT_PATH)
if(MARVEK_RETROARCH AND MARVEK_PCE_FAST_LIBRETRO)
  marvek_loop_check(Emulator.retroarch.patch.pce-fast "the gold went on from 50000"
    ${scan} --patch 0x152=50000 --width 2 ${mednafen_data}/pce-beetle.state @WORK@/copy.state
    --then ${CMAKE_CURRENT_SOURCE_DIR}/retroarch/retroarch-run.sh --core mednafen_pce_fast --load @WORK@/copy.state
           ${mednafen_roms}/pce/pce.pce 30 @WORK@/after.state
    --then ${mednafen_dir}/gold-check.sh ${scan} @WORK@/copy.state @WORK@/after.state 336)
else()
  message(STATUS "RetroArch or its Beetle PCE Fast core not found: its patch check is left out")
endif()
