@ Sections of known sizes and fill bytes for the ELF layout tests: 0x100
@ bytes of code, 0x10 of data and 0x20 linked for internal work RAM. The
@ linker scripts beside this file place them.
    .section .text, "ax"
    .global _start
_start:
    .fill   0x100, 1, 0x11
    .section .data, "aw"
    .fill   0x10, 1, 0x22
    .section .iwram, "aw"
    .fill   0x20, 1, 0x33
