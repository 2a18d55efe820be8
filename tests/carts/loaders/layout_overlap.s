@ The layout test's sections, and two more that reach back into data already
@ placed: .gap lies wholly inside it, .late overlaps its end by 0x10 bytes.
    .section .text, "ax"
    .global _start
_start:
    .fill   0x100, 1, 0x11
    .section .data, "aw"
    .fill   0x10, 1, 0x22
    .section .iwram, "aw"
    .fill   0x20, 1, 0x33
    .section .gap, "a"
    .fill   0x10, 1, 0x44
    .section .late, "a"
    .fill   0x20, 1, 0x55
