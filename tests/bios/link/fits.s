@ Code and constants only, 16 KB exactly: links.
    .section .vectors, "ax"
    .global _start
_start:
    b       _start
    .section .rodata
    .space  16380
