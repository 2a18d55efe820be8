@ BIOS calls written in assembly. Each is entered from the SWI dispatcher in
@ system mode with its arguments in r0-r3 and returns with BX LR; it may
@ change r0-r3, r11 and r12 (the dispatcher restores r2, r11 and r12) and
@ keeps r4-r10.

    .syntax unified
    .arm
    .text

    .equ IO_BASE,       0x04000000

@ ---------------------------------------------------------------------------
@ 0x00 SoftReset: restart at 0x08000000, or at 0x02000000 when the byte at
@ 0x03007FFA is non-zero, with fresh stacks and r0-r12 zero. Never returns.
    .global SoftReset
SoftReset:
    ldr     r0, =0x03FFFFFA             @ read before the stack set-up clears it
    ldrb    r4, [r0]
    bl      stack_setup
    cmp     r4, #0
    moveq   lr, #0x08000000
    movne   lr, #0x02000000
    ldr     r0, =0x03FFFFCC
    ldmia   r0, {r0-r12}
    msr     cpsr_fc, #0x1F
    mov     r0, #0
    bx      lr

@ ---------------------------------------------------------------------------
@ Zeroes r2 bytes (a multiple of 4) from r1 upwards with 32-bit stores, in
@ blocks of 8 words while 32 bytes or more remain. Expects r3-r10 = 0.
zero_range:
1:  cmp     r2, #32
    blo     2f
    stmia   r1!, {r3-r10}
    sub     r2, r2, #32
    b       1b
2:  subs    r2, r2, #4
    strhs   r3, [r1], #4
    bhi     2b
    bx      lr

@ 0x01 RegisterRAMReset, r0 = flags. DISPCNT goes to forced blank first;
@ then the groups whose flag is set, in the order of the published call.
    .global RegisterRamReset
