@ Benchmark: tight THUMB ALU loop: shifts, logical and arithmetic operations, hi registers.
@ The loop never ends; the benchmark runs it for a fixed number of frames.
    .include "cart.inc"
    .include "bench.inc"
    bench_main thumb
    movs    r1, #3
1:  adds    r0, r0, r1
    eors    r2, r0
    lsls    r3, r2, #3
    lsrs    r4, r3, #1
    subs    r5, r4, r0
    orrs    r5, r1
    ands    r6, r5
    mvns    r7, r6
    cmp     r7, r0
    adcs    r1, r2
    add     r8, r0
    asrs    r4, r1
    b       1b
    .pool
