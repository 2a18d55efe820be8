@ A program whose r15 holds low bits: LDR r0, [pc], #1 writes r15 back one
@ byte further without branching, and the instructions after it read r15
@ with bit 0 set (the fetch goes on from the aligned address). A long run
@ of them keeps r15 odd for almost all of the loop, so that a state saved
@ at the end of a frame holds an odd r15 in ARM state; the branch at the
@ loop's end aligns it again.
@
@ IWRAM 0x03000000: passes of the loop; +4 the sum of the r15 values read.
    .include "cart.inc"
    .syntax unified

    .text
    .arm
    .global main
main:
    ldr     r4, =IWRAM
    mov     r1, #0
    mov     r2, #0
1:  .word   0xE49F0001              @ ldr r0, [pc], #1
    .rept   2000
    add     r2, r2, pc
    .endr
    add     r1, r1, #1
    stmia   r4, {r1, r2}
    b       1b
    .pool
