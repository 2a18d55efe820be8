@ A machine that spends much of its time in a THUMB interrupt handler, for a
@ savestate taken in there: VBlank, HBlank and timer 0 interrupts reach an ARM
@ stub that calls a THUMB body, which mixes a hash for a while; the main loop
@ is THUMB too. Needs a BIOS that dispatches interrupts through 0x03007FFC
@ (state_bios).
@
@ IWRAM words: 0x03000000 VBlanks, +0x04 HBlanks, +0x08 timer 0 overflows,
@ +0x0C main-loop passes, +0x10 the handler's hash, +0x14 the main loop's.
    .include "cart.inc"
    .syntax unified

    .bss
    .global words
words:
    .space  24

    .text
    .arm
    .global main
main:
    ldr     r0, =irq_stub
    ldr     r1, =0x03007FFC
    str     r0, [r1]
    mov     r0, #REG_BASE
    mov     r1, #0
    strh    r1, [r0]                        @ DISPCNT: mode 0
    mov     r1, #0x18                       @ VBlank and HBlank IRQs
    strh    r1, [r0, #4]
    add     r3, r0, #0x100                  @ timer 0: reload 0xC000, IRQ
    ldr     r1, =0xC000
    strh    r1, [r3]
    mov     r1, #0xC0
    strh    r1, [r3, #2]
    add     r3, r0, #0x200
    mov     r1, #0x0B                       @ VBlank, HBlank, timer 0
    strh    r1, [r3]
    mov     r1, #1
    strh    r1, [r3, #8]                    @ IME
    ldr     r0, =main_loop + 1
    bx      r0

@ Called by the BIOS in IRQ mode, ARM state; may use r0-r3.
irq_stub:
    stmfd   sp!, {lr}
    ldr     r0, =irq_body + 1
    mov     lr, pc
    bx      r0
    ldmfd   sp!, {lr}
    bx      lr
    .pool

    .thumb
    .thumb_func
irq_body:
    ldr     r3, =REG_IE
    ldrh    r1, [r3]
    ldrh    r2, [r3, #2]
    ands    r1, r2
    strh    r1, [r3, #2]                    @ acknowledge
    ldr     r0, =words
    lsrs    r2, r1, #1                      @ VBlank
    bcc     1f
    ldr     r2, [r0]
    adds    r2, #1
    str     r2, [r0]
1:  lsrs    r2, r1, #2                      @ HBlank
    bcc     2f
    ldr     r2, [r0, #4]
    adds    r2, #1
    str     r2, [r0, #4]
2:  lsrs    r2, r1, #4                      @ timer 0
    bcc     3f
    ldr     r2, [r0, #8]
    adds    r2, #1
    str     r2, [r0, #8]
3:  ldr     r2, [r0, #0x10]                 @ a while of hashing
    movs    r3, #24
4:  lsls    r1, r2, #5
    eors    r2, r1
    lsrs    r1, r2, #3
    eors    r2, r1
    adds    r2, r3
    subs    r3, #1
    bne     4b
    str     r2, [r0, #0x10]
    bx      lr
    .pool

    .thumb_func
main_loop:
    ldr     r4, =words
    ldr     r5, =0x2545F491
1:  lsls    r0, r5, #13
    eors    r5, r0
    lsrs    r0, r5, #17
    eors    r5, r0
    lsls    r0, r5, #5
    eors    r5, r0
    str     r5, [r4, #0x14]
    ldr     r0, [r4, #0x0C]
    adds    r0, #1
    str     r0, [r4, #0x0C]
    b       1b
    .pool
