@ A few instructions to step through in the CPU window, from the first word
@ of the cartridge on (no start-up code): three register loads, a move of r3
@ into r0, then IRQ mode with a known SPSR, then system mode.
@
@   0x08000000  mov r1, #0x11
@   0x08000004  mov r2, #0x22
@   0x08000008  mov r3, #0x33
@   0x0800000C  mov r0, r3
@   0x08000010  IRQ mode
@   0x08000014  r4 := 0x8000001F
@   0x08000018  SPSR_irq := r4
@   0x0800001C  system mode
@   0x08000020  idle
    .section .crt0, "ax"
    .arm
    .global _start
_start:
    mov     r1, #0x11
    mov     r2, #0x22
    mov     r3, #0x33
    mov     r0, r3
    msr     cpsr_c, #0xD2
    ldr     r4, =0x8000001F
    msr     spsr_fsxc, r4
    msr     cpsr_c, #0xDF
idle:
    b       idle
    .pool
    @ A cartridge holds at least its 192-byte header.
    .balign 256, 0
