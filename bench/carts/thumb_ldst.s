@ Benchmark: THUMB loads and stores: words, halfwords, bytes, PUSH/POP, LDMIA.
@ The loop never ends; the benchmark runs it for a fixed number of frames.
    .include "cart.inc"
    .include "bench.inc"
    bench_main thumb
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
