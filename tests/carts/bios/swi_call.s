@ void SwiCall(u32 number, int thumb, const SwiRegs* in, SwiRegs* out)
@
@ Makes SWI number from ARM or from THUMB code with r0-r11 and LR loaded
@ from in->r[] and the flags from in->cpsr, and stores every register and
@ the CPSR right after the call returns into out. r12 carries the address of
@ the calling stub (out->r[15]); SP is the caller's own (out->sp_before holds
@ its value at the call).
@
@ struct SwiRegs { u32 r[16]; u32 cpsr; u32 sp_before; }
@
@ Lives in IWRAM: it keeps its scratch words next to the code.

    .include "cart.inc"
    .section .iwram, "ax"
    .arm
    .global SwiCall
SwiCall:
    stmfd   sp!, {r4-r11, lr}
    str     sp, saved_sp
    str     r3, out_ptr
    cmp     r1, #0
    ldreq   r12, =arm_stubs
    addeq   r12, r12, r0, lsl #3        @ 8 bytes an ARM stub
    ldrne   r12, =thumb_stubs
    addne   r12, r12, r0, lsl #4        @ 16 bytes a THUMB stub
    orrne   r12, r12, #1
    str     r12, stub_address
    ldr     r0, [r2, #64]
    msr     cpsr_f, r0                  @ the caller's flags
    mov     r0, r2
    ldr     lr, [r0, #56]
    ldmia   r0, {r0-r11}
    bx      r12

swi_back:                               @ ARM, straight after the SWI
    str     r12, saved_r12
    mrs     r12, cpsr
    str     r12, saved_cpsr
    ldr     r12, out_ptr
    stmia   r12, {r0-r11}
    str     sp, [r12, #52]
    str     lr, [r12, #56]
    ldr     r0, saved_r12
    str     r0, [r12, #48]
    ldr     r0, stub_address
    str     r0, [r12, #60]
    ldr     r0, saved_cpsr
    str     r0, [r12, #64]
    ldr     r0, saved_sp
    str     r0, [r12, #68]
    ldr     sp, saved_sp
    ldmfd   sp!, {r4-r11, lr}
    bx      lr

saved_sp:       .word 0
saved_r12:      .word 0
saved_cpsr:     .word 0
out_ptr:        .word 0
stub_address:   .word 0
    .ltorg

@ SWI n, then back to swi_back without touching a register or a flag.
    .balign 8
arm_stubs:
    .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,41
    swi     \n << 16
    b       swi_back
    .endr

    .balign 16
thumb_stubs:
    .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,41
    .thumb
    swi     \n
    nop
    bx      pc                          @ to the ARM word 4 bytes on
    nop
    .arm
    b       swi_back
    .word   0
    .endr
