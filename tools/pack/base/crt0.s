@ Start-up of the reader: the cartridge header, a stack in internal work
@ RAM, the initialised data copied from ROM, a cleared .bss, then main.

    .section .crt0, "ax"
    .arm
    .global _start
_start:
    b       reset
    .fill   0x9C, 1, 0              @ logo area
    .ascii  "TAVIK READER"          @ 0xA0 title
    .ascii  "TVKR"                  @ 0xAC game code
    .ascii  "01"                    @ 0xB0 maker code
    .byte   0x96                    @ 0xB2 fixed value
    .byte   0                       @ 0xB3 unit code
    .byte   0                       @ 0xB4 device type
    .fill   7, 1, 0                 @ 0xB5 reserved
    .byte   0                       @ 0xBC version
    .byte   0x57                    @ 0xBD complement: -(sum of 0xA0-0xBC) - 0x19
    .hword  0                       @ 0xBE

reset:
    mov     r0, #0x1F               @ system mode, IRQs allowed (main enables VBlank)
    msr     cpsr_c, r0
    ldr     sp, =0x03007F00
    ldr     r0, =__data_lma
    ldr     r1, =__data_start
    ldr     r2, =__data_end
1:  cmp     r1, r2
    ldrlo   r3, [r0], #4
    strlo   r3, [r1], #4
    blo     1b
    ldr     r1, =__bss_start
    ldr     r2, =__bss_end
    mov     r3, #0
2:  cmp     r1, r2
    strlo   r3, [r1], #4
    blo     2b
    ldr     r1, =main
    mov     lr, pc
    bx      r1
3:  b       3b
    .pool
