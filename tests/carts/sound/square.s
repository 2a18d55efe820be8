@ A square wave streamed by sound DMA to FIFO A, routed to both sides at
@ full volume: 32 samples of +64, then 32 of -64, from a 64 KB table (at
@ least 2.7 seconds at 24000 Hz). Timer 0 reload RELOAD (--defsym) sets the
@ rate: 0xFD45 gives 24000 Hz (a 375 Hz tone), 0xFC00 16382 Hz (256 Hz).
@
@ With SOAK defined the program never rests: at every VBlank it moves timer
@ 0 to the next reload of a list of rates (so the sample rate changes every
@ frame) and restarts the DMA from the start of the table.

    .include "cart.inc"

    .equ SOUNDCNT_H,  0x04000082
    .equ SOUNDCNT_X,  0x04000084
    .equ FIFO_A,      0x040000A0
    .equ DMA1SAD,     0x040000BC
    .equ DMA1CNT_H,   0x040000C6
    .equ TM0CNT,      0x04000100
    @ Enable, sound (special) timing, repeat, 32-bit units, fixed destination.
    .equ DMA_SOUND,   0xB640

    .arm
    .global main
main:
    push    {r4-r6, lr}
    ldr     r1, =SOUNDCNT_X
    mov     r0, #0x80               @ master enable, before the routing
    strh    r0, [r1]
    ldr     r1, =SOUNDCNT_H
    ldr     r0, =0x0800 | 0x0300        @ reset FIFO A; A left and right
    strh    r0, [r1]
    bl      start_dma

    ldr     r1, =TM0CNT
    ldr     r0, =0x00800000 | RELOAD        @ prescaler 1, enable
    str     r0, [r1]
.ifndef SOAK
    mov     r0, #0
    pop     {r4-r6, lr}
    bx      lr
.else
    ldr     r4, =REG_VCOUNT
    ldr     r5, =reloads
    mov     r6, #0                  @ index into reloads
frame:
1:  ldrh    r0, [r4]                @ wait for the end of VBlank...
    cmp     r0, #160
    beq     1b
2:  ldrh    r0, [r4]                @ ...then for its start
    cmp     r0, #160
    bne     2b
    ldr     r0, [r5, r6, lsl #2]
    add     r6, r6, #1
    cmp     r6, #(reloads_end - reloads) / 4
    moveq   r6, #0
    ldr     r1, =TM0CNT
    str     r0, [r1]
    bl      start_dma
    b       frame
.endif

start_dma:
    ldr     r1, =DMA1CNT_H
    mov     r0, #0
    strh    r0, [r1]                @ stop it first, so the new source is taken
    ldr     r1, =DMA1SAD
    ldr     r0, =square
    ldr     r2, =FIFO_A
    ldr     r3, =(DMA_SOUND << 16) | 4
    stmia   r1, {r0, r2, r3}
    bx      lr
    .pool

    .section .rodata
    .balign 4
.ifdef SOAK
reloads:                            @ 24000, 16382, 32765, 10485, 44147, 8000 Hz
    .word   0x00800000 | 0xFD45, 0x00800000 | 0xFC00, 0x00800000 | 0xFE00
    .word   0x00800000 | 0xF9C0, 0x00800000 | 0xFE84, 0x00800000 | 0xF7CF
reloads_end:
.endif
square:
    .rept   1024
    .fill   32, 1, 0x40
    .fill   32, 1, 0xC0
    .endr
