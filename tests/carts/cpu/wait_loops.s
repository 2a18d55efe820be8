@ Main loops that wait in busy loops, one kind per cartridge (SCENARIO,
@ set with --defsym, names below), for the test that runs them with the
@ skipping of busy-wait loops on and off and compares the machines. Each
@ wait is followed by `work`, which counts the passes, changes the backdrop
@ colour and logs VCOUNT and timer 0's counter, so the state and the
@ picture record when each wait ended. Timer 0 runs free (an event every
@ 4096 cycles) in every cartridge, so timer events limit the waits too.
@ The last three loops look like waits but are not (a store, a timer read,
@ a count in a register). Needs a BIOS that calls the handler at
@ 0x03007FFC (the built-in one).
@
@ IWRAM words at STATE: +0x00 passes of work, +0x04 the flag that an
@ interrupt handler or DMA sets, +0x08 the DMA's ticket or the last keys,
@ +0x0C the address of the wait loop's first instruction, +0x10 the count
@ of the counting loop, +0x14 interrupts taken, +0x40 a log of 64 words.
    .include "cart.inc"
    .syntax unified

    .equ STATE,          0x03006000
    .equ PALETTE,        0x05000000

    .equ THUMB_ROM_VCOUNT,     1   @ THUMB from ROM: VCOUNT > 159, then <= 159
    .equ ARM_ROM_VCOUNT,       2   @ ARM from ROM: the same, address reloaded, with sound DMA
    .equ THUMB_IWRAM_HBLANK,   3   @ THUMB from IWRAM: DISPSTAT's HBlank flag on 24 lines
    .equ ARM_IWRAM_LINE,       4   @ ARM from IWRAM: VCOUNT equal to a line that moves
    .equ ARM_ROM_IF,           5   @ ARM from ROM: IF with IME off
    .equ THUMB_ROM_IRQ_FLAG,   6   @ THUMB from ROM: a flag set by the VBlank handler, HBlank interrupts too
    .equ ARM_IWRAM_DMA_FLAG,   7   @ ARM from IWRAM: a word DMA copies at VBlank
    .equ THUMB_ROM_KEYS,       8   @ THUMB from ROM: KEYINPUT until it changes
    .equ ARM_IWRAM_TIMER_FLAG, 9   @ ARM from IWRAM: a flag set by timer 1's handler
    .equ THUMB_ROM_SELF,       10  @ THUMB from ROM: a branch to itself, work in the VBlank handler
    .equ ARM_ROM_STORE,        11  @ not a wait: stores a word in every iteration
    .equ THUMB_ROM_TIMER,      12  @ not a wait: reads timer 1's counter
    .equ ARM_IWRAM_COUNT,      13  @ not a wait: counts its iterations in r7

    .text
    .arm
    .global main
