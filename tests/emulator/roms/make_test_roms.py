#!/usr/bin/env python3
"""Writes three tiny cartridges that store known values at known addresses,
then loop forever: probe.gb (Game Boy Color), probe.gba and probe.nes.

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


def make_gb():
    rom = bytearray(0x8000)
    rom[0x100:0x104] = bytes([0x00, 0xC3, 0x50, 0x01])  # nop ; jp 0x0150
    rom[0x104:0x134] = GB_LOGO
    rom[0x134:0x13F] = b"MARVEKPROBE"
    rom[0x143] = 0x80  # works on the Game Boy Color, in colour mode there
    rom[0x147] = 0x00  # cartridge: ROM only
    rom[0x148] = 0x00  # 32 KiB
    rom[0x149] = 0x00  # no cartridge RAM
    rom[0x14A] = 0x01  # sold outside Japan
    check = 0
    for b in rom[0x134:0x14D]:
        check = (check - b - 1) & 0xFF
    rom[0x14D] = check

    code = bytearray()
    code += bytes([0xF3])  # di
    code += gb_store16(0xC123, 0xA73C)  # work RAM bank 0
    code += gb_store(0xFF70, 0x01)  # SVBK: bank 1 at 0xD000
    code += gb_store16(0xD010, 0xB15E)
    code += gb_store(0xFF70, 0x03)  # SVBK: bank 3 at 0xD000, left selected
    code += gb_store16(0xD020, 0xC26F)
    code += gb_store16(0xFF90, 0xD37A)  # high RAM
    code += bytes([0xAF])  # xor a
    code += bytes([0x18, 0xFE])  # jr -2: loop forever
    rom[0x150:0x150 + len(code)] = code

    total = (sum(rom) - rom[0x14E] - rom[0x14F]) & 0xFFFF
    rom[0x14E:0x150] = struct.pack(">H", total)
    return bytes(rom)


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

    literals = [
        0x03000100, 0xC0DE5EED,  # internal work RAM, 32-bit
        0x0000BEEF,              # external work RAM, 16-bit
        0x0203FFFE, 0x00007E57,  # the last half-word of external work RAM
    ]
    pool = code_at + 4 * 12  # the literals follow the twelve instructions
    lit = [pool + 4 * i for i in range(len(literals))]
    words = []

    def at():
        return code_at + 4 * len(words)

    words.append(arm_ldr_literal(0, at(), lit[0]))  # ldr r0,=0x03000100
    words.append(arm_ldr_literal(1, at(), lit[1]))  # ldr r1,=0xC0DE5EED
    words.append(0xE5801000)                        # str r1,[r0]
    # 0x02000200 is built, not loaded: libmgba takes a small image whose
    # first literals point into the start of external work RAM for a
    # multiboot program and copies it there, which this one is not.
    words.append(0xE3A00402)                        # mov r0,#0x02000000
    words.append(0xE2800C02)                        # add r0,r0,#0x200
    words.append(arm_ldr_literal(1, at(), lit[2]))  # ldr r1,=0xBEEF
    words.append(0xE1C010B0)                        # strh r1,[r0]
    words.append(arm_ldr_literal(0, at(), lit[3]))  # ldr r0,=0x0203FFFE
    words.append(arm_ldr_literal(1, at(), lit[4]))  # ldr r1,=0x7E57
    words.append(0xE1C010B0)                        # strh r1,[r0]
    words.append(0xE3A01000)                        # mov r1,#0
    words.append(0xEAFFFFFE)                        # b . : loop forever
    assert at() == pool
    words += literals
    rom[code_at:code_at + 4 * len(words)] = struct.pack("<%dI" % len(words), *words)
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


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_test_roms.py OUTPUT_FOLDER")
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    (out / "probe.gb").write_bytes(make_gb())
    (out / "probe.gba").write_bytes(make_gba())
    (out / "probe.nes").write_bytes(make_nes())


if __name__ == "__main__":
    main()
