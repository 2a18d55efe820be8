@ Sleeps until the A key raises the keypad interrupt: KEYCNT asks for an
@ interrupt on A, IE enables only the keypad, IME stays off, and the
@ program halts (a halt ends on IE & IF) until IF shows the keypad request.
@ EWRAM 0x02000000: 1 while waiting, 0x600D once woken by the key.

    .include "cart.inc"

    .equ KEYCNT,      0x04000132

    .arm
    .global main
main:
    ldr     r3, =EWRAM
    mov     r0, #1
    str     r0, [r3]
    mov     r4, #REG_BASE
    add     r5, r4, #0x200          @ IE, IF at r5, r5 + 2; IME at r5 + 8
    mov     r0, #0
    strh    r0, [r5, #8]            @ IME off
    ldr     r1, =KEYCNT
    ldr     r0, =0x4001             @ interrupt when A is pressed
    strh    r0, [r1]
    mov     r0, #0x1000
    strh    r0, [r5]                @ IE: keypad
    ldr     r0, =0xFFFF
    strh    r0, [r5, #2]            @ clear IF
1:  mov     r0, #0
    strb    r0, [r4, #0x301]        @ halt
    ldrh    r0, [r5, #2]
    tst     r0, #0x1000
    beq     1b
    ldr     r0, =0x600D
    str     r0, [r3]
    mov     r0, #0
    bx      lr
    .pool
