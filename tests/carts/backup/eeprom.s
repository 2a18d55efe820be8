@ The serial EEPROM as a program drives it: every request is a stream of
@ halfwords, one bit each in bit 0 and most significant first, sent by DMA3
@ to 0x0D000000; a read request is followed by a 68-halfword DMA3 read from
@ 0x0D000000 (4 dummy bits, then 64 data bits). ADDR_BITS is 6 for a 4-kbit
@ chip and 14 for a 64-kbit one.
@
@ The program reads address 5, writes 0x0123456789ABCDEF there, waits until
@ the chip reports ready, reads address 5 again and then address 6.
@ With SRAM_PROBE=1 it first stores one byte at 0x0E000000, as programs do
@ that look for SRAM before they use their EEPROM; with WRITE=0 it only
@ reads (the ready polls word stays 0).
@ Results at EWRAM 0x02000000 (words, each 64-bit value high word first):
@   0x00 address 5 before the write   0x08 address 5 after it
@   0x10 address 6                    0x18 ready polls left (0: never ready)
@   0xF0 0x600D when done

    .include "cart.inc"

    .ifndef SRAM_PROBE
    .equ SRAM_PROBE, 0
    .endif
    .ifndef WRITE
    .equ WRITE, 1
    .endif

    .equ RESULTS,   EWRAM
    .equ STREAM,    EWRAM + 0x100
    .equ BITS,      EWRAM + 0x300
    .equ EEPROM,    0x0D000000
    .equ DMA3SAD,   0x040000D4
    .equ READ_LEN,  2 + ADDR_BITS + 1
    .equ WRITE_LEN, 2 + ADDR_BITS + 64 + 1

    .arm
    .global main
main:
    push    {r4, lr}
    ldr     r4, =RESULTS
.if SRAM_PROBE
    mov     r0, #0x0E000000
    mov     r1, #0x5A
    strb    r1, [r0]
.endif
    mov     r0, #5
    add     r1, r4, #0x00
    bl      eeprom_read
.if WRITE
    mov     r0, #5
    ldr     r1, =0x01234567
    ldr     r2, =0x89ABCDEF
    bl      eeprom_write
    str     r0, [r4, #0x18]
.endif
    mov     r0, #5
    add     r1, r4, #0x08
    bl      eeprom_read
    mov     r0, #6
    add     r1, r4, #0x10
    bl      eeprom_read
    ldr     r0, =0x600D
    str     r0, [r4, #0xF0]
    mov     r0, #0
    pop     {r4, lr}
    bx      lr

@ r0 value, r1 bit count, r2 destination: one halfword per bit, most
@ significant first; returns r2 past the last halfword.
put_bits:
    subs    r1, r1, #1
    bxmi    lr
    mov     r3, r0, lsr r1
    and     r3, r3, #1
    strh    r3, [r2], #2
    b       put_bits

@ r0 request (2 bits), r1 address: the start of a request at STREAM;
@ returns r2 past it.
put_request:
    push    {r1, lr}
    ldr     r2, =STREAM
    mov     r1, #2
    bl      put_bits
    pop     {r0}
    mov     r1, #ADDR_BITS
    bl      put_bits
    pop     {lr}
    bx      lr

@ r2 source: 32 halfwords' bit 0 into r0, first one highest; r2 advances.
get_word:
    mov     r0, #0
    mov     r1, #32
1:  ldrh    r3, [r2], #2
    and     r3, r3, #1
    orr     r0, r3, r0, lsl #1
    subs    r1, r1, #1
    bne     1b
    bx      lr

@ r0 source, r1 destination, r2 halfword count: immediate 16-bit DMA3.
dma3_halfwords:
    ldr     r3, =DMA3SAD
    str     r0, [r3]
    str     r1, [r3, #4]
    orr     r2, r2, #0x80000000
    str     r2, [r3, #8]
    bx      lr

@ r0 address, r1 where the 64 bits go (high word first).
eeprom_read:
    push    {r4, r5, lr}
    mov     r4, r0
    mov     r5, r1
    mov     r0, #3                  @ read request
    mov     r1, r4
    bl      put_request
    mov     r0, #0                  @ stop bit
    mov     r1, #1
    bl      put_bits
    ldr     r0, =STREAM
    mov     r1, #EEPROM
    mov     r2, #READ_LEN
    bl      dma3_halfwords
    mov     r0, #EEPROM
    ldr     r1, =BITS
    mov     r2, #68
    bl      dma3_halfwords
    ldr     r2, =BITS + 8           @ past the 4 dummy bits
    bl      get_word
    str     r0, [r5]
    bl      get_word
    str     r0, [r5, #4]
    pop     {r4, r5, lr}
    bx      lr

@ r0 address, r1 high word, r2 low word. Returns in r0 the ready polls left.
eeprom_write:
    push    {r4-r6, lr}
    mov     r4, r0
    mov     r5, r1
    mov     r6, r2
    mov     r0, #2                  @ write request
    mov     r1, r4
    bl      put_request
    mov     r0, r5
    mov     r1, #32
    bl      put_bits
    mov     r0, r6
    mov     r1, #32
    bl      put_bits
    mov     r0, #0                  @ stop bit
    mov     r1, #1
    bl      put_bits
    ldr     r0, =STREAM
    mov     r1, #EEPROM
    mov     r2, #WRITE_LEN
    bl      dma3_halfwords
    mov     r1, #EEPROM
    ldr     r0, =10000
1:  ldrh    r2, [r1]
    tst     r2, #1
    bne     2f
    subs    r0, r0, #1
    bne     1b
2:  pop     {r4-r6, lr}
    bx      lr
    .pool
