/* The built-in BIOS: one read-only block of code and constants linked at
   address 0, the exception vectors first. The machine copies the bytes into
   the BIOS area, so the image can carry no initialised or zeroed RAM data,
   and it must fit the 16 KB area. */
OUTPUT_ARCH(arm)
ENTRY(_start)

MEMORY
{
    bios (rx) : ORIGIN = 0x00000000, LENGTH = 16K
}

SECTIONS
{
    .text :
    {
        KEEP(*(.vectors))
        *(.text .text.*)
        *(.rodata .rodata.*)
        *(.glue_7 .glue_7t .v4_bx .vfp11_veneer)
        . = ALIGN(4);
    } > bios

    .data : { *(.data .data.*) *(.iplt) *(.igot.plt) *(.rel.iplt) } > bios
    .bss (NOLOAD) : { *(.bss .bss.* COMMON) } > bios

    .ARM.attributes 0 : { KEEP(*(.ARM.attributes)) }
    .comment 0 : { *(.comment) }
    /DISCARD/ : { *(.note.GNU-stack) *(.ARM.exidx*) *(.ARM.extab*) }
}

ASSERT(SIZEOF(.data) == 0, "the built-in BIOS must not have initialised data")
ASSERT(SIZEOF(.bss) == 0, "the built-in BIOS must not have zero-initialised data")
ASSERT(SIZEOF(.text) <= 16384, "the built-in BIOS is larger than 16384 bytes")
