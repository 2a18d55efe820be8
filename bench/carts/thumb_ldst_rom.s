@ Benchmark: THUMB loads and stores: words, halfwords, bytes, PUSH/POP, LDMIA, running from cartridge ROM.
@ The loop never ends; the benchmark runs it for a fixed number of frames.
    .include "cart.inc"
    .text
    .thumb
    .syntax unified
    .thumb_func
    .global main
main:
    @ ROM wait states 3/1 without prefetch, the fixed timing Mirelo uses, so
    @ both emulators do the same work per frame.
    ldr     r0, =0x04000204
    movs    r1, #0x14
    strh    r1, [r0]
    ldr     r7, =0x03006000
1:  ldr     r0, [r7]
    ldr     r1, [r7, #4]
    adds    r0, r0, r1
    str     r0, [r7, #8]
    ldrh    r2, [r7, #2]
    strh    r2, [r7, #12]
    ldrb    r3, [r7, #5]
    strb    r3, [r7, #13]
    push    {r0-r3}
    pop     {r0-r3}
    ldmia   r7!, {r0, r1}
    subs    r7, #8
    b       1b
    .pool
