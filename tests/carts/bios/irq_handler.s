@ The program's interrupt handler for the BIOS protocol: acknowledges IF,
@ ORs the taken interrupts into the BIOS flags at 0x03007FF8 that IntrWait
@ tests, and counts them in IrqCount.

    .include "cart.inc"
    .text
    .arm
    .global IrqHandler
IrqHandler:
    mov     r1, #REG_BASE
    ldr     r2, [r1, #0x200]            @ IE | IF << 16
    and     r2, r2, r2, lsr #16
    add     r3, r1, #0x200
    strh    r2, [r3, #2]                @ acknowledge
    sub     r3, r1, #8                  @ 0x03FFFFF8: the BIOS flags
    ldrh    r0, [r3]
    orr     r0, r0, r2
    strh    r0, [r3]
    ldr     r3, =IrqCount
    ldr     r0, [r3]
    add     r0, r0, #1
    str     r0, [r3]
    bx      lr
    .pool

    .bss
    .global IrqCount
    .align  2
IrqCount:
    .word   0
