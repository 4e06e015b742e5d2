#!/usr/bin/env python3
"""Writes tiny cartridges that store known values at known addresses, then
loop forever: probe.gb (Game Boy Color), probe-dmg.gb (the original Game
Boy), probe.gba, probe.nes and probe-wram.nes (work RAM at $6000).

The machine code is assembled by hand below, one instruction a line with its
mnemonic beside it, so no cross assembler is needed. The values and addresses
are listed in tests/data/emulator/README.md; keep both in step.

Usage: make_test_roms.py OUTPUT_FOLDER
"""

import struct
import sys
from pathlib import Path

# ---------------------------------------------------------------- Game Boy

# The boot logo the Game Boy header must carry at 0x104; libmgba recognises
# a Game Boy cartridge by it.
GB_LOGO = bytes.fromhex(
    "CEED6666CC0D000B03730083000C000D"
    "0008111F8889000EDCCC6EE6DDDDD999"
    "BBBB67636E0EECCCDDDC999FBBB9333E"
)


def gb_store(address, value):
    """ld a,value ; ld (address),a  -- or ldh (address & 0xFF),a in 0xFF00-0xFFFF."""
    code = bytes([0x3E, value])  # ld a,n8
    if address >= 0xFF00:
        return code + bytes([0xE0, address & 0xFF])  # ldh (a8),a
    return code + bytes([0xEA]) + struct.pack("<H", address)  # ld (a16),a


def gb_store16(address, value):
    """Two byte stores: the value little-endian at address and address + 1."""
    return gb_store(address, value & 0xFF) + gb_store(address + 1, value >> 8)


def gb_rom(colour, code):
    """A 32 KiB cartridge without mapper or RAM running `code` from 0x150; its
    header says whether it works on the Game Boy Color (then mGBA runs it as
    one) or not (then mGBA runs it on the original Game Boy)."""
    rom = bytearray(0x8000)
    rom[0x100:0x104] = bytes([0x00, 0xC3, 0x50, 0x01])  # nop ; jp 0x0150
    rom[0x104:0x134] = GB_LOGO
    rom[0x134:0x13F] = b"MARVEKPROBE"
    rom[0x143] = 0x80 if colour else 0x00  # 0x80: works on the Game Boy Color, in colour mode there
    rom[0x147] = 0x00  # cartridge: ROM only
    rom[0x148] = 0x00  # 32 KiB
    rom[0x149] = 0x00  # no cartridge RAM
    rom[0x14A] = 0x01  # sold outside Japan
    check = 0
    for b in rom[0x134:0x14D]:
        check = (check - b - 1) & 0xFF
    rom[0x14D] = check
    rom[0x150:0x150 + len(code)] = code
    total = (sum(rom) - rom[0x14E] - rom[0x14F]) & 0xFFFF
    rom[0x14E:0x150] = struct.pack(">H", total)
    return bytes(rom)


def gb_lcd_off():
    """di, then the LCD turned off in vertical blank, so that VRAM and OAM
    take writes whatever the video mode."""
    code = bytearray()
    code += bytes([0xF3])  # di
    code += bytes([0xF0, 0x44])  # wait: ldh a,(LY)
    code += bytes([0xFE, 0x90])  # cp 144
    code += bytes([0x20, 0xFA])  # jr nz,wait
    code += bytes([0xAF])  # xor a
    code += bytes([0xE0, 0x40])  # ldh (LCDC),a: LCD off
    return code


def make_gb():
    code = gb_lcd_off()
    code += gb_store16(0xC123, 0xA73C)  # work RAM bank 0
    code += gb_store16(0xCFFE, 0xA8B8)  # its last half-word
    code += gb_store(0xFF70, 0x01)  # SVBK: bank 1 at 0xD000
    code += gb_store16(0xD010, 0xB15E)
    code += gb_store(0xFF70, 0x07)  # SVBK: bank 7
    code += gb_store16(0xDFFE, 0xB7C7)  # the last half-word of bank 7
    code += gb_store(0xFF70, 0x03)  # SVBK: bank 3 at 0xD000, left selected
    code += gb_store16(0xD020, 0xC26F)
    code += gb_store16(0xFF90, 0xD37A)  # high RAM
    code += gb_store16(0xFF80, 0xE5F5)  # its first half-word
    code += gb_store(0xFFFE, 0xE6)  # its last byte
    code += gb_store(0xFFFF, 0x1F)  # IE: no interrupt is taken after di
    code += gb_store(0xFF42, 0x5C)  # SCY
    code += gb_store(0xFF43, 0x3A)  # SCX
    code += gb_store16(0x8000, 0xC3D3)  # VRAM bank 0 (VBK is 0 after reset)
    code += gb_store(0xFF4F, 0x01)  # VBK: VRAM bank 1
    code += gb_store16(0x9FFE, 0xC4D4)  # its last half-word
    code += gb_store16(0xFE00, 0xD1E1)  # OAM
    code += gb_store16(0xFE9E, 0xD2E2)  # its last half-word
    code += bytes([0xAF])  # xor a
    code += bytes([0x18, 0xFE])  # jr -2: loop forever
    return gb_rom(True, code)


