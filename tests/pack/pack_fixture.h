// Test support for TavikPack: source trees written in code, images read
// back, and picture fixtures made in code; temporary folders and running the
// programs come from tests/support.
#pragma once

#include <string>
#include <vector>

#include "core/types.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace Magick {
class Image;
}

namespace pack_test {

using testing_support::ListFolder;
using testing_support::ReadBytes;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;

// Creates the parent folders as needed.
void WriteFile(const std::string& path, const std::string& bytes);
void WriteFile(const std::string& path, const std::vector<u8>& bytes);
std::string ReadText(const std::string& path);
std::vector<std::string> Lines(const std::string& text);

// A program folder as the kit lays it out: a copy of TavikPack and its base
// image, and a copy of pictrans when asked. Returns the TavikPack path.
std::string MakeProgramFolder(const std::string& dir, const std::vector<u8>& base, bool withPictrans);

// What TavikPack says of a program folder without ".shell": the warning's
// listing line, and the reason on stderr.
std::string NoShellLine(const std::string& programDir);
std::string NoShellReason(const std::string& programDir);
// What stderr holds after that reason, which must begin it.
std::string AfterNoShellReason(const std::string& err, const std::string& programDir);

struct Record {
    size_t offset = 0;
    std::string name;
    u32 isDir = 0, size = 0, oddPad = 0;
    std::vector<u8> data;
};
// The records from 0x70000 to the end record; *endOffset is where it starts.
std::vector<Record> ParseRecords(const std::vector<u8>& image, size_t* endOffset);
// A record as it must stand in the image: 272 bytes, the data, the pad byte.
std::vector<u8> RecordBytes(const std::string& name, u32 isDir, const std::vector<u8>& data);
std::vector<u8> Bytes(const std::string& text);

// BMP files; pixels are 0xRRGGBB, top row first.
std::vector<u8> Bmp24(int width, int height, const std::vector<u32>& pixels);
std::vector<u8> Bmp8(int width, int height, const std::vector<u8>& indexes, const std::vector<u32>& palette);
void WritePng(const std::string& path, int width, int height, const std::vector<u32>& pixels);
// 0xRRGGBB pixels as an ImageMagick picture of 8 bits a channel.
Magick::Image MagickPicture(int width, int height, const std::vector<u32>& pixels);
// A picture in an ImageMagick format ("GIF", "JPEG", "TIFF", "PCX", ...).
void WritePicture(const std::string& path, const std::string& format, int width, int height,
                  const std::vector<u32>& pixels);

// BGR555 as TavikPack stores it.
u16 Pixel16(u32 rgb);
// The stored TransPicture for pixels (0xRRGGBB, top row first).
std::vector<u8> TransPicture(int width, int height, const std::vector<u32>& pixels);

}  // namespace pack_test
