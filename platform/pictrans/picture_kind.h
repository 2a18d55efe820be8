// Recognises the picture formats pictrans accepts from their first bytes.
#pragma once

#include <cstddef>
#include <string>

// The ImageMagick coder name for the bytes ("JPEG", "PNG", "GIF", "PCX",
// "TIFF", "ICO", "PSD", "PICT", "BMP"), or "" when they are none of these.
// The coder is chosen here, never by ImageMagick's own guessing, so that no
// other coder ever sees the bytes.
std::string PictureKindOf(const unsigned char* bytes, size_t size);
