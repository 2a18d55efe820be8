@ SRAM as a program uses it, byte by byte. With READ_ONLY=0 the program
@ counts its runs: it reads the count at SRAM offset 0, stores it plus one,
@ and writes the bytes 1, 2, 3, ... 16 at offset 0x100 and 0x5A at 0x7FFF.
@ With READ_ONLY=1 it only reads: the count, and the sum of all 32 KB.
@ Results at EWRAM 0x02000000 (words): 0x00 the count read, 0x04 the sum
@ (READ_ONLY only), 0xF0 0x600D when done.

    .include "cart.inc"

    .equ RESULTS,   EWRAM
    .equ SRAM,      0x0E000000

    .arm
    .global main
main:
    ldr     r4, =RESULTS
    mov     r5, #SRAM
    ldrb    r0, [r5]
    str     r0, [r4]
.if READ_ONLY
    mov     r0, #0
    mov     r1, #0
1:  ldrb    r2, [r5, r1]
    add     r0, r0, r2
    add     r1, r1, #1
    cmp     r1, #0x8000
    bne     1b
    str     r0, [r4, #4]
.else
    add     r0, r0, #1
    strb    r0, [r5]
    add     r1, r5, #0x100
    mov     r0, #1
1:  strb    r0, [r1], #1
    add     r0, r0, #1
    cmp     r0, #17
    bne     1b
    ldr     r1, =SRAM + 0x7FFF
    mov     r0, #0x5A
    strb    r0, [r1]
.endif
    ldr     r0, =0x600D
    str     r0, [r4, #0xF0]
    mov     r0, #0
    bx      lr
    .pool
