@ Counts r0 up to 1000 with r1 as a running sum, then idles. Afterwards
@ r0 = 1000 (0x3E8) and r1 = 500500 (0x7A314).
    .include "cart.inc"
    .arm
    .global main
main:
    mov     r0, #0
    mov     r1, #0
    ldr     r2, =1000
1:  add     r0, r0, #1
    add     r1, r1, r0
    cmp     r0, r2
    bne     1b
    ldr     r3, =IWRAM
    str     r1, [r3]
    bx      lr
    .pool
