@ Initialised RAM data cannot live in a copied ROM image.
    .section .vectors, "ax"
    .global _start
_start:
    b       _start
    .data
counter:
    .word   1
