/* A BIOS image at address 0 for the tests that need interrupts. */
OUTPUT_ARCH(arm)
ENTRY(_start)
SECTIONS
{
    . = 0;
    .text : { *(.text .text.*) }
}
