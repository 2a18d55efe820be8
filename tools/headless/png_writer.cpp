/*
 * Encodes a frame as a PNG in memory with libpng, then puts the finished bytes in the target
 * through FileReplacement. Encoding comes first, so a failure there touches no file. Each failure
 * returns false and fills *error if the caller gave one.
 */
#include "tools/headless/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "platform/files/file_replace.h"

namespace {

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* bytes = static_cast<std::vector<u8>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

void NoFlush(png_structp) {}

}  // namespace

bool WriteFramePng(const std::string& path, const u16* frame, std::string* error) {
    constexpr u32 kWidth = 240, kHeight = 160;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        // One call covers both failures: libpng accepts a null structure or a null info here.
        png_destroy_write_struct(&png, &info);
        if (error) *error = "libpng could not start";
        return false;
    }
    std::vector<u8> bytes;
    std::vector<u8> row(kWidth * 3);
    // libpng reports an error by jumping back to here. Both vectors are made before this point
    // because a jump would skip the destructors of objects made after it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (error) *error = "libpng could not encode the picture for " + path;
        return false;
    }
    png_set_write_fn(png, &bytes, AppendToVector, NoFlush);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (u32 y = 0; y < kHeight; ++y) {
        // Three bytes a pixel: x = 2 fills row[6] to row[8].
        for (u32 x = 0; x < kWidth; ++x) PixelToRgb(frame[y * kWidth + x], &row[x * 3]);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // A failed write leaves an older picture as it was.
    FileReplacement file;
    if (const std::string why = file.Begin(path); !why.empty()) {
        if (error) *error = "cannot create " + path + ": " + why;
        return false;
    }
    if (const std::string why = file.Write(bytes); !why.empty()) {
        if (error) *error = "cannot write " + path + ": " + why;
        return false;
    }
    if (const std::string why = file.Commit(); !why.empty()) {
        if (error) *error = "cannot write " + path + ": " + why;
        return false;
    }
    return true;
}
