/* The reader inside TavikPack's base image. */
#ifndef TAVIK_READER_H
#define TAVIK_READER_H

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;

#define FONT_FIRST 0x20
#define FONT_GLYPHS 95
extern const char *const kGlyphs[FONT_GLYPHS];

#endif
