@ The debug interface from both instruction sets: texts printed through
@ SWI 0x50 and numbered breakpoints (SWI 0x97 in ARM, 0x91 in THUMB). The
@ word at 0x03000000 counts the stages passed: 1 after the ARM print, 2 after
@ the ARM breakpoint, 3 after the THUMB print, 4 after the THUMB breakpoint.
    .include "cart.inc"
    .syntax unified

    .text
    .arm
    .global main
main:
    ldr     r4, =IWRAM
    ldr     r0, =arm_text
    bl      print
    swi     0x500000
    mov     r1, #1
    str     r1, [r4]
    swi     0x970000
    mov     r1, #2
    str     r1, [r4]
    ldr     r0, =thumb_part + 1
    bx      r0

@ Copies the zero-terminated text at r0 into the print buffer.
print:
    ldr     r1, =PRINTBUF
1:  ldrb    r2, [r0], #1
    strb    r2, [r1], #1
    cmp     r2, #0
    bne     1b
    bx      lr

    .thumb
    .thumb_func
thumb_part:
    ldr     r0, =thumb_text
    ldr     r1, =PRINTBUF
1:  ldrb    r2, [r0]
    strb    r2, [r1]
    adds    r0, #1
    adds    r1, #1
    cmp     r2, #0
    bne     1b
    swi     0x50
    movs    r1, #3
    str     r1, [r4]
    swi     0x91
    movs    r1, #4
    str     r1, [r4]
idle:
    b       idle
    .pool

    .section .rodata
arm_text:
    .ascii  "ARM says 100% \"hello\" at 25\260C\0"
thumb_text:
    .ascii  "THUMB: %s %d stay as they are\0"
