@ One word more than the 16 KB BIOS area.
    .section .vectors, "ax"
    .global _start
_start:
    b       _start
    .text
    .space  16384
