; Tiny Master System / Game Gear cartridge (z80asm), 32 KiB, no mapper writes.
; Writes marker A at RAM $C000 and marker B at $DFF0 (the last 16 bytes of the 8 KiB of RAM), then at every
; frame (the VDP's frame flag, bit 7 of its status port $BF, polled): frame counter u16 at $C100 += 1, gold u16
; at $C102 += 3 (starts at 1000). The Z80 stores them low byte first.
        org 0
        di
        im 1
        ld sp, $DFF0
        jp start
        ds $38 - $, 0
        ei              ; $38: no interrupt is enabled; return at once
        reti
        ds $66 - $, 0
        retn            ; $66: the pause button's NMI
start:
        ld hl, markerA
        ld de, $C000
        ld bc, 16
        ldir
        ld hl, markerB
        ld de, $DFF0
        ld bc, 16
        ldir
        ld hl, 0
        ld ($C100), hl
        ld hl, 1000
        ld ($C102), hl
        in a, ($BF)     ; clear a frame flag set before
frame:
        in a, ($BF)
        bit 7, a
        jr z, frame
        ld hl, ($C100)
        inc hl
        ld ($C100), hl
        ld hl, ($C102)
        ld de, 3
        add hl, de
        ld ($C102), hl
        jr frame
markerA:
        defb $4D, $41, $52, $56, $45, $4B, $57, $41, $DE, $AD, $BE, $EF, $01, $23, $45, $67
markerB:
        defb $E7, $D1, $5A, $A5, $0F, $F0, $33, $CC, $89, $AB, $CD, $EF, $FE, $ED, $FA, $CE
        ds $7FF0 - $, $FF
        defb "TMR SEGA"
        defb 0, 0       ; reserved
        defw 0          ; checksum (not checked without the BIOS)
        defb 0, 0, 0    ; product code, version
        defb $4C        ; Master System export, 32 KiB
