@ Draws a still picture in mode 3 whose pixels take many different colours,
@ c = (x * 137 + y * 4099) & 0x7FFF, then copies KEYINPUT to IWRAM
@ 0x03000000 over and over, so a test can see the keys the program reads.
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
3:  ldrh    r2, [r0]
    strh    r2, [r1]
    b       3b
    .pool
