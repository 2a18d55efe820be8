// Writes the emulated frame buffer as a 240x160 8-bit RGB PNG.
#pragma once

#include <string>

#include "core/types.h"

// Colour of a frame-buffer pixel as 8-bit channels, the display's formula
// (each 5-bit channel shifted left by three; bit 15 ignored).
inline void PixelToRgb(u16 c, u8* rgb) {
    rgb[0] = static_cast<u8>((c & 0x1F) << 3);
    rgb[1] = static_cast<u8>(((c >> 5) & 0x1F) << 3);
    rgb[2] = static_cast<u8>(((c >> 10) & 0x1F) << 3);
}

// The file is replaced whole (see ReplaceFile). false, with a message in
// *error, when it cannot be written.
bool WriteFramePng(const std::string& path, const u16* frame, std::string* error);
