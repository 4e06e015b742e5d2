; Tiny LoROM SNES test ROM (ca65) with battery RAM of SRAM_SIZE bytes (header code SRAM_CODE: 2 KiB << (code - 1);
; 0 and 0: none), set with ca65 -D. Writes marker A (16 bytes) at WRAM $7E:0000, marker B at $7F:FFF0, marker B at
; the RAM's first byte ($70:0000) and marker A at its last 16 bytes; in forced blank marker A at the first 16 bytes
; of VRAM, CGRAM and OAM and marker B at their last 16 (CGRAM keeps 15 bits of each colour);
; then on every NMI (vblank): frame counter u16 $7E:0100 += 1, gold u16 $7E:0102 += 3 (starts 1000).
.p816
.smart
.segment "CODE"
reset:
    sei
    clc
    xce                 ; native mode
    rep #$30            ; A,X,Y 16-bit
    ldx #$1FFF
    txs
    sep #$20            ; A 8-bit
    ldx #0
@copy:
    lda markerA,x
    sta f:$7E0000,x
    lda markerB,x
    sta f:$7FFFF0,x
.if SRAM_SIZE > 0
    lda markerB,x
    sta f:$700000,x
    lda markerA,x
    sta f:$700000+SRAM_SIZE-16,x
.endif
    inx
    cpx #16
    bne @copy
    sep #$20
    lda #$80
    sta $2100           ; forced blank
    lda #$80
    sta $2115           ; VRAM: step after the high byte
    ldx #0
    stx $2116           ; VRAM word 0
@vram0:
    lda markerA,x
    sta $2118
    lda markerA+1,x
    sta $2119
    inx
    inx
    cpx #16
    bne @vram0
    ldx #$7FF8
    stx $2116           ; VRAM word $7FF8: its last 16 bytes
    ldx #0
@vram1:
    lda markerB,x
    sta $2118
    lda markerB+1,x
    sta $2119
    inx
    inx
    cpx #16
    bne @vram1
    stz $2121           ; CGRAM colour 0
    ldx #0
@cg0:
    lda markerA,x
    sta $2122
    inx
    cpx #16
    bne @cg0
    lda #$F8
    sta $2121           ; colour $F8: its last 16 bytes
    ldx #0
@cg1:
    lda markerB,x
    sta $2122
    inx
    cpx #16
    bne @cg1
    ldx #0
    stx $2102           ; OAM byte 0
@oam0:
    lda markerA,x
    sta $2104
    inx
    cpx #16
    bne @oam0
    ldx #$0108
    stx $2102           ; OAM word $108: byte $210, its last 16 bytes
    ldx #0
@oam1:
    lda markerB,x
    sta $2104
    inx
    cpx #16
    bne @oam1
    rep #$20
    lda #0
    sta f:$7E0100
    lda #1000
    sta f:$7E0102
    sep #$20
    lda #$80
    sta $4200           ; enable NMI
@forever:
    wai
    bra @forever
nmi:
    rep #$30
    pha
    sep #$20
    lda $4210           ; acknowledge NMI
    rep #$20
    lda f:$7E0100
    inc a
    sta f:$7E0100
    lda f:$7E0102
    clc
    adc #3
    sta f:$7E0102
    pla
    rti
irq:
    rti
markerA: .byte $4D,$41,$52,$56,$45,$4B,$57,$41,$DE,$AD,$BE,$EF,$01,$23,$45,$67
markerB: .byte $E7,$D1,$5A,$A5,$0F,$F0,$33,$CC,$89,$AB,$CD,$EF,$FE,$ED,$FA,$CE

.segment "HEADER"
    .byte "MARVEK SNES SRAM     "   ; 21 bytes title
    .byte $20                       ; LoROM, slow
.if SRAM_SIZE > 0
    .byte $02                       ; ROM+RAM+battery
.else
    .byte $00                       ; ROM only
.endif
    .byte $05                       ; 32 KiB
    .byte SRAM_CODE                 ; its RAM's size
    .byte $01                       ; country
    .byte $00                       ; developer
    .byte $00                       ; version
    .word $FFFF                     ; checksum complement (fixed later)
    .word $0000                     ; checksum (fixed later)
.segment "VECTORS"
    ; native: $FFE0..$FFEF
    .word 0, 0, irq, irq, irq, nmi, 0, irq
    ; emulation: $FFF0..$FFFF
    .word 0, 0, irq, 0, irq, nmi, reset, irq
