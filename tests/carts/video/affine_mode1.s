@ A rotated, wrapping affine background in mode 1 that the program switches
@ on when line 80 begins and off again at line 160, every frame. Its
@ reference point starts from the registers each frame, so every frame shows
@ the same picture: black above line 80, diagonal grey stripes below.
    .include "cart.inc"
    .text
    .arm
    .global main
main:
    @ Palette entry i = grey level i (i = 0-31); entry 0, the backdrop, black.
    ldr     r0, =0x05000000
    ldr     r2, =0x0421
    mov     r1, #0
    mov     r3, #0
1:  strh    r3, [r0], #2
    add     r3, r3, r2
    add     r1, r1, #1
    cmp     r1, #32
    blo     1b

    @ 256-colour tiles 1-16 of character block 0, tile k all index 2k - 1.
    ldr     r0, =0x06000040
    ldr     r2, =0x01010101
    mov     r1, #1
2:  mov     r3, r1, lsl #1
    sub     r3, r3, #1
    mul     r4, r3, r2
    mov     r5, #16
3:  str     r4, [r0], #4
    subs    r5, r5, #1
    bne     3b
    add     r1, r1, #1
    cmp     r1, #17
    blo     2b

    @ 256x256 affine map at screen block 8: entry (x, y) = ((x + y) & 15) + 1.
    ldr     r0, =0x06004000
    mov     r6, #0                      @ y
4:  mov     r7, #0                      @ x
5:  add     r3, r7, r6
    and     r3, r3, #15
    add     r3, r3, #1
    add     r4, r7, r6                  @ entry x + 1: ((x + 1 + y) & 15) + 1
    add     r4, r4, #1
    and     r4, r4, #15
    add     r4, r4, #1
    orr     r3, r3, r4, lsl #8
    strh    r3, [r0], #2
    add     r7, r7, #2
    cmp     r7, #32
    blo     5b
    add     r6, r6, #1
    cmp     r6, #32
    blo     4b

    ldr     r4, =REG_BASE
    ldr     r1, =0x6800                 @ BG2: 256x256, wrap, screen block 8
    strh    r1, [r4, #0x0C]
    mov     r1, #0xF0                   @ PA, PD 0.94; PB 0.25; PC -0.25
    strh    r1, [r4, #0x20]
    strh    r1, [r4, #0x26]
    mov     r1, #0x40
    strh    r1, [r4, #0x22]
    ldr     r1, =0xFFC0
    strh    r1, [r4, #0x24]
    ldr     r1, =0x1234
    str     r1, [r4, #0x28]
    ldr     r1, =0x5600
    str     r1, [r4, #0x2C]
    mov     r1, #1                      @ mode 1, BG2 off
    strh    r1, [r4]
    ldr     r2, =0x0401                 @ mode 1, BG2 on

6:  ldrh    r0, [r4, #6]
    cmp     r0, #80
    bne     6b
    strh    r2, [r4]
7:  ldrh    r0, [r4, #6]
    cmp     r0, #160
    bne     7b
    strh    r1, [r4]
    b       6b
    .pool
