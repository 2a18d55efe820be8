@ Start-up code for the test cartridges: a cartridge header that passes the
@ header check, copies of the initialised RAM sections, a cleared .bss, then
@ main (ARM or THUMB). main's return value stays in r0 and the program ends in
@ an idle loop (a branch to itself) that the headless runner recognises.

    .section .crt0, "ax"
    .arm
    .global _start
_start:
    b       reset
    .fill   0x9C, 1, 0              @ logo area, not checked by the emulator
    .fill   12, 1, 0                @ 0xA0 title
    .fill   4, 1, 0                 @ 0xAC game code
    .hword  0                       @ 0xB0 maker code
    .byte   0x96                    @ 0xB2 fixed value
    .byte   0                       @ 0xB3 unit code
    .byte   0                       @ 0xB4 device type
    .fill   7, 1, 0                 @ 0xB5 reserved
    .byte   0                       @ 0xBC version
    .byte   0x51                    @ 0xBD complement of 0xA0-0xBC
    .hword  0                       @ 0xBE

reset:
    ldr     r0, =__iwram_lma
    ldr     r1, =__iwram_start
    ldr     r2, =__iwram_end
    bl      copy_words
    ldr     r0, =__data_lma
    ldr     r1, =__data_start
    ldr     r2, =__data_end
    bl      copy_words
    ldr     r0, =__ewram_lma
    ldr     r1, =__ewram_start
    ldr     r2, =__ewram_end
    bl      copy_words
    ldr     r1, =__bss_start
    ldr     r2, =__bss_end
    mov     r3, #0
1:  cmp     r1, r2
    strlo   r3, [r1], #4
    blo     1b

    ldr     r1, =main
    mov     lr, pc
    bx      r1
    .global cart_idle
cart_idle:
    b       cart_idle

copy_words:                         @ r0 source, r1 destination, r2 end
    cmp     r1, r2
    ldrlo   r3, [r0], #4
    strlo   r3, [r1], #4
    blo     copy_words
    bx      lr
    .pool
