@ Benchmark: ARM loads and stores: words, halfwords, bytes, register offsets, LDM/STM.
@ The loop never ends; the benchmark runs it for a fixed number of frames.
    .include "cart.inc"
    .include "bench.inc"
    bench_main arm
    ldr     r8, =0x03006000
    mov     r6, #1
1:  ldr     r0, [r8]
    ldr     r1, [r8, #4]
    add     r0, r0, r1
    str     r0, [r8, #8]
    ldrh    r2, [r8, #2]
    strh    r2, [r8, #12]
    ldrb    r3, [r8, #5]
    strb    r3, [r8, #13]
    ldr     r5, [r8, r6, lsl #2]
    str     r5, [r8, #16]!
    sub     r8, r8, #16
    ldmia   r8, {r0-r3}
    add     r4, r8, #32
    stmia   r4, {r0-r3}
    b       1b
    .pool
