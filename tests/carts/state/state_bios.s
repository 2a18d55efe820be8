@ A minimal BIOS for the interrupt-driven test cartridges: the exception
@ vectors, the usual IRQ dispatcher (registers saved on the IRQ stack, the
@ program's handler called through 0x03007FFC) and SWIs that return at once.
@ The cartridges start at 0x08000000 without booting through it.
    .arm
    .text
    .global _start
_start:
    b       .                       @ reset: never used
    b       .                       @ undefined instruction
    b       swi                     @ SWI
    b       .                       @ prefetch abort
    b       .                       @ data abort
    b       .                       @ reserved
    b       irq                     @ IRQ
    b       .                       @ FIQ

irq:
    stmfd   sp!, {r0-r3, r12, lr}
    mov     r0, #0x04000000
    add     lr, pc, #0              @ return to the ldmfd below
    ldr     pc, [r0, #-4]           @ 0x03FFFFFC mirrors 0x03007FFC
    ldmfd   sp!, {r0-r3, r12, lr}
    subs    pc, lr, #4

swi:
    movs    pc, lr
