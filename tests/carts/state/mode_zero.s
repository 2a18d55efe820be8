@ A program that writes 0 to the CPSR's control byte: mode bits 0, which is
@ none of the seven modes (its registers are the undefined mode's bank),
@ interrupts enabled, ARM state. It runs on there: a loop that counts in
@ banked and shared registers, reads the status registers and stores what
@ it has into IWRAM, so that a state saved in the middle of it and loaded
@ again must bring back the bank and the mode exactly.
@
@ IWRAM 0x03000000: passes of the loop; +4 the CPSR as read; +8 r13 of the
@ loop's bank; +12 the SPSR as read.
    .include "cart.inc"
    .syntax unified

    .text
    .arm
    .global main
main:
    mov     r13, #0x1000            @ r13 of system mode, left behind
    mov     r8, #0x100
    mov     r0, #0
    msr     cpsr_c, r0              @ mode bits 0
    mov     r13, #7                 @ r13 of the bank mode 0 uses
    msr     spsr_fc, #0x1F          @ its SPSR too
    ldr     r4, =IWRAM
    mov     r1, #0
1:  add     r1, r1, #1
    add     r13, r13, #3
    add     r8, r8, r1
    mrs     r2, cpsr
    mrs     r3, spsr
    stmia   r4, {r1, r2, r13}
    str     r3, [r4, #12]
    b       1b
    .pool
