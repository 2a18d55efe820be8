/* The reader's font files: the built-in font linked into the base image and
   \.shell\font.fnt, made at build time from Debian's bitmap fonts. Shared by
   the reader (C), the tool that makes them and the tests.

   All numbers little-endian; offsets count from the file's first byte and
   are even, since the reader reads ROM by halfwords.

     0  "TVKF"
     4  u16 version (1)
     6  u8 cell width in pixels (6), u8 cell height in pixels (13)
     8  u32 code points in the width map: it covers U+0000 up to this
    12  u32 offset of the width map: 2 bits per code point, the lowest
        bits first: FONT_NONE, FONT_NARROW, FONT_WIDE or FONT_ZERO
    16  u32 number of ranges
    20  u32 offset of the ranges: 8 bytes each, ascending and apart:
        u16 first code point, u16 last, u32 offset of the first's glyph
        with the range's width in its top two bits
    24  u32 size of the file

   A glyph is one row after the other, top first, bit 0 the leftmost pixel:
   a byte a row for FONT_NARROW and FONT_ZERO (one cell), a u16 a row for
   FONT_WIDE (two cells). A FONT_ZERO glyph takes no cell: it is drawn over
   the cell before it (accents that combine). */
#ifndef TAVIK_FONT_FORMAT_H
#define TAVIK_FONT_FORMAT_H

#define FONT_MAGIC "TVKF"
#define FONT_VERSION 1
#define FONT_CELL_W 6
#define FONT_CELL_H 13
#define FONT_HEADER_SIZE 28
#define FONT_RANGE_SIZE 8

#define FONT_NONE 0
#define FONT_NARROW 1
#define FONT_WIDE 2
#define FONT_ZERO 3

/* Bytes of one glyph of a width. */
#define FONT_GLYPH_BYTES(width) ((width) == FONT_WIDE ? 2 * FONT_CELL_H : FONT_CELL_H)

/* The name the reader looks for in the image. */
#define FONT_FILE_NAME "\\.shell\\font.fnt"

#endif
