@ A ramp streamed by sound DMA to FIFO A, routed to both sides at full
@ volume, while timer 0 changes rate: 8388 Hz (reload 0xF830, 2000 cycles a
@ sample) from the start, 16776 Hz (reload 0xFC18, 1000 cycles) from the
@ 10th vertical blank and 8388 Hz again from the 20th; then main returns and
@ the sound goes on at 8388 Hz. The two rates are exactly 1 to 2, so a
@ sample of the low rate lasts exactly two of the high one. The ramp starts
@ at 1, so its first sample differs from the silence before it.

    .include "cart.inc"

    .equ SOUNDCNT_H,  0x04000082
    .equ SOUNDCNT_X,  0x04000084
    .equ FIFO_A,      0x040000A0
    .equ DMA1SAD,     0x040000BC
    .equ TM0CNT,      0x04000100
    @ Enable, sound (special) timing, repeat, 32-bit units, fixed destination.
    .equ DMA_SOUND,   0xB640
    @ Timer 0 enabled with prescaler 1.
    .equ LOW_RATE,    0x00800000 | 0xF830
    .equ HIGH_RATE,   0x00800000 | 0xFC18

    .arm
    .global main
main:
    push    {r4-r6, lr}
    ldr     r1, =SOUNDCNT_X
    mov     r0, #0x80               @ master enable, before the routing
    strh    r0, [r1]
    ldr     r1, =SOUNDCNT_H
    ldr     r0, =0x0800 | 0x0300    @ reset FIFO A; A left and right
    strh    r0, [r1]
    ldr     r1, =DMA1SAD
    ldr     r0, =ramp
    ldr     r2, =FIFO_A
    ldr     r3, =(DMA_SOUND << 16) | 4
    stmia   r1, {r0, r2, r3}

    ldr     r6, =TM0CNT
    ldr     r0, =LOW_RATE
    str     r0, [r6]
    mov     r5, #10
    bl      wait_vblanks
    ldr     r0, =HIGH_RATE
    str     r0, [r6]
    mov     r5, #10
    bl      wait_vblanks
    ldr     r0, =LOW_RATE
    str     r0, [r6]
    mov     r0, #0
    pop     {r4-r6, lr}
    bx      lr

wait_vblanks:                       @ r5: how many starts of VBlank to wait for
    ldr     r4, =REG_VCOUNT
1:  ldrh    r0, [r4]                @ wait for the end of VBlank...
    cmp     r0, #160
    beq     1b
2:  ldrh    r0, [r4]                @ ...then for its start
    cmp     r0, #160
    bne     2b
    subs    r5, r5, #1
    bne     1b
    bx      lr
    .pool

    .section .rodata
    .balign 4
ramp:
    .set    v, 1
    .rept   16384
    .byte   v & 0xFF
    .set    v, v + 1
    .endr
