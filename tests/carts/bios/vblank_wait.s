@ 60 calls of VBlankIntrWait with the program's handler counting VBlanks.
@ When they are done, the word at 0x0203FF00 is 0x600D0000 plus the count;
@ it is 0 before.

    .include "cart.inc"
    .text
    .arm
    .global main
main:
    stmfd   sp!, {r4, lr}
    ldr     r0, =0x03007FFC
    ldr     r1, =IrqHandler
    str     r1, [r0]
    mov     r0, #REG_BASE
    mov     r1, #0x0008
    strh    r1, [r0, #4]                @ DISPSTAT: VBlank interrupt
    mov     r1, #1
    add     r2, r0, #0x200
    strh    r1, [r2]                    @ IE: VBlank
    strh    r1, [r2, #8]                @ IME
    mov     r4, #60
1:  swi     0x05 << 16
    subs    r4, r4, #1
    bne     1b
    ldr     r0, =IrqCount
    ldr     r0, [r0]
    add     r0, r0, #0x60000000
    add     r0, r0, #0x000D0000
    ldr     r1, =0x0203FF00
    str     r0, [r1]
    ldmfd   sp!, {r4, lr}
    bx      lr
    .pool
