@ Benchmark: tight ARM data-processing loop: shifted operands, flags, carries.
@ The loop never ends; the benchmark runs it for a fixed number of frames.
    .include "cart.inc"
    .include "bench.inc"
    bench_main arm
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
    .pool
