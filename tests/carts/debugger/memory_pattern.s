@ Known bytes for the memory window: sixteen bytes at the start of internal
@ work RAM (0x03000000), the first background colour set to 0x001F (red)
@ with the display on in mode 0 and no layer, so the whole picture shows that
@ colour. Then it idles; the word at 0x03000010 is 1 once all is done.
    .include "cart.inc"

    .text
    .arm
    .global main
main:
    ldr     r0, =IWRAM
    ldr     r1, =pattern
    ldmia   r1, {r2-r5}
    stmia   r0, {r2-r5}
    ldr     r1, =0x05000000
    ldr     r2, =0x001F
    strh    r2, [r1]
    ldr     r1, =REG_DISPCNT
    mov     r2, #0
    strh    r2, [r1]
    mov     r1, #1
    str     r1, [r0, #16]
1:  b       1b
    .pool

    .section .rodata
    .balign 4
pattern:
    .byte   0x30, 0x7A, 0x20, 0x7B, 0x2F, 0x00, 0xFF, 0x41
    .byte   0x61, 0x5A, 0x39, 0x80, 0x12, 0x34, 0xAB, 0xCD
