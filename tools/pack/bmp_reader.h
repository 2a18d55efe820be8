// The BMP reader of TavikPack and the TransPicture format it stores.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/types.h"

// A 32-bit little-endian BMP header field at the current position. Sets
// *ok to false (and returns 0) when the file ends first.
u32 ReadBmpLong(FILE* f, bool* ok);

// Converts an uncompressed 8- or 24-bit BMP file. Returns 0 on success,
// 1 when it is not such a BMP (no "BM", sizes out of range, an unsupported
// depth or too little pixel data), 2 when its compression field is not 0
// (RLE, colour masks, JPEG or PNG data), 3 when it cannot be opened.
// Everything is checked before anything is allocated. When it fails,
// *reason (if given) says why in words for the user: the depth a 16- or
// 32-bit picture has (whatever its compression field says), the kind of
// compression, the sizes, and so on.
//
// On success *pixels holds leadBytes zero bytes, then the rows from the top
// row down, each *width (the picture's width rounded up to a multiple of
// four) pixels long, the added pixels 0; *height is the picture's height.
// outBits 16 gives BGR555 pixels (red in bits 0-4), or with altEncoding the
// swapped encoding (blue in bits 0-4, bit 15 set, white as 0); 24 gives blue,
// green, red bytes; 8 the palette index of an 8-bit picture.
int LoadBmpFile(const char* path, std::vector<u8>* pixels, int outBits, int* width, int* height,
                int altEncoding, int leadBytes, std::string* reason = nullptr);

// The stored form of a picture: "BM", u16 16, u16 padded width, u16 height,
// then the 16-bit pixels. Returns false when the sizes do not fit the header
// or the 32-bit size of a record.
bool MakeTransPicture(const std::vector<u8>& pixels16, int width, int height, std::vector<u8>* out);
