/*
 * Builds the inputs TavikPack is run on and the bytes and messages its runs are compared with. A
 * test lays out a program folder and a source tree on disk, runs the program, then splits the
 * image into records or compares it with records built here from the same 272-byte layout. The
 * picture makers turn pixels given top row first into the channel and row order of the file
 * format, and TransPicture gives the stored form expected for such pixels. The layout and the
 * conversions are written out here without calling the packer, so a change on one side only can
 * show as a failing test.
 */
#include "tests/pack/pack_fixture.h"

#include <gtest/gtest.h>
#include <Magick++.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace pack_test {

void WriteFile(const std::string& path, const std::vector<u8>& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    testing_support::WriteBytes(path, bytes);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    WriteFile(path, std::vector<u8>(bytes.begin(), bytes.end()));
}

std::string ReadText(const std::string& path) {
    const std::vector<u8> b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}

// A newline at the end adds no empty last element, but empty lines in between are kept: "a\n\nb\n"
// gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string MakeProgramFolder(const std::string& dir, const std::vector<u8>& base, bool withPictrans) {
    fs::create_directories(dir);
    const std::string pack = dir + "/TavikPack";
    fs::copy_file(TAVIKPACK_BIN, pack, fs::copy_options::overwrite_existing);
    WriteFile(dir + "/TavikPack.rom", base);
    if (withPictrans) fs::copy_file(PICTRANS_BIN, dir + "/pictrans", fs::copy_options::overwrite_existing);
    return pack;
}

std::string NoShellLine(const std::string& programDir) {
    const std::string shell = programDir + "/.shell/";
    // The blanks stop abruptly: a path of 50 bytes gets 2, one of 51 gets none instead of 1. The
    // count is in bytes, so it fits the listing only while programDir is plain ASCII.
    return "[DIR] : " + shell + (shell.size() < 51 ? std::string(52 - shell.size(), ' ') : "") + " - 0  <WARNING>";
}

std::string NoShellReason(const std::string& programDir) {
    return "TavikPack: " + programDir +
           "/.shell/: there is no such folder, so the image gets none of the reader's own files: no font for text "
           "beyond Latin letters (Chinese and other scripts show as boxes) and no help text (SELECT shows the reader's "
           "short built-in one)\n";
}

// ADD_FAILURE marks the test as failed but lets it run on, and err is returned whole so that the
// caller's own comparison shows it too.
std::string AfterNoShellReason(const std::string& err, const std::string& programDir) {
    const std::string reason = NoShellReason(programDir);
    if (err.compare(0, reason.size(), reason) == 0) return err.substr(reason.size());
    ADD_FAILURE() << "stderr does not begin with the missing .shell folder's reason:\n" << err;
    return err;
}

// Walks the records until one with an empty name, the end record. If the image runs out first, or
// a record's data would reach past its end, *endOffset becomes 0, which no real end record can
// have, and the records read so far are returned.
std::vector<Record> ParseRecords(const std::vector<u8>& image, size_t* endOffset) {
    std::vector<Record> records;
    size_t p = 0x70000;
    while (p + 272 <= image.size()) {
        Record r;
        r.offset = p;
        // strnlen keeps the read inside the 260-byte name field when no zero ends it.
        r.name = std::string(reinterpret_cast<const char*>(&image[p]), strnlen(reinterpret_cast<const char*>(&image[p]), 260));
        r.isDir = LoadLe32(&image[p + 260]);
        r.size = LoadLe32(&image[p + 264]);
        r.oddPad = LoadLe32(&image[p + 268]);
        if (r.name.empty()) {
            *endOffset = p;
            return records;
        }
        if (p + 272 + r.size > image.size()) break;
        r.data.assign(image.begin() + static_cast<long>(p + 272), image.begin() + static_cast<long>(p + 272 + r.size));
        // An odd size is followed by one pad byte that the size does not count: 3 bytes of data
        // put the next record 272 + 3 + 1 = 276 bytes on. The step relies on the size alone;
        // oddPad is only handed to the caller.
        p += 272 + r.size + (r.size & 1);
        records.push_back(std::move(r));
    }
    *endOffset = 0;
    return records;
}

std::vector<u8> RecordBytes(const std::string& name, u32 isDir, const std::vector<u8>& data) {
    std::vector<u8> r(name.begin(), name.end());
    // The zeros fill the rest of the name field and the three numbers. The name must stay below
    // 260 bytes, or the numbers stored next overwrite its end.
    r.resize(272, 0);
    const u32 size = static_cast<u32>(data.size());
    StoreLe32(&r[260], isDir);
    StoreLe32(&r[264], size);
    StoreLe32(&r[268], size & 1);
    r.insert(r.end(), data.begin(), data.end());
    if (size & 1) r.push_back(0x21);
    return r;
}

std::vector<u8> Bytes(const std::string& text) { return std::vector<u8>(text.begin(), text.end()); }

namespace {

// Makes the 14-byte file header and the 40-byte info header. The compression field stays 0,
// meaning plain uncompressed pixels, and a positive height means that the bottom row comes first,
// which is why the callers write their rows from the last to the first.
std::vector<u8> BmpHeader(int width, int height, int bits, u32 paletteBytes, u32 dataBytes) {
    std::vector<u8> h(54, 0);
    h[0] = 'B';
    h[1] = 'M';
    StoreLe32(&h[2], 54 + paletteBytes + dataBytes);
    StoreLe32(&h[10], 54 + paletteBytes);
    StoreLe32(&h[14], 40);
    StoreLe32(&h[18], static_cast<u32>(width));
    StoreLe32(&h[22], static_cast<u32>(height));
    StoreLe16(&h[26], 1);
    StoreLe16(&h[28], static_cast<u16>(bits));
    StoreLe32(&h[34], dataBytes);
    return h;
}

}  // namespace

