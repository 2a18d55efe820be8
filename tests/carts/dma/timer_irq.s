@ Timer 0 interrupts every 16384 cycles (prescaler 64, reload 0xFF00) while
@ timer 1 counts its overflows. The interrupt handler counts timer 0
@ interrupts in irq_count; the two counts must stay equal. Needs a BIOS that
@ calls the handler at 0x03007FFC.
    .include "cart.inc"
    .syntax unified

    .bss
    .global irq_count
irq_count:
    .space  4

    .text
    .arm
    .global main
main:
    ldr     r0, =handler
    ldr     r1, =0x03007FFC
    str     r0, [r1]
    mov     r0, #REG_BASE
    add     r3, r0, #0x100
    mov     r1, #0
    strh    r1, [r3, #4]            @ TM1CNT_L: count from 0
    mov     r1, #0x84
    strh    r1, [r3, #6]            @ TM1CNT_H: enable, count up
    ldr     r1, =0xFF00
    strh    r1, [r3]                @ TM0CNT_L: reload
    mov     r1, #0xC1
    strh    r1, [r3, #2]            @ TM0CNT_H: enable, IRQ, prescaler 64
    add     r3, r0, #0x200
    mov     r1, #0x08
    strh    r1, [r3]                @ IE: timer 0
    mov     r1, #1
    strh    r1, [r3, #8]            @ IME
1:  b       1b

@ Called by the BIOS with r0 = 0x04000000; returns with BX LR.
handler:
    add     r1, r0, #0x200
    ldrh    r2, [r1, #2]            @ IF
    strh    r2, [r1, #2]            @ acknowledge what was taken
    tst     r2, #0x08
    beq     2f
    ldr     r3, =irq_count
    ldr     r2, [r3]
    add     r2, r2, #1
    str     r2, [r3]
2:  bx      lr
    .pool
