/* The layout of layout.ld for a program that starts in external work RAM. */
ENTRY(_start)
SECTIONS
{
    .text  0x02000000 : { *(.text) }
    .data  0x02000200 : { *(.data) }
    .iwram 0x03000000 : { *(.iwram) }
}
