@ An assembly unit for the line-table tests: the label and its instruction
@ share one line, so the line's row has the label's address.
    .arm
    .section .text.marker, "ax"
    .global line_marker
line_marker: mov r0, #1
    mov     r1, #2
    bx      lr
