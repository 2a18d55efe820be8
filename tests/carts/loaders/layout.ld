/* Code at the cartridge start, data behind a gap, and a section linked for
   internal work RAM without a cartridge load address. */
ENTRY(_start)
SECTIONS
{
    .text  0x08000000 : { *(.text) }
    .data  0x08000200 : { *(.data) }
    .iwram 0x03000000 : { *(.iwram) }
}
