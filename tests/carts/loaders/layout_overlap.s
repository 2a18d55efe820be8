@ Linked with layout.s: two more sections that reach back into data already
@ placed: .gap lies wholly inside it, .late overlaps its end by 0x10 bytes.
    .section .gap, "a"
    .fill   0x10, 1, 0x44
    .section .late, "a"
    .fill   0x20, 1, 0x55
