@ Writes of r15 whose low bits do not fit the state: the processor ignores
@ them when it fetches, so each jump below lands on the aligned address.
@ Every landing place begins with an instruction that reads r15 (the
@ landing's address + 8 in ARM state, + 4 in THUMB state) and stores what it
@ read beside what it should read; a jump that went anywhere else stores
@ nothing or something else.
@
@ Results at EWRAM 0x02000000: pairs of words (read, expected), in the order
@ of the cases below; then 0x600D at 0x02000100 when all ran.

    .include "cart.inc"

    .equ RESULTS, EWRAM
    .equ DONE,    EWRAM + 0x100

@ In ARM state at a landing place: store r15 as read and as expected.
    .macro arm_landing name
    .arm
    .align  2
\name:
    mov     r1, pc
    ldr     r2, =\name + 8
    stmia   r11!, {r1, r2}
    .endm

@ In THUMB state at a landing place that lies 2 past a word boundary (so an
@ alignment to 4 would land elsewhere); store as above, then back to ARM at
@ the given label.
    .macro thumb_landing name, next
    .thumb
    .align  2
    movs    r3, #0                  @ a landing 2 bytes early loses the results
\name:
    mov     r1, pc
    ldr     r2, =\name + 4
    stmia   r3!, {r1, r2}
    mov     r11, r3
    ldr     r0, =\next
    bx      r0
    .ltorg
    .endm

    .arm
    .global main
main:
    push    {r4-r11, lr}
    ldr     r11, =RESULTS

@ MOV pc, Rm with bits 0 and 1 set.
    ldr     r0, =mov_pc + 3
    mov     pc, r0
    arm_landing mov_pc

@ ADD pc with bit 1 set (a data-processing write of r15 from an expression).
    ldr     r0, =add_pc - 0x10
    add     pc, r0, #0x12
    arm_landing add_pc

@ LDR pc of a word with bit 1 set (the state stays ARM whatever bit 0 holds).
    adr     r3, 1f
    ldr     pc, [r3]
1:  .word   ldr_pc + 3
    arm_landing ldr_pc

@ LDM with r15 in the list, the loaded word with bit 1 set.
    adr     r3, 1f
    ldmia   r3, {r0, pc}
1:  .word   0, ldm_pc + 2
    arm_landing ldm_pc

@ BX into ARM state with bit 1 set.
    ldr     r0, =bx_arm + 2
    bx      r0
    arm_landing bx_arm

@ SUBS pc, lr from supervisor mode back to system mode in ARM state, the
@ return address with bits 0 and 1 set; the mode is restored too.
    msr     cpsr_c, #0xD3           @ supervisor, interrupts masked
    mov     r0, #0x1F
    msr     spsr_fsxc, r0           @ system mode, ARM state
    ldr     lr, =subs_pc + 4 + 3
    subs    pc, lr, #4
    arm_landing subs_pc
    mrs     r1, cpsr
    and     r1, r1, #0x3F
    mov     r2, #0x1F
    stmia   r11!, {r1, r2}

@ LDM with r15 and ^ from supervisor mode: the same return through a load.
    msr     cpsr_c, #0xD3
    mov     r0, #0x1F
    msr     spsr_fsxc, r0
    adr     r3, 1f
    ldmia   r3, {pc}^
1:  .word   ldm_ret + 1
    arm_landing ldm_ret
    mrs     r1, cpsr
    and     r1, r1, #0x3F
    mov     r2, #0x1F
    stmia   r11!, {r1, r2}

@ MOVS pc, lr into THUMB state: the SPSR holds T, the address has bit 0 set.
    msr     cpsr_c, #0xD3
    mov     r0, #0x3F               @ system mode, THUMB state
    msr     spsr_fsxc, r0
    mov     r3, r11
    ldr     lr, =movs_thumb + 1
    movs    pc, lr
    thumb_landing movs_thumb, 2f

    .arm
    .align  2
@ THUMB: MOV pc, Rm with bit 0 set stays in THUMB state, aligned to 2.
2:  mov     r3, r11
    adr     r0, 1f + 1
    bx      r0
    .thumb
1:  ldr     r0, =hi_mov + 1
    mov     pc, r0
    thumb_landing hi_mov, 2f

    .arm
    .align  2
@ THUMB: POP {pc} does not change the state; bit 0 is ignored.
2:  mov     r3, r11
    adr     r0, 1f + 1
    bx      r0
    .thumb
1:  ldr     r0, =pop_pc + 1
    push    {r0}
    pop     {pc}
    thumb_landing pop_pc, 2f

    .arm
    .align  2
@ THUMB: BX into ARM state with bit 1 set.
2:  mov     r3, r11
    adr     r0, 1f + 1
    bx      r0
    .thumb
1:  ldr     r0, =bx_thumb_arm + 2
    bx      r0
    .ltorg
    arm_landing bx_thumb_arm

    ldr     r0, =DONE
    ldr     r1, =0x600D
    str     r1, [r0]
    mov     r0, #0
    pop     {r4-r11, lr}
    bx      lr
    .ltorg