std::vector<u8> Bmp24(int width, int height, const std::vector<u32>& pixels) {
    // BMP rows are padded to a multiple of 4 bytes: a width of 1 gives (3 + 3) & ~3 = 4, a width
    // of 2 gives 8.
    const int stride = (width * 3 + 3) & ~3;
    std::vector<u8> f = BmpHeader(width, height, 24, 0, static_cast<u32>(stride * height));
    for (int y = height - 1; y >= 0; --y) {
        std::vector<u8> row(static_cast<size_t>(stride), 0);
        for (int x = 0; x < width; ++x) {
            const u32 c = pixels[static_cast<size_t>(y * width + x)];
            row[x * 3] = static_cast<u8>(c);
            row[x * 3 + 1] = static_cast<u8>(c >> 8);
            row[x * 3 + 2] = static_cast<u8>(c >> 16);
        }
        f.insert(f.end(), row.begin(), row.end());
    }
    return f;
}

std::vector<u8> Bmp8(int width, int height, const std::vector<u8>& indexes, const std::vector<u32>& palette) {
    const int stride = (width + 3) & ~3;
    std::vector<u8> f = BmpHeader(width, height, 8, 1024, static_cast<u32>(stride * height));
    for (int i = 0; i < 256; ++i) {
        // Missing colours become black, so that there are 256 entries of 4 bytes whatever the
        // palette's length, matching the 1024 bytes given to the header.
        const u32 c = i < static_cast<int>(palette.size()) ? palette[static_cast<size_t>(i)] : 0;
        f.push_back(static_cast<u8>(c));
        f.push_back(static_cast<u8>(c >> 8));
        f.push_back(static_cast<u8>(c >> 16));
        f.push_back(0);
    }
    for (int y = height - 1; y >= 0; --y) {
        std::vector<u8> row(static_cast<size_t>(stride), 0);
        for (int x = 0; x < width; ++x) row[x] = indexes[static_cast<size_t>(y * width + x)];
        f.insert(f.end(), row.begin(), row.end());
    }
    return f;
}

void WritePng(const std::string& path, int width, int height, const std::vector<u32>& pixels) {
    std::vector<png_byte> rgb;
    for (u32 c : pixels) {
        rgb.push_back(static_cast<png_byte>(c >> 16));
        rgb.push_back(static_cast<png_byte>(c >> 8));
        rgb.push_back(static_cast<png_byte>(c));
    }
    fs::create_directories(fs::path(path).parent_path());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that the rows follow each other without padding. The call
    // returns 0 on failure.
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr))
        throw std::runtime_error("cannot write " + path);
}

Magick::Image MagickPicture(int width, int height, const std::vector<u32>& pixels) {
    // The static makes ImageMagick's initialisation run once, on the first call and before any
    // Image exists; the comma expression only gives it a value to store.
    static const bool initialised = (Magick::InitializeMagick(nullptr), true);
    (void)initialised;
    std::vector<u8> rgb;
    for (u32 c : pixels) {
        rgb.push_back(static_cast<u8>(c >> 16));
        rgb.push_back(static_cast<u8>(c >> 8));
        rgb.push_back(static_cast<u8>(c));
    }
    Magick::Image image(static_cast<size_t>(width), static_cast<size_t>(height), "RGB", Magick::CharPixel, rgb.data());
    image.depth(8);
    return image;
}

void WritePicture(const std::string& path, const std::string& format, int width, int height,
                  const std::vector<u32>& pixels) {
    Magick::Image image = MagickPicture(width, height, pixels);
    // The format alone picks the encoder: writing to a blob first keeps the extension in path out
    // of it, so a test can give a file a name that does not match its content.
    image.magick(format);
    Magick::Blob blob;
    image.write(&blob);
    WriteFile(path, std::string(static_cast<const char*>(blob.data()), blob.length()));
}

// Keeps the top 5 bits of each channel, with red lowest: 0xFF8040 gives 31 | 16 << 5 | 8 << 10 =
// 0x221F.
u16 Pixel16(u32 rgb) {
    const u32 r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return static_cast<u16>((r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10));
}

std::vector<u8> TransPicture(int width, int height, const std::vector<u32>& pixels) {
    // The width in the header is the padded one, and the added pixels are 0. A 5 by 2 picture is
    // stored as 8 by 2: 8 header bytes and 16 pixels of 2 bytes, 40 bytes in all. Unlike in the
    // BMP files, the top row comes first.
    const int padded = (width + 3) & ~3;
    std::vector<u8> t = {'B', 'M', 16, 0, static_cast<u8>(padded), static_cast<u8>(padded >> 8),
                         static_cast<u8>(height), static_cast<u8>(height >> 8)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < padded; ++x) {
            const u16 p = x < width ? Pixel16(pixels[static_cast<size_t>(y * width + x)]) : 0;
            t.push_back(static_cast<u8>(p));
            t.push_back(static_cast<u8>(p >> 8));
        }
    return t;
}

}  // namespace pack_test
