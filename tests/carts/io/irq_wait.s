@ Interrupt delivery as a program sees it, in three parts, each leaving the
@ line (VCOUNT) at which the program went on:
@
@ A: IME off, polling IF for VBlank, three times (IF shows the request even
@    though nothing is taken).
@ B: IME off, HALTCNT written, three times (the halt ends on IE & IF; no IRQ
@    is taken).
@ C: IME on, the BIOS's VBlankIntrWait five times, with VBlank, V-counter
@    (line 100) and DMA3 interrupts enabled. The handler logs every request it
@    serves; on a V-counter request it starts a short DMA3 transfer that
@    raises its own request while the handler still runs, which must be
@    taken straight after the handler returns, before VBlank.
@
@ Results at EWRAM 0x02000000 (words):
@   0x00 A: three lines   0x10 B: three lines   0x20 C: five lines
@   0x40 handler log count, 0x44 the log: IE & IF at each handler call
@   0xF0 0x600D when done

    .include "cart.inc"

    .equ RESULTS,     EWRAM
    .equ IRQLOG,      EWRAM + 0x40
    .equ HANDLER_PTR, 0x03007FFC
    .equ BIOS_FLAGS,  0x03007FF8

    .arm
    .global main
main:
    push    {r4-r9, lr}
    mov     r4, #REG_BASE
    add     r5, r4, #0x200          @ IE, IF at r5, r5 + 2; IME at r5 + 8
    ldr     r6, =RESULTS
    mov     r0, #0
    strh    r0, [r5, #8]            @ IME off
    mov     r0, #0x0008
    strh    r0, [r4, #4]            @ DISPSTAT: VBlank request
    mov     r0, #1
    strh    r0, [r5]                @ IE: VBlank

@ A: polling IF.
    ldr     r0, =0xFFFF
    strh    r0, [r5, #2]
    mov     r7, #3
1:  ldrh    r0, [r5, #2]
    tst     r0, #1
    beq     1b
    ldrh    r0, [r4, #6]
    str     r0, [r6], #4
    mov     r0, #1
    strh    r0, [r5, #2]            @ acknowledge
    subs    r7, r7, #1
    bne     1b

@ B: halting with IME off.
    ldr     r6, =RESULTS + 0x10
    mov     r7, #3
2:  mov     r0, #0
    strb    r0, [r4, #0x301]
    ldrh    r0, [r4, #6]
    str     r0, [r6], #4
    mov     r0, #1
    strh    r0, [r5, #2]
    subs    r7, r7, #1
    bne     2b

@ C: interrupts through the BIOS.
    ldr     r0, =irq_handler
    ldr     r1, =HANDLER_PTR
    str     r0, [r1]
    ldr     r0, =(100 << 8) | 0x28  @ VBlank and V-counter requests, line 100
    strh    r0, [r4, #4]
    ldr     r0, =0x0805             @ IE: VBlank, V-counter, DMA3
    strh    r0, [r5]
    mov     r0, #1
    strh    r0, [r5, #8]            @ IME on
    ldr     r6, =RESULTS + 0x20
    mov     r7, #5
3:  swi     0x050000                @ VBlankIntrWait
    ldrh    r0, [r4, #6]
    str     r0, [r6], #4
    subs    r7, r7, #1
    bne     3b
    mov     r0, #0
    strh    r0, [r5, #8]

    ldr     r0, =RESULTS + 0xF0
    ldr     r1, =0x600D
    str     r1, [r0]
    pop     {r4-r9, lr}
    bx      lr
    .pool

@ Called by the BIOS with r0 = 0x04000000; may use r0-r3 and r12.
irq_handler:
    add     r3, r0, #0x200
    ldrh    r1, [r3]
    ldrh    r2, [r3, #2]
    and     r1, r1, r2              @ the requests served now
    strh    r1, [r3, #2]            @ acknowledge them
    ldr     r3, =BIOS_FLAGS
    ldrh    r2, [r3]
    orr     r2, r2, r1
    strh    r2, [r3]
    ldr     r3, =IRQLOG
    ldr     r2, [r3]
    cmp     r2, #32
    addlo   r12, r3, r2, lsl #2
    strlo   r1, [r12, #4]
    addlo   r2, r2, #1
    strlo   r2, [r3]
    tst     r1, #4                  @ V-counter: start DMA3 with its end request
    beq     1f
    add     r3, r0, #0xD4
    ldr     r2, =EWRAM + 0x800
    str     r2, [r3]
    ldr     r2, =EWRAM + 0x900
    str     r2, [r3, #4]
    ldr     r2, =0xC4000004         @ enable, end request, words, 4 units
    str     r2, [r3, #8]
1:  bx      lr
    .pool
