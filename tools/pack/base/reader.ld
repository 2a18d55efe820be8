/* The reader runs from ROM; its variables live in internal work RAM. The
   file system that TavikPack appends starts at 0x08070000, so the program
   must end before it (checked by the build). */
OUTPUT_ARCH(arm)
ENTRY(_start)

MEMORY
{
    rom   (rx)  : ORIGIN = 0x08000000, LENGTH = 0x70000
    iwram (rwx) : ORIGIN = 0x03000000, LENGTH = 31K
}

SECTIONS
{
    .text :
    {
        KEEP(*(.crt0))
        *(.text .text.*)
        *(.rodata .rodata.*)
        . = ALIGN(4);
    } > rom

    .data :
    {
        __data_start = .;
        *(.iwram_code)
        *(.data .data.*)
        . = ALIGN(4);
        __data_end = .;
    } > iwram AT > rom
    __data_lma = LOADADDR(.data);

    .bss (NOLOAD) :
    {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } > iwram

    /DISCARD/ : { *(.ARM.exidx*) }
}
