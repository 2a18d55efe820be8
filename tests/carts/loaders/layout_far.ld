/* Data placed so that the image would end beyond the 32 MB cartridge. */
ENTRY(_start)
SECTIONS
{
    .text  0x08000000 : { *(.text) }
    .data  0x09FFFFF8 : { *(.data) }
    .iwram 0x03000000 : { *(.iwram) }
}
