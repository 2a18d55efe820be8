/* After .iwram is appended at 0x210 the image ends at 0x230; the sections
   that follow in the header order lie below that end. */
ENTRY(_start)
SECTIONS
{
    .text  0x08000000 : { *(.text) }
    .data  0x08000200 : { *(.data) }
    .iwram 0x03000000 : { *(.iwram) }
    .gap   0x08000100 : { *(.gap) }
    .late  0x08000220 : { *(.late) }
}
