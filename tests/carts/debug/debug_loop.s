@ Ten main-loop counts (SWI 0x55) per frame, each batch right after the
@ start of line 161, for the loop statistic.
    .include "cart.inc"

    .text
    .arm
    .global main
main:
    ldr     r4, =REG_VCOUNT
loop:
    mov     r5, #10
1:  swi     0x550000
    subs    r5, r5, #1
    bne     1b
2:  ldrh    r0, [r4]                @ wait for VBlank (line 160)
    cmp     r0, #160
    bne     2b
3:  ldrh    r0, [r4]                @ and for the line after it
    cmp     r0, #160
    beq     3b
    b       loop
    .pool
