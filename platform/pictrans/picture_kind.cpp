#include "platform/pictrans/picture_kind.h"

#include <cstring>

namespace {

bool StartsWith(const unsigned char* bytes, size_t size, size_t at, const char* magic, size_t length) {
    return size >= at + length && std::memcmp(bytes + at, magic, length) == 0;
}

}  // namespace

std::string PictureKindOf(const unsigned char* bytes, size_t size) {
    if (StartsWith(bytes, size, 0, "\xFF\xD8\xFF", 3)) return "JPEG";
    if (StartsWith(bytes, size, 0, "\x89PNG\r\n\x1A\n", 8)) return "PNG";
    if (StartsWith(bytes, size, 0, "GIF87a", 6) || StartsWith(bytes, size, 0, "GIF89a", 6)) return "GIF";
    if (StartsWith(bytes, size, 0, "II*\0", 4) || StartsWith(bytes, size, 0, "MM\0*", 4)) return "TIFF";
    if (StartsWith(bytes, size, 0, "8BPS", 4)) return "PSD";
    if (StartsWith(bytes, size, 0, "BM", 2)) return "BMP";
    // Icons and cursors: reserved 0, type 1 or 2, at least one image.
    if (size >= 6 && bytes[0] == 0 && bytes[1] == 0 && (bytes[2] == 1 || bytes[2] == 2) && bytes[3] == 0 &&
        (bytes[4] | bytes[5]) != 0)
        return "ICO";
    // PCX: manufacturer 10, a known version, run-length or no encoding, 1 to
    // 8 bits per plane.
    if (size >= 128 && bytes[0] == 0x0A && (bytes[1] <= 5 && bytes[1] != 1) && bytes[2] <= 1 &&
        (bytes[3] == 1 || bytes[3] == 2 || bytes[3] == 4 || bytes[3] == 8))
        return "PCX";
    // PICT files begin with a 512-byte application header; the picture's
    // version opcode follows the size and frame (10 bytes).
    if (StartsWith(bytes, size, 522, "\x00\x11\x02\xFF", 4) || StartsWith(bytes, size, 522, "\x11\x01", 2))
        return "PICT";
    return "";
}
