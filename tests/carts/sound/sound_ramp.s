@ Two ramps streamed by sound DMA at 24000 Hz: timer 0 with reload 0xFD45
@ (699 cycles a sample), DMA1 feeding FIFO A from an ascending ramp and DMA2
@ feeding FIFO B from a descending one, 16 KB each. Channel A goes to the
@ left output only, channel B to the right only, unhalved, so the mixed
@ frames are (ramp A byte ^ 0x80, ramp B byte ^ 0x80). main returns at once;
@ the timer and the DMA go on feeding the sound while the program idles.

    .include "cart.inc"

    .equ SOUNDCNT_H,  0x04000082
    .equ SOUNDCNT_X,  0x04000084
    .equ FIFO_A,      0x040000A0
    .equ FIFO_B,      0x040000A4
    .equ DMA1SAD,     0x040000BC
    .equ DMA2SAD,     0x040000C8
    .equ TM0CNT,      0x04000100
    @ Enable, sound (special) timing, repeat, 32-bit units, fixed destination.
    .equ DMA_SOUND,   0xB640

    .arm
    .global main
main:
    ldr     r1, =SOUNDCNT_X
    mov     r0, #0x80               @ master enable, before the routing
    strh    r0, [r1]
    ldr     r1, =SOUNDCNT_H
    ldr     r0, =0x8800 | 0x1200    @ reset both FIFOs; A left, B right
    strh    r0, [r1]

    ldr     r1, =DMA1SAD
    ldr     r0, =ramp_a
    ldr     r2, =FIFO_A
    ldr     r3, =(DMA_SOUND << 16) | 4
    stmia   r1, {r0, r2, r3}
    ldr     r1, =DMA2SAD
    ldr     r0, =ramp_b
    ldr     r2, =FIFO_B
    stmia   r1, {r0, r2, r3}

    ldr     r1, =TM0CNT
    ldr     r0, =0x0080FD45         @ reload 0xFD45, prescaler 1, enable
    str     r0, [r1]
    mov     r0, #0
    bx      lr
    .pool

    .section .rodata
    .balign 4
    .global ramp_a
ramp_a:
    .set    v, 0
    .rept   16384
    .byte   v & 0xFF
    .set    v, v + 1
    .endr
    .global ramp_b
ramp_b:
    .set    v, 0
    .rept   16384
    .byte   0xFF - (v & 0xFF)
    .set    v, v + 1
    .endr
