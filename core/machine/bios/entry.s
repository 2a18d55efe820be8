@ The built-in BIOS: exception vectors, reset, the interrupt handler and the
@ SWI dispatcher. It keeps no state of its own: like the handheld's BIOS it
@ uses the top of internal work RAM (stacks, the BIOS interrupt flags at
@ 0x03007FF8, the program's interrupt handler at 0x03007FFC), reached through
@ the 0x03FFFxxx mirror so that a base of 0x04000000 serves both.

    .syntax unified
    .arm

    .equ IO_BASE,       0x04000000
    .equ IRQ_FLAGS,     0x03FFFFF8      @ IWRAM 0x03007FF8 through the mirror
    .equ SP_SYS,        0x03007F00
    .equ SP_IRQ,        0x03007FA0
    .equ SP_SVC,        0x03007FE0

    .section .vectors, "ax"
    .global _start
_start:
    b       reset                       @ 0x00 reset
    b       common_handler              @ 0x04 undefined instruction
    b       swi_entry                   @ 0x08 SWI
    b       common_handler              @ 0x0C prefetch abort
    b       common_handler              @ 0x10 data abort
    b       common_handler              @ 0x14 reserved
    b       irq_entry                   @ 0x18 IRQ

@ 0x1C, the FIQ vector. The machine raises no FIQ, abort or undefined
@ exception, so only a jump gets here. A cartridge that marks its header byte
@ 0x9C with 0xA5 gets a debug handler call at 0x09FE2000.
common_handler:
    ldr     sp, =0x03007FF0
    stmfd   sp!, {r12, lr}
    mrs     r12, spsr
    stmfd   sp!, {r12}
    mrs     r12, cpsr
    stmfd   sp!, {r12}
    ldr     r12, =0x0800009C
    ldrb    r12, [r12]
    cmp     r12, #0xA5
    moveq   lr, pc                      @ returns to the instruction after the jump
    ldreq   pc, =0x09FE2000
    ldr     sp, =0x03007FE0
    ldmfd   sp!, {r12}                  @ saved CPSR, dropped
    ldmfd   sp!, {r12}
    msr     spsr_fc, r12
    ldmfd   sp!, {r12, lr}
    subs    pc, lr, #4

reset:
    mov     r0, #IO_BASE
    ldrb    r1, [r0, #0x300]            @ POSTFLG: 1 after a boot already ran
    cmp     r1, #1
    bne     1f
    mrs     r1, cpsr
    orr     r1, r1, #0xC0
    msr     cpsr_fc, r1
    b       common_handler
1:  mov     r1, #0xDF                   @ system mode, IRQ and FIQ off
    msr     cpsr_fc, r1
    mov     r1, #0
    strb    r1, [r0, #0x208]            @ IME
    bl      stack_setup
    mov     r0, #IO_BASE
    mov     r1, #0x8000
    add     r2, r0, #0x100
    strh    r1, [r2, #0x34]             @ RCNT: general-purpose serial mode
    mov     r1, #1
    strb    r1, [r0, #0x300]            @ POSTFLG
    ldr     r0, =0x03FFFFFA             @ non-zero: start in EWRAM
    ldrb    r4, [r0]
    bl      stack_setup
    cmp     r4, #0
    moveq   lr, #0x08000000
    movne   lr, #0x02000000
    ldr     r0, =0x03FFFFD0
    ldmia   r0, {r1-r12}
    msr     cpsr_fc, #0x1F              @ system mode, interrupts on
    mov     r0, #0
    bx      lr

@ Stacks of supervisor, IRQ and system mode, then the top 512 bytes of
@ IWRAM cleared (stack tops, BIOS interrupt flags, handler address).
@ Called in system mode; returns in system mode. Uses r0-r2.
    .global stack_setup
stack_setup:
    mov     r0, #0xD3
    msr     cpsr_fc, r0
    ldr     sp, =SP_SVC
    mov     lr, #0
    msr     spsr_fc, lr
    mov     r0, #0xD2
    msr     cpsr_fc, r0
    ldr     sp, =SP_IRQ
    mov     lr, #0
    msr     spsr_fc, lr
    mov     r0, #0x5F
    msr     cpsr_fc, r0
    ldr     sp, =SP_SYS
    ldr     r0, =0x03FFFE00
    mov     r1, #0
    mov     r2, #0x200
2:  subs    r2, r2, #4
    str     r1, [r0, r2]
    bne     2b
    bx      lr

@ The published interrupt protocol: the program's ARM handler, whose address
@ sits at 0x03007FFC, is called with r0 = 0x04000000 and returns with BX LR.
irq_entry:
    stmfd   sp!, {r0-r3, r12, lr}
    mov     r0, #IO_BASE
    add     lr, pc, #0                  @ the instruction after the jump
    ldr     pc, [r0, #-4]
    ldmfd   sp!, {r0-r3, r12, lr}
    subs    pc, lr, #4

@ SWI dispatcher. The call runs in system mode on the caller's stack, with
@ the caller's IRQ-disable bit. r2, r11, r12, SP and LR are restored here and
@ each call keeps r4-r10 itself, so only r0, r1 and r3 come back changed; the
@ caller's mode, state and flags return with the SPSR.
swi_entry:
    stmfd   sp!, {r11, r12, lr}
    ldrb    r12, [lr, #-2]              @ THUMB: the comment byte; ARM: bits 16-23
    adr     r11, swi_table
    ldr     r12, [r11, r12, lsl #2]     @ only numbers the catalogue accepts get here
    mrs     r11, spsr
    stmfd   sp!, {r11}
    and     r11, r11, #0x80
    orr     r11, r11, #0x1F
    msr     cpsr_fc, r11
    stmfd   sp!, {r2, lr}
    mov     lr, pc
    bx      r12
    ldmfd   sp!, {r2, lr}
    mov     r12, #0xD3
    msr     cpsr_fc, r12
    ldmfd   sp!, {r11}
    msr     spsr_fc, r11
    ldmfd   sp!, {r11, r12, lr}
    movs    pc, lr

    .ltorg

    .align  2
swi_table:
    .word   SoftReset                   @ 0x00
    .word   RegisterRamReset            @ 0x01
    .word   Halt                        @ 0x02
    .word   Stop                        @ 0x03
    .word   IntrWait                    @ 0x04
    .word   VBlankIntrWait              @ 0x05
    .word   Div                         @ 0x06
    .word   DivArm                      @ 0x07
    .word   Sqrt                        @ 0x08
    .word   ArcTan                      @ 0x09
    .word   ArcTan2                     @ 0x0A
    .word   CpuSet                      @ 0x0B
    .word   CpuFastSet                  @ 0x0C
    .word   VBlankIntrWait              @ 0x0D
    .word   BgAffineSet                 @ 0x0E
    .word   ObjAffineSet                @ 0x0F
    .word   BitUnPack                   @ 0x10
    .word   LZ77UnCompWram              @ 0x11
    .word   LZ77UnCompVram              @ 0x12
    .word   HuffUnComp                  @ 0x13
    .word   RLUnCompWram                @ 0x14
    .word   RLUnCompVram                @ 0x15
    .word   Diff8bitUnFilterWram        @ 0x16
    .word   Diff8bitUnFilterVram        @ 0x17
    .word   Diff16bitUnFilter           @ 0x18
    .word   SoundBiasChange             @ 0x19
    .rept   16                          @ 0x1A-0x29: the sound driver and multiboot
    .word   ReturnAtOnce
    .endr
