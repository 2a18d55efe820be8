@ Measures the LCD's timing the way a program sees it, by polling DISPSTAT
@ and VCOUNT (read together as one word), with no timer and no interrupt.
@
@ census: one frame of line changes: how many, how many out of order, the
@ highest line, and the V-counter match flag (setting 100) against the line.
@
@ measure_short / measure_long: the same polling loop over sixteen frames, once
@ padded with 8 and once with 72 never-executed words. A never-executed word
@ costs exactly one fetch (one cycle in internal work RAM), so the two
@ iteration counts give the frame's length in cycles without knowing what
@ the rest of the loop costs: F = 64 * N1 * N2 / (N1 - N2) / 16.
@ The loop has no branch but its back edge, so every iteration costs the
@ same. It also counts the iterations that see HBlank and VBlank flagged.
@
@ Results at EWRAM 0x02000000 (words):
@   0x00 census: line changes in one frame   0x04 changes out of order
@   0x08 highest line                        0x0C lines where the match flag was set
@   0x10 lines whose match flag disagreed with the setting
@   0x20 short loop: iterations, line changes, HBlank iterations, VBlank iterations
@   0x30 long loop: the same
@   0x40 0x600D when done

    .include "cart.inc"

    .equ RESULTS,   EWRAM
    .equ FRAMES,    16
    .equ MATCHLINE, 100

    .arm
    .global main
main:
    push    {r4, lr}
    ldr     r0, =REG_DISPSTAT
    ldr     r1, =(MATCHLINE << 8)
    strh    r1, [r0]
    ldr     r0, =RESULTS
    ldr     r1, =census
    mov     lr, pc
    bx      r1
    ldr     r0, =RESULTS + 0x20
    ldr     r1, =measure_short
    mov     lr, pc
    bx      r1
    ldr     r0, =RESULTS + 0x30
    ldr     r1, =measure_long
    mov     lr, pc
    bx      r1
    ldr     r0, =RESULTS + 0x40
    ldr     r1, =0x600D
    str     r1, [r0]
    pop     {r4, lr}
    bx      lr
    .pool

    .section .iwram, "ax"
    .arm

@ Waits for the start of a frame: line 227, then line 0. r0 = REG_DISPSTAT.
sync_frame:
1:  ldr     r12, [r0]
    cmp     r12, #(227 << 16)
    blo     1b
2:  ldr     r12, [r0]
    cmp     r12, #(1 << 16)
    bhs     2b
    bx      lr

@ r0: results address.
census:
    push    {r4-r11, lr}
    mov     r11, r0
    ldr     r0, =REG_DISPSTAT
    bl      sync_frame
    mov     r2, #0                  @ line at the last change
    mov     r3, #0                  @ changes
    mov     r4, #0                  @ changes out of order
    mov     r5, #0                  @ highest line
    mov     r8, #0                  @ lines with the match flag
    mov     r9, #0                  @ match flag disagreements
1:  ldr     r7, [r0]
    mov     r6, r7, lsr #16
    cmp     r6, r2
    beq     1b
    add     r3, r3, #1
    add     r1, r2, #1              @ the line that should come next
    cmp     r1, #228
    moveq   r1, #0
    cmp     r6, r1
    addne   r4, r4, #1
    cmp     r6, r5
    movhi   r5, r6
    and     r1, r7, #4              @ match flag
    cmp     r6, #MATCHLINE
    moveq   r10, #4
    movne   r10, #0
    cmp     r1, r10
    addne   r9, r9, #1
    cmp     r1, #0
    addne   r8, r8, #1
    mov     r2, r6
    cmp     r6, #0
    bne     1b
    stmia   r11, {r3, r4, r5, r8, r9}
    pop     {r4-r11, lr}
    bx      lr

    .macro MEASURE name, pad
\name:
    push    {r4-r11, lr}
    mov     r11, r0
    ldr     r0, =REG_DISPSTAT
    bl      sync_frame
    mov     r1, #0                  @ iterations
    mov     r2, #0                  @ line changes
    ldr     r3, =228 * FRAMES
    mov     r4, #0                  @ line at the last iteration
    mov     r5, #0                  @ iterations in HBlank
    mov     r6, #0                  @ iterations in VBlank
1:  ldr     r7, [r0]                @ DISPSTAT | VCOUNT << 16
    eor     r9, r4, r7, lsr #16
    mov     r4, r7, lsr #16
    rsb     r10, r9, #0
    orr     r10, r10, r9
    add     r2, r2, r10, lsr #31    @ +1 when the line changed, without a branch
    and     r10, r7, #2
    add     r5, r5, r10, lsr #1
    and     r10, r7, #1
    add     r6, r6, r10
    add     r1, r1, #1
    .rept   \pad
    .word   0xF1A00000              @ mov r0, r0 with the never condition
    .endr
    cmp     r2, r3
    blo     1b
    stmia   r11, {r1, r2, r5, r6}
    pop     {r4-r11, lr}
    bx      lr
    .pool
    .endm

    MEASURE measure_short, 8
    MEASURE measure_long, 72
