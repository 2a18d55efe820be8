/* An entry point outside the cartridge and external work RAM. */
other_entry = 0x03000000;
ENTRY(other_entry)
SECTIONS
{
    .text  0x08000000 : { *(.text) }
    .data  0x08000200 : { *(.data) }
    .iwram 0x03000000 : { *(.iwram) }
}
