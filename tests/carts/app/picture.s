@ Draws a still picture in mode 3 whose pixels take many different colours,
@ c = (x * 137 + y * 4099) & 0x7FFF, then reads KEYINPUT over and over, so
@ that a test can see the keys the program reads:
@   IWRAM + 0  the last KEYINPUT value read
@   IWRAM + 4  every value read since a test wrote 0x3FF there, ANDed
@   IWRAM + 8  the reads so far (a word)
    .include "cart.inc"
    .equ REG_KEYINPUT, 0x04000130
    .arm
    .global main
main:
    mov     r0, #0x06000000         @ VRAM
    mov     r1, #0                  @ y
    ldr     r5, =0x7FFF
    ldr     r6, =4099
    mov     r7, #137
1:  mov     r2, #0                  @ x
2:  mul     r4, r2, r7
    mla     r4, r1, r6, r4
    and     r4, r4, r5
    strh    r4, [r0], #2
    add     r2, r2, #1
    cmp     r2, #240
    bne     2b
    add     r1, r1, #1
    cmp     r1, #160
    bne     1b
    ldr     r0, =REG_DISPCNT
    ldr     r1, =0x0403             @ mode 3, background 2 on
    strh    r1, [r0]
    ldr     r0, =REG_KEYINPUT
    ldr     r1, =IWRAM
    ldr     r2, =0x3FF
    strh    r2, [r1, #4]
    mov     r4, #0
3:  ldrh    r2, [r0]
    strh    r2, [r1]
    ldrh    r3, [r1, #4]
    and     r3, r3, r2
    strh    r3, [r1, #4]
    add     r4, r4, #1
    str     r4, [r1, #8]
    b       3b
    .pool