RegisterRamReset:
    stmfd   sp!, {r4-r10, lr}
    mov     r3, #0
    mov     r4, #0
    mov     r5, #0
    mov     r6, #0
    mov     r7, #0
    mov     r8, #0
    mov     r9, #0
    mov     r10, #0
    mov     r12, #IO_BASE
    mov     r1, #0x80
    strh    r1, [r12]                   @ DISPCNT

    tst     r0, #0x80                   @ the other I/O registers
    beq     1f
    add     r1, r12, #0x200             @ IE, IF, WAITCNT, IME
    mov     r2, #0x20
    bl      zero_range
    mvn     r1, #0
    add     r2, r12, #0x200
    strh    r1, [r2, #2]                @ IF: acknowledge everything
    add     r2, r12, #0x400
    strb    r1, [r2, #0x10]
    add     r1, r12, #0x04              @ display registers after DISPCNT
    mov     r2, #0x5C                   @ up to 0x0400005F, not into the sound registers
    bl      zero_range
    add     r1, r12, #0xB0              @ DMA and timers
    mov     r2, #0x60
    bl      zero_range
    str     r3, [r12, #0x130]           @ KEYINPUT (read-only) and KEYCNT
    mov     r1, #0x100
    strh    r1, [r12, #0x20]            @ BG2PA
    strh    r1, [r12, #0x26]            @ BG2PD
    strh    r1, [r12, #0x30]            @ BG3PA
    strh    r1, [r12, #0x36]            @ BG3PD
1:
    tst     r0, #0x20                   @ serial registers
    beq     1f
    add     r1, r12, #0x110
    mov     r2, #0x20
    bl      zero_range
    mov     r1, #0x8000
    add     r2, r12, #0x100
    strh    r1, [r2, #0x34]             @ RCNT
    mov     r1, #7
    strb    r1, [r12, #0x140]
    add     r1, r12, #0x140
    mov     r2, #0x20
    bl      zero_range
1:
    tst     r0, #0x40                   @ sound registers
    beq     1f
    add     r11, r12, #0x80
    strb    r3, [r11, #4]               @ SOUNDCNT_X: master off (resets the channels)
    mov     r1, #0x80
    strb    r1, [r11, #4]               @ and on again
    ldr     r1, =0x880E0000
    str     r1, [r11]                   @ SOUNDCNT_L 0, SOUNDCNT_H with both FIFO resets
    ldrh    r1, [r11, #8]
    strh    r1, [r11, #8]               @ SOUNDBIAS keeps its value
    mov     r1, #0x70
    strb    r1, [r12, #0x70]
    add     r1, r12, #0x90              @ wave RAM and the FIFOs, three times
    mov     r2, #0x20
    bl      zero_range
    strb    r3, [r12, #0x70]
    add     r1, r12, #0x90
    mov     r2, #0x20
    bl      zero_range
    strb    r3, [r12, #0x70]
    add     r1, r12, #0x90
    mov     r2, #0x20
    bl      zero_range
    strb    r3, [r11, #4]
1:
    tst     r0, #0x01                   @ EWRAM
    movne   r1, #0x02000000
    movne   r2, #0x40000
    blne    zero_range
    tst     r0, #0x08                   @ VRAM
    movne   r1, #0x06000000
    movne   r2, #0x18000
    blne    zero_range
    tst     r0, #0x10                   @ OAM
    movne   r1, #0x07000000
    movne   r2, #0x400
    blne    zero_range
    tst     r0, #0x04                   @ palette RAM
    movne   r1, #0x05000000
    movne   r2, #0x400
    blne    zero_range
    tst     r0, #0x02                   @ IWRAM but its top 512 bytes
    movne   r1, #0x03000000
    movne   r2, #0x7E00
    blne    zero_range
    ldmfd   sp!, {r4-r10, lr}
    bx      lr

@ ---------------------------------------------------------------------------
@ 0x02 Halt and 0x03 Stop through HALTCNT.
    .global Halt
Halt:
    mov     r12, #IO_BASE
    mov     r2, #0
    strb    r2, [r12, #0x301]
    bx      lr

    .global Stop
Stop:
    mov     r12, #IO_BASE
    mov     r2, #0x80
    strb    r2, [r12, #0x301]
    bx      lr

@ ---------------------------------------------------------------------------
@ 0x04 IntrWait, r0 = discard old flags, r1 = interrupt mask. The flags are
@ tested before every halt, so a flag that is already set (and not
@ discarded) returns at once, as the published call does. The program's
@ interrupt handler sets the flags at 0x03007FF8.
    .global IntrWait
IntrWait:
    stmfd   sp!, {lr}
    mov     r12, #IO_BASE
    cmp     r0, #0
    blne    intr_test                   @ discard the old flags of the mask
1:  bl      intr_test
    bne     2f
    mov     r2, #0
    strb    r2, [r12, #0x301]           @ halt until the next interrupt
    b       1b
2:  ldmfd   sp!, {lr}
    bx      lr

@ IME off; when a flag of mask r1 is set, clear those flags and return NE;
@ IME on again. Uses r0, r2, r3; r12 = IO_BASE.
intr_test:
    mov     r3, #0
    strb    r3, [r12, #0x208]
    ldrh    r3, [r12, #-8]              @ 0x03FFFFF8: the BIOS interrupt flags
    ands    r0, r3, r1
    bicne   r3, r3, r1
    strhne  r3, [r12, #-8]
    mov     r2, #1
    strb    r2, [r12, #0x208]
    bx      lr

@ 0x05 VBlankIntrWait (and 0x0D).
    .global VBlankIntrWait
VBlankIntrWait:
    mov     r0, #1
    mov     r1, #1
    b       IntrWait

@ ---------------------------------------------------------------------------
@ Unsigned restoring division: r0 / r1 -> r0 quotient, r1 remainder. Uses r3.
@ A zero denominator gives quotient 1 and remainder 0 for a zero numerator
@ and never ends for any other, as the published call does.
udiv:
    stmfd   sp!, {r2}
    mov     r2, #1                      @ quotient bit
1:  cmp     r1, r0                      @ line the denominator up under the numerator
    bhs     2f
    tst     r1, #0x80000000
    bne     2f
    mov     r1, r1, lsl #1
    mov     r2, r2, lsl #1
    b       1b
2:  mov     r3, #0
3:  cmp     r0, r1
    subhs   r0, r0, r1
    orrhs   r3, r3, r2
    mov     r1, r1, lsr #1
    movs    r2, r2, lsr #1
    bne     3b
    mov     r1, r0
    mov     r0, r3
    ldmfd   sp!, {r2}
    bx      lr

@ 0x06 Div: r0 = r0 / r1 towards zero, r1 = remainder with the numerator's
@ sign, r3 = |quotient|.
    .global Div
Div:
    stmfd   sp!, {r2, r4, lr}
    mov     r4, r0, asr #31             @ remainder sign
    eor     r2, r4, r1, asr #31         @ quotient sign
    cmp     r0, #0
    rsblt   r0, r0, #0
    cmp     r1, #0
    rsblt   r1, r1, #0
    bl      udiv
    mov     r3, r0
    cmp     r2, #0
    rsbne   r0, r0, #0
    cmp     r4, #0
    rsbne   r1, r1, #0
    ldmfd   sp!, {r2, r4, lr}
    bx      lr

@ 0x07 DivARM: Div with numerator and denominator exchanged.
    .global DivArm
DivArm:
    mov     r3, r0
    mov     r0, r1
    mov     r1, r3
    b       Div

@ ---------------------------------------------------------------------------
@ 0x08 Sqrt: r0 = floor(sqrt(r0)), r0 unsigned. A first guess of at least
@ the root (a power of two), then Newton steps while they decrease.
    .global Sqrt
Sqrt:
    cmp     r0, #0                      @ the Newton step would divide by zero
    bxeq    lr
    stmfd   sp!, {r4, r5, lr}
    mov     r4, r0
    mov     r5, #1
    mov     r3, r0
1:  cmp     r3, r5
    movhi   r3, r3, lsr #1
    movhi   r5, r5, lsl #1
    bhi     1b
2:  mov     r0, r4
    mov     r1, r5
    bl      udiv
    add     r0, r0, r5
    mov     r0, r0, lsr #1
    cmp     r0, r5
    movlo   r5, r0
    blo     2b
    mov     r0, r5
    ldmfd   sp!, {r4, r5, lr}
    bx      lr

@ ---------------------------------------------------------------------------
@ 0x09 ArcTan: r0 = tangent (1.14 fixed point) -> angle in 1/65536 turns;
@ r1 = -(r0^2 >> 14), r3 = the polynomial, as the published call leaves them.
    .macro ARCTAN_STEP k
    mul     r12, r1, r3
    mov     r3, r12, asr #14
    ldr     r12, =\k
    add     r3, r3, r12
    .endm

    .global ArcTan
ArcTan:
    mul     r1, r0, r0
    mov     r1, r1, asr #14
    rsb     r1, r1, #0
    mov     r3, #0xA9
    ARCTAN_STEP 0x390
    ARCTAN_STEP 0x91C
    ARCTAN_STEP 0xFB6
    ARCTAN_STEP 0x16AA
    ARCTAN_STEP 0x2081
    ARCTAN_STEP 0x3651
    ARCTAN_STEP 0xA2F9
    mul     r12, r0, r3
    mov     r0, r12, asr #16
    bx      lr

@ 0x0A ArcTan2: r0 = x, r1 = y -> angle 0-0xFFFF (0x10000 for y < 0 with x
@ more than 16384 times |y|, as published). q(u, v) is ArcTan(Div(u << 14, v)).
    .global ArcTan2
ArcTan2:
    stmfd   sp!, {r4, r5, lr}
    mov     r4, r0                      @ x
    mov     r5, r1                      @ y
    cmp     r5, #0
    bne     1f
    cmp     r4, #0
    movge   r0, #0
    movlt   r0, #0x8000
    b       9f
1:  cmp     r4, #0
    bne     2f
    cmp     r5, #0
    movgt   r0, #0x4000
    movlt   r0, #0xC000
    b       9f
2:  cmp     r5, #0
    blt     4f
    cmp     r4, #0
    blt     3f
    cmp     r4, r5                      @ y > 0, x > 0
    bge     q_yx
    b       c4000_minus_q_xy
3:  mvn     r0, r4                      @ y > 0, x < 0
    cmp     r0, r5
    blt     c4000_minus_q_xy
    b       c8000_plus_q_yx
4:  cmp     r4, #0
    blt     5f
    mvn     r0, r5                      @ y < 0, x > 0
    cmp     r4, r0
    blt     cC000_minus_q_xy
    b       c10000_plus_q_yx
5:  mvn     r0, r4                      @ y < 0, x < 0
    mvn     r1, r5
    cmp     r0, r1
    bgt     c8000_plus_q_yx
    b       cC000_minus_q_xy

q_yx:
    bl      arctan_yx
    b       9f
c4000_minus_q_xy:
    bl      arctan_xy
    rsb     r0, r0, #0x4000
    b       9f
c8000_plus_q_yx:
    bl      arctan_yx
    add     r0, r0, #0x8000
    b       9f
cC000_minus_q_xy:
    bl      arctan_xy
    rsb     r0, r0, #0xC000
    b       9f
c10000_plus_q_yx:
    bl      arctan_yx
    add     r0, r0, #0x10000
9:  ldmfd   sp!, {r4, r5, lr}
    bx      lr

arctan_yx:                              @ ArcTan((y << 14) / x)
    mov     r0, r5, lsl #14
    mov     r1, r4
    b       arctan_div
arctan_xy:                              @ ArcTan((x << 14) / y)
    mov     r0, r4, lsl #14
    mov     r1, r5
arctan_div:
    stmfd   sp!, {lr}
    bl      Div
    bl      ArcTan
    ldmfd   sp!, {lr}
    bx      lr

@ ---------------------------------------------------------------------------
@ 0x0B CpuSet: r0 source, r1 destination, r2 bits 0-20 unit count, bit 24
@ fill with the first source unit, bit 26 32-bit units (else 16-bit).
@ Ascending; the end test compares addresses signed, as published.
    .global CpuSet
CpuSet:
    mov     r12, r2, lsl #11
    mov     r12, r12, lsr #11           @ count
    tst     r2, #0x04000000
    bne     3f
    bic     r0, r0, #1
    bic     r1, r1, #1
    add     r12, r1, r12, lsl #1        @ end of the destination
    tst     r2, #0x01000000
    bne     2f
1:  cmp     r1, r12
    ldrhlt  r3, [r0], #2
    strhlt  r3, [r1], #2
    blt     1b
    bx      lr
2:  ldrh    r3, [r0]
21: cmp     r1, r12
    strhlt  r3, [r1], #2
    blt     21b
    bx      lr
3:  bic     r0, r0, #3
    bic     r1, r1, #3
    add     r12, r1, r12, lsl #2
    tst     r2, #0x01000000
    bne     4f
31: cmp     r1, r12
    ldrlt   r3, [r0], #4
    strlt   r3, [r1], #4
    blt     31b
    bx      lr
4:  ldr     r3, [r0]
41: cmp     r1, r12
    strlt   r3, [r1], #4
    blt     41b
    bx      lr

@ 0x0C CpuFastSet: as CpuSet with 32-bit units only, in blocks of 8 words
@ (the count rounds up to a multiple of 8).
    .global CpuFastSet
CpuFastSet:
    stmfd   sp!, {r4-r10}
    bic     r0, r0, #3
    bic     r1, r1, #3
    mov     r12, r2, lsl #11
    movs    r12, r12, lsr #11
    beq     9f
    add     r12, r12, #7
    bic     r12, r12, #7
    add     r12, r1, r12, lsl #2
    tst     r2, #0x01000000
    bne     2f
1:  ldmia   r0!, {r3-r10}
    stmia   r1!, {r3-r10}
    cmp     r1, r12
    blt     1b
    b       9f
2:  ldr     r3, [r0]
    mov     r4, r3
    mov     r5, r3
    mov     r6, r3
    mov     r7, r3
    mov     r8, r3
    mov     r9, r3
    mov     r10, r3
3:  stmia   r1!, {r3-r10}
    cmp     r1, r12
    blt     3b
9:  ldmfd   sp!, {r4-r10}
    bx      lr

@ ---------------------------------------------------------------------------
@ 0x19 SoundBiasChange: moves SOUNDBIAS bits 0-9 in steps of 2 towards 0x200
@ (r0 non-zero) or 0 (r0 zero), with a short pause between steps.
    .global SoundBiasChange
SoundBiasChange:
    mov     r12, #IO_BASE
    cmp     r0, #0
    movne   r0, #0x200                  @ the target level
    ldrh    r1, [r12, #0x88]
    mov     r3, r1, lsl #22
    mov     r3, r3, lsr #22             @ the bias level
    mov     r1, r1, lsr #10             @ the other bits
1:  subs    r2, r0, r3                  @ signed distance to the target
    bxeq    lr
    cmp     r2, #2                      @ at most one step of 2
    movgt   r2, #2
    cmn     r2, #2
    mvnlt   r2, #1
    add     r3, r3, r2
    orr     r2, r3, r1, lsl #10
    strh    r2, [r12, #0x88]
    mov     r2, #0x80
2:  subs    r2, r2, #1
    bne     2b
    b       1b

@ 0x1A-0x29: the sound driver and multiboot calls return at once.
    .global ReturnAtOnce
ReturnAtOnce:
    bx      lr

    .ltorg
