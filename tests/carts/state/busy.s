@ A busy machine for the savestate tests: ARM and THUMB code; VBlank, HBlank,
@ V-counter, timer and DMA interrupts; a timer counting up behind another; a
@ repeating HBlank DMA that paints the backdrop line by line from a table the
@ program keeps changing (its first 128 entries); immediate DMA copies that stall the CPU; timer
@ counter reads; and halts. Needs a BIOS that dispatches interrupts through
@ 0x03007FFC (state_bios).
@
@ Counters (IWRAM): 0x03000000 VBlank, +0x04 HBlank, +0x08 timer 1, +0x0C
@ main loop passes, +0x10 sum of timer 0 counter reads, +0x14 V-counter,
@ +0x18 timer 0, +0x1C DMA 3.
    .include "cart.inc"
    .syntax unified
    .equ TABLE,       EWRAM                 @ 160 backdrop colours
    .equ PALETTE,     0x05000000
    .equ VRAM,        0x06000000

    .bss
    .global counters
counters:
    .space  32

    .text
    .arm
    .global main
main:
    ldr     r0, =irq_handler
    ldr     r1, =0x03007FFC
    str     r0, [r1]
    mov     r0, #REG_BASE
    mov     r1, #0
    strh    r1, [r0]                        @ DISPCNT: mode 0, backdrop only
    ldr     r1, =(100 << 8) | 0x38          @ VBlank, HBlank and V-counter (line 100) IRQs
    strh    r1, [r0, #4]

    @ Colour table, one entry per line: entry n = n * 0x0421 (greys).
    ldr     r2, =TABLE
    mov     r3, #0
    ldr     r12, =0x0421
1:  mul     r1, r3, r12
    mov     r4, r3, lsl #1
    strh    r1, [r2, r4]
    add     r3, r3, #1
    cmp     r3, #160
    blo     1b

    @ Timer 0: reload 0xF000 (4096 cycles), IRQ. Timer 1 counts its
    @ overflows from 0xFFF0 and interrupts every 16 of them.
    add     r3, r0, #0x100
    ldr     r1, =0xF000
    strh    r1, [r3]
    ldr     r1, =0xFFF0
    strh    r1, [r3, #4]
    mov     r1, #0xC4
    strh    r1, [r3, #6]
    mov     r1, #0xC0
    strh    r1, [r3, #2]

    @ DMA 0 at each HBlank: one halfword of the table to backdrop colour 0,
    @ repeating, source advancing, destination fixed.
    add     r3, r0, #0xB0
    ldr     r1, =TABLE
    str     r1, [r3]
    ldr     r1, =PALETTE
    str     r1, [r3, #4]
    mov     r1, #1
    strh    r1, [r3, #8]
    ldr     r1, =0xA240
    strh    r1, [r3, #10]

    add     r3, r0, #0x200
    ldr     r1, =0x081F                     @ VBlank, HBlank, V-counter, timers 0 and 1, DMA 3
    strh    r1, [r3]
    mov     r1, #1
    strh    r1, [r3, #8]                    @ IME

    ldr     r0, =thumb_loop + 1
    bx      r0

@ Called by the BIOS in IRQ mode; may use r0-r3.
irq_handler:
    mov     r3, #REG_BASE
    add     r3, r3, #0x200
    ldrh    r1, [r3]
    ldrh    r2, [r3, #2]
    and     r1, r1, r2
    strh    r1, [r3, #2]                    @ acknowledge
    ldr     r0, =counters
    tst     r1, #0x01
    beq     2f
    ldr     r2, [r0]
    add     r2, r2, #1
    str     r2, [r0]
    mov     r3, #REG_BASE                   @ restart the HBlank table
    ldr     r2, =TABLE
    str     r2, [r3, #0xB0]
2:  tst     r1, #0x02
    ldrne   r2, [r0, #0x04]
    addne   r2, r2, #1
    strne   r2, [r0, #0x04]
    tst     r1, #0x04
    ldrne   r2, [r0, #0x14]
    addne   r2, r2, #1
    strne   r2, [r0, #0x14]
    tst     r1, #0x08
    ldrne   r2, [r0, #0x18]
    addne   r2, r2, #1
    strne   r2, [r0, #0x18]
    tst     r1, #0x10
    ldrne   r2, [r0, #0x08]
    addne   r2, r2, #1
    strne   r2, [r0, #0x08]
    tst     r1, #0x800
    ldrne   r2, [r0, #0x1C]
    addne   r2, r2, #1
    strne   r2, [r0, #0x1C]
    bx      lr
    .pool

    .thumb
    .thumb_func
thumb_loop:
    ldr     r4, =counters
    ldr     r5, =0x12345678                 @ random state
    ldr     r6, =0x41C64E6D
loop:
    muls    r5, r6
    ldr     r0, =12345
    adds    r5, r5, r0
    lsrs    r0, r5, #16                     @ a random table entry gets a random colour
    movs    r1, #127
    ands    r0, r1
    lsls    r0, r0, #1
    ldr     r1, =TABLE
    lsrs    r2, r5, #8
    strh    r2, [r1, r0]
    ldr     r1, =REG_BASE + 0x100           @ timer 0 counter
    ldrh    r2, [r1]
    ldr     r3, [r4, #0x10]
    adds    r3, r3, r2
    str     r3, [r4, #0x10]
    ldr     r3, [r4, #0x0C]
    adds    r3, #1
    str     r3, [r4, #0x0C]
    movs    r0, #7
    tst     r3, r0
    bne     1f
    ldr     r0, =REG_BASE + 0xD4            @ every 8 passes: 256 words to VRAM by DMA 3
    ldr     r1, =TABLE
    str     r1, [r0]
    ldr     r1, =VRAM
    str     r1, [r0, #4]
    ldr     r1, =0xC4000100                 @ enable, IRQ, 32-bit units; 256 units
    str     r1, [r0, #8]
1:  movs    r0, #15
    tst     r3, r0
    bne     loop
    ldr     r0, =REG_BASE + 0x300           @ every 16 passes: halt until an interrupt
    movs    r1, #0
    strb    r1, [r0, #1]
    b       loop
    .pool
