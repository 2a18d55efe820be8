@ An HBlank DMA paints backdrop colour 0 line by line: DMA 0 repeats one
@ halfword per HBlank from a table of 160 colours into palette RAM. DMA 0
@ cannot read the cartridge, so the table lives in IWRAM (.data). The
@ program restarts the channel at the start of each VBlank, so every frame
@ shows row n in colour table[n - 1] (row 0 in table[159], the last colour
@ written).
    .include "cart.inc"
    .syntax unified
    .arm
    .global main
main:
    mov     r0, #REG_BASE
    mov     r1, #0
    strh    r1, [r0]                @ DISPCNT: mode 0, no layer: backdrop only
frame:
1:  ldrh    r1, [r0, #6]            @ wait for line 160
    cmp     r1, #160
    bne     1b
    mov     r1, #0
    strh    r1, [r0, #0xBA]         @ stop DMA 0
    ldr     r1, =table
    str     r1, [r0, #0xB0]
    ldr     r1, =0x05000000
    str     r1, [r0, #0xB4]
    ldr     r1, =0xA2400001         @ one halfword; enable, HBlank, repeat, fixed destination
    str     r1, [r0, #0xB8]
2:  ldrh    r1, [r0, #6]            @ wait for line 160 to end
    cmp     r1, #160
    beq     2b
    b       frame
    .pool

    .data
    .align  1
    .global table
table:
    .set    i, 0
    .rept   160
    .hword  (i * 0x0421 + 7) & 0x7FFF
    .set    i, i + 1
    .endr
