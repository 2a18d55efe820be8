@ Benchmark: ARM branches: BL/BX calls, taken and untaken conditional branches.
@ The loop never ends; the benchmark runs it for a fixed number of frames.
    .include "cart.inc"
    .include "bench.inc"
    bench_main arm
    mov     r0, #0
    mov     r1, #100
    mov     r2, #0
1:  bl      3f
    subs    r1, r1, #1
    moveq   r1, #100
    tst     r1, #1
    beq     2f
    add     r2, r2, #1
    b       1b
2:  cmp     r0, r2
    blt     1b
    b       1b
3:  add     r0, r0, #1
    bx      lr
    .pool
