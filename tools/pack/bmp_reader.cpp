/*
 * Turns an uncompressed 8- or 24-bit BMP file into top-down pixel rows, and wraps 16-bit rows in
 * the small header under which a picture is stored. LoadBmpFile reads the header fields in file
 * order, refuses what it cannot handle with a code and a reason, measures the pixel data against
 * the file's length, and only then allocates and converts row by row. MakeTransPicture accepts
 * that result when it was made with outBits 16 and no lead bytes. The header reads share one ok
 * flag that is tested once after the last of them.
 */
#include "tools/pack/bmp_reader.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// Owns the open stream, so every return after its construction closes the file, as does an
// allocation that throws. It must be given a non-null stream, and copying is barred because two
// owners would close it twice.
class FileCloser {
public:
    explicit FileCloser(FILE* f) : f_(f) {}
    ~FileCloser() { std::fclose(f_); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    FILE* f_;
};

// Clears *ok on a short read but never sets it, so a caller can chain several reads and test the
// flag once at the end.
u16 ReadLe16(FILE* f, bool* ok) {
    u8 b[2];
    if (std::fread(b, 1, 2, f) != 2) {
        *ok = false;
        return 0;
    }
    return LoadLe16(b);
}

// Each channel keeps its top five bits. Pure red (255, 0, 0) gives 0x001F normally and 0xFC00 in
// the alternative encoding. There black becomes 0x8000, which leaves 0 free for white; any colour
// with all channels at 248 or more counts as white.
u16 Pixel16(u8 blue, u8 green, u8 red, int altEncoding) {
    if (!altEncoding) return static_cast<u16>((red >> 3) | ((green >> 3) << 5) | ((blue >> 3) << 10));
    const u16 v = static_cast<u16>((blue >> 3) | ((green >> 3) << 5) | ((red >> 3) << 10));
    return v == 0x7FFF ? 0 : static_cast<u16>(v | 0x8000);
}

std::string BmpDepthProblem(int bits) {
    switch (bits) {
        case 1:
        case 4:
        case 16:
        case 32:
            return std::to_string(bits) + "-bit BMP pictures are not supported (only 8- and 24-bit ones are)";
        default:
            return "the BMP header gives " + std::to_string(bits) + " bits per pixel, which no BMP picture has";
    }
}

std::string BmpCompressionProblem(int compression, int bits) {
    switch (compression) {
        case 1:
        case 2:
            return "RLE-compressed BMP pictures are not supported (only uncompressed ones are)";
        case 3:
        case 6:
            // Colour masks: the layout of 16- and 32-bit pictures, which is
            // what the reader lacks.
            if (bits != 8 && bits != 24) return BmpDepthProblem(bits);
            return "BMP pictures with colour masks are not supported";
        case 4:
            return "BMP pictures holding a JPEG picture are not supported";
        case 5:
            return "BMP pictures holding a PNG picture are not supported";
        default:
            return "BMP pictures compressed with method " + std::to_string(compression) + " are not supported";
    }
}

}  // namespace

// The halves are read in separate statements because the low one comes first in the file, and
// operands of a single expression have no fixed order. Bytes 36 04 00 00 give 0x0436, or 1078.
u32 ReadBmpLong(FILE* f, bool* ok) {
    const u32 low = ReadLe16(f, ok);
    const u32 high = ReadLe16(f, ok);
    return *ok ? low | (high << 16) : 0;
}

