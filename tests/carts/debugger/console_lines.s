@ Log lines for the console: five texts printed through the debug print
@ SWI (0x50) one after the other, the last with the byte 0xB0 (a degree
@ sign), then it idles. The word at 0x03000000 is 1 once all are printed.
    .include "cart.inc"

    .text
    .arm
    .global main
main:
    ldr     r4, =texts
    mov     r5, #5
next:
    ldr     r1, =PRINTBUF
1:  ldrb    r2, [r4], #1
    strb    r2, [r1], #1
    cmp     r2, #0
    bne     1b
    swi     0x500000
    subs    r5, r5, #1
    bne     next
    ldr     r0, =IWRAM
    mov     r1, #1
    str     r1, [r0]
2:  b       2b
    .pool

    .section .rodata
texts:
    .asciz  "first line"
    .asciz  "second line"
    .asciz  "third: 100% of it"
    .asciz  "fourth"
    .asciz  "fifth at 25\260C"
