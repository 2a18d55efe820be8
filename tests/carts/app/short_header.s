@ A cartridge image that ends inside its header, 0xB0 bytes long: the title
@ and the game code, nothing after them. Only an ELF executable makes an
@ image this short.
    .section .rom_image, "ax"
    b       .
    .fill   0x9C, 1, 0
    .ascii  "SHORT HEADER"          @ 0xA0 title
    .ascii  "SHRT"                  @ 0xAC game code