int LoadBmpFile(const char* path, std::vector<u8>* pixels, int outBits, int* width, int* height,
                int altEncoding, int leadBytes, std::string* reason) {
    std::string ignored;
    std::string& why = reason ? *reason : ignored;
    why.clear();
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        why = std::string("cannot open the picture: ") + std::strerror(errno);
        return 3;
    }
    FileCloser closer(f);

    u8 magic[2];
    if (std::fread(magic, 1, 2, f) != 2 || magic[0] != 'B' || magic[1] != 'M') {
        why = "not a BMP picture (it does not begin with \"BM\")";
        return 1;
    }
    // The pixel data offset stands at byte 10. The reads that follow rely on the stream position
    // alone, so their order must match the file's, including the planes field that is read and
    // dropped.
    bool ok = std::fseek(f, 10, SEEK_SET) == 0;
    const u32 dataOffset = ReadBmpLong(f, &ok);
    const u32 infoSize = ReadBmpLong(f, &ok);
    const s32 w = static_cast<s32>(ReadBmpLong(f, &ok));
    const s32 h = static_cast<s32>(ReadBmpLong(f, &ok));
    ReadLe16(f, &ok);  // planes
    const u16 bits = ReadLe16(f, &ok);
    const u16 compression = ReadLe16(f, &ok);
    if (!ok) {
        why = "the BMP header is cut short";
        return 1;
    }
    // The 12-byte header of OS/2 pictures holds 16-bit sizes where the
    // fields above are read: none of them means what it says.
    if (infoSize < 40) {
        why = infoSize == 12 ? "OS/2 BMP pictures (a 12-byte header) are not supported"
                             : "the BMP header size " + std::to_string(infoSize) + " is not that of a BMP picture";
        return 1;
    }
    // Tested before the depth, so a compressed picture returns 2 even when its depth would be
    // refused as well.
    if (compression != 0) {
        why = BmpCompressionProblem(compression, bits);
        return 2;
    }

    // A negative height (rows stored top down), other depths and absurd sizes
    // are refused before any size is computed from them.
    if (bits != 8 && bits != 24) {
        why = BmpDepthProblem(bits);
        return 1;
    }
    if (h < 0) {
        why = "BMP pictures stored top row first (a negative height) are not supported";
        return 1;
    }
    if (w < 1 || w > 65535 || h < 1 || h > 65535) {
        why = "the picture is " + std::to_string(w) + " by " + std::to_string(h) +
              " pixels; at most 65535 by 65535 are supported, and at least 1 by 1";
        return 1;
    }
    // Palette indices exist only in an 8-bit source. A negative leadBytes would become a huge size
    // once cast to size_t.
    if ((outBits != 8 && outBits != 16 && outBits != 24) || (outBits == 8 && bits != 8) || leadBytes < 0) {
        why = "the picture cannot be read in that form";
        return 1;
    }

    if (std::fseek(f, 0, SEEK_END) != 0) {
        why = "the picture cannot be read";
        return 1;
    }
    const off_t end = ftello(f);
    if (end < 0) {
        why = "the picture cannot be read";
        return 1;
    }
    const u64 fileSize = static_cast<u64>(end);
    // File rows are padded to a multiple of four bytes: 5 pixels at 24 bits take 15 bytes, stored
    // as 16. The arithmetic is 64-bit because the largest accepted picture needs about 12.9
    // billion bytes.
    const u64 rowBytes = (static_cast<u64>(bits / 8) * static_cast<u64>(w) + 3) & ~u64{3};
    const u64 needed = rowBytes * static_cast<u64>(h);
    // An offset at or past the end counts as no data; the plain subtraction would wrap around.
    const u64 available = fileSize > dataOffset ? fileSize - dataOffset : 0;
    if (available < needed) {
        std::printf("\nERROR: READLEN NOT EQUARE WANTED!  %d\n", static_cast<int>(std::min<u64>(available, INT_MAX)));
        why = "the pixel data is cut short (" + std::to_string(available) + " of " + std::to_string(needed) +
              " bytes)";
        return 1;
    }

    // Palettes shorter than 256 entries leave the rest black.
    u8 palette[1024] = {};
    if (bits == 8) {
        // The palette follows the 14-byte file header and the info header, so at byte 54 when
        // infoSize is 40.
        if (fseeko(f, 14 + static_cast<off_t>(infoSize), SEEK_SET) == 0) {
            const size_t got = std::fread(palette, 1, sizeof palette, f);
            std::memset(palette + got, 0, sizeof palette - got);
        }
    }

    if (fseeko(f, static_cast<off_t>(dataOffset), SEEK_SET) != 0) {
        why = "the picture cannot be read";
        return 1;
    }
    const u64 paddedWidth = (static_cast<u64>(w) + 3) & ~u64{3};
    const u64 outPixelBytes = static_cast<u64>(outBits / 8);
    const u64 outRowBytes = outPixelBytes * paddedWidth;
    // The zero fill supplies the lead bytes and the padding pixels, which the loop below never
    // writes.
    std::vector<u8> out(static_cast<size_t>(leadBytes) + outRowBytes * static_cast<u64>(h), 0);
    std::vector<u8> row(rowBytes);

    // File rows run bottom up; the output runs top down.
    for (s32 y = 0; y < h; ++y) {
        const size_t got = std::fread(row.data(), 1, row.size(), f);
        if (got != row.size()) {
            const u64 total = rowBytes * static_cast<u64>(y) + got;
            std::printf("\nERROR: READLEN NOT EQUARE WANTED!  %d\n", static_cast<int>(std::min<u64>(total, INT_MAX)));
            why = "the pixel data is cut short (" + std::to_string(total) + " of " + std::to_string(needed) +
                  " bytes)";
            return 1;
        }
        // With h = 3, the first file row lands in output row 2 and the last in row 0.
        u8* dst = out.data() + leadBytes + outRowBytes * static_cast<u64>(h - 1 - y);
        for (s32 x = 0; x < w; ++x) {
            u8 blue, green, red, index = 0;
            if (bits == 8) {
                // A byte index reaches at most palette offset 1022, inside the 1024 bytes.
                index = row[x];
                blue = palette[index * 4];
                green = palette[index * 4 + 1];
                red = palette[index * 4 + 2];
            } else {
                blue = row[x * 3];
                green = row[x * 3 + 1];
                red = row[x * 3 + 2];
            }
            switch (outBits) {
            case 8:
                dst[x] = index;
                break;
            case 16:
                StoreLe16(dst + x * 2, Pixel16(blue, green, red, altEncoding));
                break;
            default:
                dst[x * 3] = blue;
                dst[x * 3 + 1] = green;
                dst[x * 3 + 2] = red;
                break;
            }
        }
    }

    *pixels = std::move(out);
    *width = static_cast<int>(paddedWidth);
    *height = h;
    // The outputs are set only on this path; a failed call leaves the caller's values untouched.
    return 0;
}

bool MakeTransPicture(const std::vector<u8>& pixels16, int width, int height, std::vector<u8>* out) {
    // The width is the padded one, so a picture 65533 pixels wide, which loads as 65536, is
    // refused here because it does not fit the u16 field.
    if (width < 1 || width > 65535 || height < 1 || height > 65535) return false;
    const u64 pixelBytes = 2 * static_cast<u64>(width) * static_cast<u64>(height);
    if (pixels16.size() != pixelBytes || 8 + pixelBytes > 0xFFFFFFFFull) return false;
    out->assign(8, 0);
    (*out)[0] = 'B';
    (*out)[1] = 'M';
    StoreLe16(out->data() + 2, 16);
    StoreLe16(out->data() + 4, static_cast<u16>(width));
    StoreLe16(out->data() + 6, static_cast<u16>(height));
    out->insert(out->end(), pixels16.begin(), pixels16.end());
    return true;
}
