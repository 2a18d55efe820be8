/* A prebuilt raw cartridge image linked as an ELF executable: the whole image
   as one section at the cartridge start. */
cart_start = 0x08000000;
ENTRY(cart_start)
SECTIONS
{
    .text 0x08000000 : { *(.rom_image) }
}
