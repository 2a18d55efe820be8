@ Benchmark: tight ARM data-processing loop: shifted operands, flags, carries, running from IWRAM.
@ The loop never ends; the benchmark runs it for a fixed number of frames.
    .include "cart.inc"
    .arm
    .text
    .global main
main:
    @ ROM wait states 3/1 without prefetch, the fixed timing Mirelo uses, so
    @ both emulators do the same work per frame.
    ldr     r0, =0x04000204
    mov     r1, #0x14
    strh    r1, [r0]
    ldr     r0, =kernel
    bx      r0
    .pool
    .section .iwram, "ax"
    .arm
kernel:
    mov     r1, #3
    mov     r11, #0
1:  add     r0, r0, r1
    eor     r2, r2, r0, lsl #3
    sub     r3, r3, r2, lsr #1
    orr     r4, r4, r3
    adds    r5, r5, r4
    and     r6, r5, r0, ror #7
    mov     r7, r6, asr #2
    bic     r8, r7, #0xF0
    rsb     r9, r8, r1
    cmp     r7, r8
    adc     r10, r10, r9
    subs    r11, r11, #1
    b       1b
