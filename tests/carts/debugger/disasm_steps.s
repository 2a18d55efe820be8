@ Code for the disassembly window, from the first word of the cartridge on
@ (no start-up code): a few ARM instructions, a switch to THUMB state, a few
@ THUMB instructions and an idle loop. After it, never run, a THUMB debug
@ SWI whose text has the degree sign.
@
@   0x08000000  mov r0, #1                  ARM
@   0x08000004  mov r1, #2
@   0x08000008  add r2, r0, r1
@   0x0800000C  add r3, pc, #1              r3 := 0x08000015
@   0x08000010  bx r3
@   0x08000014  movs r4, #4                 THUMB
@   0x08000016  movs r5, #5
@   0x08000018  adds r6, r4, r5
@   0x0800001A  b 0x0800001A
@   0x0800001C  swi #0x92
    .syntax unified
    .section .crt0, "ax"
    .arm
    .global _start
_start:
    mov     r0, #1
    mov     r1, #2
    add     r2, r0, r1
    add     r3, pc, #1
    bx      r3
    .thumb
    movs    r4, #4
    movs    r5, #5
    adds    r6, r4, r5
idle:
    b       idle
    swi     0x92
    @ A cartridge holds at least its 192-byte header.
    .balign 256, 0