def make_gb_dmg():
    """The original Game Boy: 8 KiB of work RAM at 0xC000-0xDFFF, no banks
    to choose (SVBK and VBK are no registers there), one VRAM."""
    code = gb_lcd_off()
    code += gb_store16(0xC123, 0x4D3A)  # work RAM
    code += gb_store16(0xD010, 0x5E4B)  # its second half, fixed at 0xD000
    code += gb_store16(0xDFFE, 0x6F5C)  # its last half-word
    code += gb_store16(0x8000, 0x7A6D)  # VRAM
    code += gb_store16(0x9FFE, 0x8B7E)  # its last half-word
    code += bytes([0xAF])  # xor a
    code += bytes([0x18, 0xFE])  # jr -2: loop forever
    return gb_rom(False, code)


# --------------------------------------------------------- Game Boy Advance

def arm_ldr_literal(rd, at, literal):
    """ldr rd,[pc,#offset]: pc reads as the instruction's address + 8."""
    offset = literal - (at + 8)
    assert 0 <= offset < 0x1000
    return 0xE59F0000 | (rd << 12) | offset


def make_gba():
    rom = bytearray(0x200)
    code_at = 0xC0
    rom[0:4] = struct.pack("<I", 0xEA000000 | ((code_at - 8) // 4))  # b 0xC0
    rom[0xA0:0xAC] = b"MARVEKPROBE\0"
    rom[0xAC:0xB0] = b"ZZZZ"
    rom[0xB0:0xB2] = b"00"
    rom[0xB2] = 0x96  # fixed value every cartridge holds
    rom[0xBD] = (-(sum(rom[0xA0:0xBD]) + 0x19)) & 0xFF

    literals = []
    words = []

    def at():
        return code_at + 4 * len(words)

    def literal(rd, value):
        """ldr rd,=value: the pool's address is filled in once the code is done."""
        if value not in literals:
            literals.append(value)
        words.append((rd, value))

    def store(address, value, width):
        literal(0, address)
        literal(1, value)
        words.append({1: 0xE5C01000, 2: 0xE1C010B0, 4: 0xE5801000}[width])  # strb/strh/str r1,[r0]

    store(0x03000100, 0xC0DE5EED, 4)  # internal work RAM, 32-bit
    # 0x02000200 is built, not loaded: libmgba takes a small image whose
    # first literals point into the start of external work RAM for a
    # multiboot program and copies it there, which this one is not.
    words.append(0xE3A00402)                        # mov r0,#0x02000000
    words.append(0xE2800C02)                        # add r0,r0,#0x200
    literal(1, 0x0000BEEF)                          # ldr r1,=0xBEEF
    words.append(0xE1C010B0)                        # strh r1,[r0]
    store(0x0203FFFE, 0x00007E57, 2)  # the last half-word of external work RAM
    # The first and last half-words of every other region, and two I/O
    # registers (DISPCNT: BG0 on, 1D sprites; BG0HOFS).
    words.append(0xE3A00402)                        # mov r0,#0x02000000
    literal(1, 0x0000A2B2)                          # ldr r1,=0xA2B2
    words.append(0xE1C010B0)                        # strh r1,[r0]
    store(0x03000000, 0x0000A3B3, 2)
    store(0x03007FFE, 0x0000A4B4, 2)
    store(0x04000000, 0x00000140, 2)
    store(0x04000010, 0x000001F3, 2)
    store(0x05000000, 0x0000B5C5, 2)
    store(0x050003FE, 0x0000A5A6, 2)
    store(0x06000000, 0x0000B6C6, 2)
    store(0x06017FFE, 0x0000B7C7, 2)
    store(0x07000000, 0x0000B8C8, 2)
    store(0x070003FE, 0x0000B9C9, 2)
    words.append(0xE3A01000)                        # mov r1,#0
    words.append(0xEAFFFFFE)                        # b . : loop forever

    pool = at()  # the literals follow the code
    code = []
    for i, word in enumerate(words):
        if isinstance(word, tuple):
            rd, value = word
            word = arm_ldr_literal(rd, code_at + 4 * i, pool + 4 * literals.index(value))
        code.append(word)
    code += literals
    assert code_at + 4 * len(code) <= len(rom)
    rom[code_at:code_at + 4 * len(code)] = struct.pack("<%dI" % len(code), *code)
    return bytes(rom)


# ---------------------------------------------------------------------- NES

def make_nes():
    header = b"NES\x1a" + bytes([1, 1, 0, 0]) + bytes(8)  # 16 KiB PRG, 8 KiB CHR, mapper 0
    prg = bytearray(0x4000)  # seen at 0xC000 (and mirrored at 0x8000)
    code = bytes([
        0x78,              # sei
        0xD8,              # cld
        0xA2, 0xFF,        # ldx #$FF
        0x9A,              # txs
        0xA9, 0x5A,        # lda #$5A
        0x8D, 0x23, 0x01,  # sta $0123
        0xA9, 0xA5,        # lda #$A5
        0x8D, 0xFF, 0x07,  # sta $07FF
        0xA9, 0x00,        # lda #0
        0x4C, 0x11, 0xC0,  # jmp $C011: loop forever
        0x40,              # rti: the NMI and IRQ handlers
    ])
    prg[0:len(code)] = code
    assert code[0x11] == 0x4C
    rti = 0xC000 + len(code) - 1
    prg[0x3FFA:0x4000] = struct.pack("<HHH", rti, 0xC000, rti)
    return header + bytes(prg) + bytes(0x2000)


def nes_store(address, value):
    """lda #value ; sta address."""
    return bytes([0xA9, value, 0x8D]) + struct.pack("<H", address)


def nes_ppu_store(address, value):
    """The PPU's address through PPUADDR ($2006, high byte first), then the
    byte through PPUDATA ($2007)."""
    return nes_store(0x2006, address >> 8) + nes_store(0x2006, address & 0xFF) + nes_store(0x2007, value)


def make_nes_wram():
    """Mapper 0 with 8 KiB of battery-backed PRG-RAM at $6000-$7FFF
    (vertical mirroring): bytes in RAM, work RAM, the nametables, the palette
    and OAM, at the first and last address of each, then a frame count at
    $6200."""
    # Flags 6: vertical mirroring, battery; byte 8: 8 KiB of PRG-RAM.
    header = b"NES\x1a" + bytes([1, 1, 0x03, 0, 1]) + bytes(7)
    prg = bytearray(0x4000)
    code = bytearray([
        0x78,              # sei
        0xD8,              # cld
        0xA2, 0xFF,        # ldx #$FF
        0x9A,              # txs
        # The PPU takes writes only after its warm-up: two vertical blanks.
        0x2C, 0x02, 0x20,  # wait1: bit $2002
        0x10, 0xFB,        # bpl wait1
        0x2C, 0x02, 0x20,  # wait2: bit $2002
        0x10, 0xFB,        # bpl wait2
    ])
    code += nes_store(0x0123, 0x3C)
    code += nes_store(0x07FF, 0xC3)
    code += nes_store(0x6000, 0x61)  # work RAM
    code += nes_store(0x6123, 0x7B)
    code += nes_store(0x7FFF, 0x7F)  # its last byte
    code += nes_ppu_store(0x2000, 0x4E)  # the first nametable
    code += nes_ppu_store(0x27FF, 0xE4)  # the last byte of the second
    code += nes_ppu_store(0x3F00, 0x2A)  # the palette (six bits an entry)
    code += nes_ppu_store(0x3F1F, 0x15)  # its last entry
    # OAM as games fill it: page $0200 of RAM copied by OAM DMA ($4014)
    # from OAMADDR 0.
    code += nes_store(0x0200, 0x0A)  # OAM byte $00
    code += nes_store(0x02FF, 0xA0)  # OAM byte $FF
    code += nes_store(0x2003, 0x00) + nes_store(0x4014, 0x02)
    # Then a frame count in work RAM at $6200, one more every vertical blank.
    loop = 0xC000 + len(code)
    code += bytes([0x2C, 0x02, 0x20])  # loop: bit $2002
    code += bytes([0x10, 0xFB])  # bpl loop
    code += bytes([0xEE, 0x00, 0x62])  # inc $6200
    code += bytes([0x4C]) + struct.pack("<H", loop)  # jmp loop: forever
    code += bytes([0x40])  # rti: the NMI and IRQ handlers
    prg[0:len(code)] = code
    rti = 0xC000 + len(code) - 1
    prg[0x3FFA:0x4000] = struct.pack("<HHH", rti, 0xC000, rti)
    return header + bytes(prg) + bytes(0x2000)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_test_roms.py OUTPUT_FOLDER")
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    (out / "probe.gb").write_bytes(make_gb())
    (out / "probe-dmg.gb").write_bytes(make_gb_dmg())
    (out / "probe.gba").write_bytes(make_gba())
    (out / "probe.nes").write_bytes(make_nes())
    (out / "probe-wram.nes").write_bytes(make_nes_wram())


if __name__ == "__main__":
    main()
