@ Known tiles for the VRAM window, in character block 1 (0x06004000):
@   tile 1  every pixel colour 1
@   tile 2  columns 0-3 colour 2, columns 4-7 colour 0
@   tile 3  row 0 colour 1, the other rows colour 0
@ Background colours: bank 0 colour 1 red (0x001F), colour 2 green (0x03E0);
@ bank 1 colour 1 blue (0x7C00), which is colour 17 of the 256 colours.
@ A text map at screen base 10 (0x06005000): entry 0 tile 1, entry 1 tile 2,
@ entry 33 (row 1, column 1) tile 3 in bank 1. Background 0 shows it (mode
@ 0, character block 1, screen base 10). The word at 0x03000000 is 1 once
@ all is done; then the program idles.
    .include "cart.inc"

    .text
    .arm
    .global main
main:
    @ Colours.
    ldr     r0, =0x05000000
    ldr     r1, =0x001F
    strh    r1, [r0, #2]
    ldr     r1, =0x03E0
    strh    r1, [r0, #4]
    ldr     r1, =0x7C00
    strh    r1, [r0, #34]
    @ Tile 1: 32 bytes of 0x11.
    ldr     r0, =0x06004020
    ldr     r1, =0x11111111
    mov     r2, #8
1:  str     r1, [r0], #4
    subs    r2, r2, #1
    bne     1b
    @ Tile 2: each row 0x22 0x22 0x00 0x00 (pixels 0-3 colour 2).
    ldr     r1, =0x00002222
    mov     r2, #8
2:  str     r1, [r0], #4
    subs    r2, r2, #1
    bne     2b
    @ Tile 3: row 0 colour 1.
    ldr     r1, =0x11111111
    str     r1, [r0]
    @ The map.
    ldr     r0, =0x06005000
    mov     r1, #1
    strh    r1, [r0]
    mov     r1, #2
    strh    r1, [r0, #2]
    ldr     r1, =0x1003
    strh    r1, [r0, #66]
    @ Background 0: character block 1, screen base 10; mode 0 with it on.
    ldr     r0, =REG_BASE
    ldr     r1, =0x0A04
    strh    r1, [r0, #8]
    ldr     r1, =0x0100
    strh    r1, [r0]
    ldr     r0, =IWRAM
    mov     r1, #1
    str     r1, [r0]
3:  b       3b
    .pool
