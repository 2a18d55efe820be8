/* The reader inside TavikPack's base image. */
#ifndef TAVIK_READER_H
#define TAVIK_READER_H

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;

/* The font linked into the image (font_format.h), made at build time: Latin
   text reads without \.shell\font.fnt. */
extern const u8 kBuiltinFont[];

/* Code page 936 to Unicode, made at build time: lead bytes 0x81 to 0xFE,
   trail bytes 0x40 to 0xFE but 0x7F; 0 where a pair means nothing. */
#define GBK_LEADS 126
#define GBK_TRAILS 190
extern const u16 kGbkToUnicode[GBK_LEADS * GBK_TRAILS];

#endif
