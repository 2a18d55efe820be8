/* Data linked for external work RAM without a cartridge load address: it
   lies far below the image start and must be appended, not reached for. */
ENTRY(_start)
SECTIONS
{
    .text  0x08000000 : { *(.text) }
    .data  0x02000000 : { *(.data) }
    .iwram 0x03000000 : { *(.iwram) }
}