main:
    ldr     r0, =irq_handler
    ldr     r1, =0x03007FFC
    str     r0, [r1]
    mov     r4, #REG_BASE
    mov     r0, #0
    strh    r0, [r4]                @ DISPCNT: mode 0, nothing but the backdrop
    add     r3, r4, #0x100
    ldr     r0, =0x0080F000         @ timer 0: reload 0xF000, prescaler 1, enable
    str     r0, [r3]
    ldr     r5, =STATE

    .if SCENARIO == ARM_ROM_VCOUNT
    @ Sound DMA: timer 0 clocks FIFO A from a ramp, DMA1 refills it.
    ldr     r1, =0x04000084
    mov     r0, #0x80
    strh    r0, [r1]                @ SOUNDCNT_X: master enable
    ldr     r1, =0x04000082
    ldr     r0, =0x0B0E             @ FIFO A to both sides, full volume, reset
    strh    r0, [r1]
    ldr     r1, =0x040000BC         @ DMA1: ramp to FIFO A, sound timing, repeat
    ldr     r0, =ramp
    ldr     r2, =0x040000A0
    ldr     r3, =0xB6400004
    stmia   r1, {r0, r2, r3}
    .endif

    .if SCENARIO == ARM_ROM_IF
    mov     r0, #0x0028             @ DISPSTAT: VBlank and V-counter requests, line 0
    orr     r0, r0, #(100 << 8)     @ V-count setting 100
    strh    r0, [r4, #4]
    add     r3, r4, #0x200
    mov     r0, #0x05               @ IE: VBlank, V-counter; IME stays off
    strh    r0, [r3]
    .endif

    .if SCENARIO == THUMB_ROM_IRQ_FLAG || SCENARIO == THUMB_ROM_SELF
    mov     r0, #0x18               @ DISPSTAT: VBlank and HBlank interrupts
    strh    r0, [r4, #4]
    add     r3, r4, #0x200
    mov     r0, #0x03               @ IE: VBlank, HBlank
    strh    r0, [r3]
    mov     r0, #1
    strh    r0, [r3, #8]            @ IME
    .endif

    .if SCENARIO == ARM_IWRAM_DMA_FLAG
    ldr     r1, =0x040000B0         @ DMA0: the ticket to the flag at VBlank, repeat, words
    add     r0, r5, #0x08
    add     r2, r5, #0x04
    ldr     r3, =0x97400001         @ enable, VBlank, repeat, 32-bit, fixed source and destination
    stmia   r1, {r0, r2, r3}
    .endif

    .if SCENARIO == ARM_IWRAM_TIMER_FLAG
    add     r3, r4, #0x100
    ldr     r0, =0x00C1FE0C         @ timer 1: reload 0xFE0C (500 x 64 cycles), prescaler 64, IRQ
    str     r0, [r3, #4]
    add     r3, r4, #0x200
    mov     r0, #0x10               @ IE: timer 1
    strh    r0, [r3]
    mov     r0, #1
    strh    r0, [r3, #8]            @ IME
    .endif

    .if SCENARIO == THUMB_ROM_TIMER
    add     r3, r4, #0x100
    ldr     r0, =0x00810000         @ timer 1: from 0, prescaler 64, no IRQ
    str     r0, [r3, #4]
    .endif

    @ To the scenario's main loop: THUMB ones through BX, IWRAM ones there.
    ldr     r0, =start
    bx      r0
    .pool

@ ---- THUMB main loops (start is THUMB) --------------------------------------
    .if SCENARIO == THUMB_ROM_VCOUNT || SCENARIO == THUMB_ROM_IRQ_FLAG || SCENARIO == THUMB_ROM_KEYS || SCENARIO == THUMB_ROM_SELF || SCENARIO == THUMB_ROM_TIMER || SCENARIO == THUMB_IWRAM_HBLANK
    .if SCENARIO == THUMB_IWRAM_HBLANK
    .section .iwram, "ax"
    .endif
    .thumb
    .thumb_func
start:
    ldr     r4, =REG_VCOUNT
    ldr     r5, =STATE
    .if SCENARIO == THUMB_ROM_VCOUNT
    ldr     r0, =wait_head
    str     r0, [r5, #0x0C]
main_loop:
wait_head:
1:  ldrh    r3, [r4]
    cmp     r3, #159
    bhi     1b
2:  ldrh    r3, [r4]
    cmp     r3, #159
    bls     2b
    bl      work
    b       main_loop
    .endif

    .if SCENARIO == THUMB_IWRAM_HBLANK
    ldr     r4, =REG_DISPSTAT
main_loop:
    movs    r6, #24
1:  ldrh    r0, [r4]
    lsls    r0, r0, #30             @ bit 1, HBlank, into N
    bpl     1b
2:  ldrh    r0, [r4]
    lsls    r0, r0, #30
    bmi     2b
    subs    r6, r6, #1
    bne     1b
    ldr     r0, =work
    bl      call_r0
    b       main_loop
call_r0:
    bx      r0
    .endif

    .if SCENARIO == THUMB_ROM_IRQ_FLAG
    ldr     r0, =wait_head
    str     r0, [r5, #0x0C]
main_loop:
wait_head:
1:  ldr     r0, [r5, #4]
    cmp     r0, #0
    beq     1b
    movs    r0, #0
    str     r0, [r5, #4]
    bl      work
    b       main_loop
    .endif

    .if SCENARIO == THUMB_ROM_KEYS
    ldr     r4, =0x04000130
    ldrh    r6, [r4]
main_loop:
1:  ldrh    r0, [r4]
    cmp     r0, r6
    beq     1b
    movs    r6, r0
    str     r0, [r5, #8]
    bl      work
    b       main_loop
    .endif

    .if SCENARIO == THUMB_ROM_SELF
    ldr     r0, =wait_head
    str     r0, [r5, #0x0C]
wait_head:
1:  b       1b
    .endif

    .if SCENARIO == THUMB_ROM_TIMER
    ldr     r4, =0x04000104         @ TM1CNT_L
main_loop:
    ldrh    r6, [r4]
    adds    r6, r6, #40             @ until the counter has moved on by 40
    lsls    r6, r6, #16
    lsrs    r6, r6, #16
1:  ldrh    r0, [r4]
    cmp     r0, r6
    bcc     1b
    bl      work
    b       main_loop
    .endif
    .pool
    .text
    .endif

@ ---- ARM main loops -----------------------------------------------------------
    .if SCENARIO == ARM_ROM_VCOUNT || SCENARIO == ARM_IWRAM_LINE || SCENARIO == ARM_ROM_IF || SCENARIO == ARM_IWRAM_DMA_FLAG || SCENARIO == ARM_IWRAM_TIMER_FLAG || SCENARIO == ARM_ROM_STORE || SCENARIO == ARM_IWRAM_COUNT
    .if SCENARIO == ARM_IWRAM_LINE || SCENARIO == ARM_IWRAM_DMA_FLAG || SCENARIO == ARM_IWRAM_TIMER_FLAG || SCENARIO == ARM_IWRAM_COUNT
    .section .iwram, "ax"
    .endif
    .arm
start:
    mov     r4, #REG_BASE
    ldr     r5, =STATE
    ldr     r8, =work + 1
    .if SCENARIO == ARM_ROM_VCOUNT
    ldr     r0, =wait_head
    str     r0, [r5, #0x0C]
main_loop:
wait_head:
1:  ldr     r3, =REG_VCOUNT
    ldrh    r3, [r3]
    lsl     r3, r3, #16
    lsr     r3, r3, #16
    cmp     r3, #159
    bhi     1b
2:  ldr     r3, =REG_VCOUNT
    ldrh    r3, [r3]
    lsl     r3, r3, #16
    lsr     r3, r3, #16
    cmp     r3, #159
    bls     2b
    .endif

    .if SCENARIO == ARM_IWRAM_LINE
main_loop:
    ldr     r0, [r5]
    add     r0, r0, r0, lsl #2
    add     r6, r0, r0, lsl #3      @ passes * 45
1:  subs    r6, r6, #228            @ ... mod 228: the line to wait for
    bcs     1b
    add     r6, r6, #228
1:  ldrh    r0, [r4, #6]
    cmp     r0, r6
    bne     1b
    .endif

    .if SCENARIO == ARM_ROM_IF
    add     r9, r4, #0x200
main_loop:
1:  ldrh    r0, [r9, #2]            @ IF
    tst     r0, #0x01               @ VBlank
    beq     1b
    strh    r0, [r9, #2]            @ acknowledge both
    .endif

    .if SCENARIO == ARM_IWRAM_DMA_FLAG
main_loop:
    ldr     r6, [r5, #8]
    add     r6, r6, #1
    str     r6, [r5, #8]            @ the next ticket, which the DMA copies at VBlank
1:  ldr     r0, [r5, #4]
    cmp     r0, r6
    bne     1b
    .endif

    .if SCENARIO == ARM_IWRAM_TIMER_FLAG
main_loop:
1:  ldr     r0, [r5, #4]
    cmp     r0, #0
    beq     1b
    mov     r0, #0
    str     r0, [r5, #4]
    .endif

    .if SCENARIO == ARM_ROM_STORE
main_loop:
1:  str     r4, [r5, #0x10]         @ the same word every time
    ldrh    r0, [r4, #6]
    cmp     r0, #160
    bne     1b
    .endif

    .if SCENARIO == ARM_IWRAM_COUNT
main_loop:
1:  add     r7, r7, #1
    ldrh    r0, [r4, #6]
    cmp     r0, #160
    bne     1b
    str     r7, [r5, #0x10]
    .endif

    @ Every ARM loop: then the work, in THUMB.
    mov     lr, pc
    bx      r8
    @ Out of line 160 before the next pass, in the same way.
    .if SCENARIO == ARM_ROM_STORE
2:  str     r4, [r5, #0x10]
    ldrh    r0, [r4, #6]
    cmp     r0, #160
    beq     2b
    .endif
    .if SCENARIO == ARM_IWRAM_COUNT
2:  add     r7, r7, #1
    ldrh    r0, [r4, #6]
    cmp     r0, #160
    beq     2b
    .endif
    b       main_loop
    .pool
    .text
    .endif

@ ---- Shared ----------------------------------------------------------------------
    .thumb
    .thumb_func
@ Counts the pass, changes the backdrop and logs VCOUNT and timer 0's
@ counter (r0-r3 change).
work:
    ldr     r0, =STATE
    ldr     r1, [r0]
    adds    r1, r1, #1
    str     r1, [r0]
    ldr     r2, =PALETTE
    lsls    r3, r1, #3
    adds    r3, r3, r1
    strh    r3, [r2]
    lsls    r1, r1, #26
    lsrs    r1, r1, #24             @ (passes & 63) * 4
    adds    r1, r1, r0
    ldr     r2, =REG_VCOUNT
    ldrh    r3, [r2]
    ldr     r2, =0x04000100
    ldrh    r2, [r2]
    lsls    r2, r2, #16
    orrs    r3, r2
    str     r3, [r1, #0x40]
    bx      lr
    .pool

    .arm
@ Called by the BIOS with r0 = 0x04000000; acknowledges what was taken,
@ counts it, sets the flag on VBlank and timer 1 (and in THUMB_ROM_SELF
@ does the work there).
irq_handler:
    add     r1, r0, #0x200
    ldrh    r2, [r1, #2]
    strh    r2, [r1, #2]
    ldr     r3, =STATE
    ldr     r1, [r3, #0x14]
    add     r1, r1, #1
    str     r1, [r3, #0x14]
    tst     r2, #0x11
    bxeq    lr
    str     r2, [r3, #4]
    .if SCENARIO == THUMB_ROM_SELF
    tst     r2, #0x01
    bxeq    lr
    stmfd   sp!, {lr}
    ldr     r0, =work + 1
    mov     lr, pc
    bx      r0
    ldmfd   sp!, {lr}
    .endif
    bx      lr
    .pool

    .if SCENARIO == ARM_ROM_VCOUNT
    .section .rodata
    .balign 4
ramp:
    .set    v, 0
    .rept   4096
    .byte   (v * 7) & 0xFF
    .set    v, v + 1
    .endr
    .endif
