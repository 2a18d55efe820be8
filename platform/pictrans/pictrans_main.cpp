// pictrans SOURCE /convert=DESTINATION
//
// Reads the first frame of one picture (JPEG, PNG, GIF, PCX, TIFF, ICO, PSD,
// PICT or BMP) and writes it as an uncompressed 24-bit BMP. Exit code 0 only
// when DESTINATION was written; 1 when the picture cannot be read or
// converted, or the output cannot be written; 2 for wrong arguments.
//
// The file's bytes are read here and handed to ImageMagick with the coder
// named explicitly, and the BMP is written from memory, so no file name is
// ever parsed by ImageMagick (no "coder:" prefixes, no "[frame]" suffixes).

#include <Magick++.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pictrans/picture_kind.h"

namespace {

constexpr const char* kUsage = "usage: pictrans SOURCE /convert=DESTINATION\n";
constexpr const char* kConvertOption = "/convert=";
constexpr size_t kMaxSourceBytes = 256u << 20;

int Fail(const std::string& message) {
    std::fprintf(stderr, "\npictrans: %s\n", message.c_str());
    return 1;
}

bool ReadSource(const char* path, std::vector<unsigned char>* bytes, std::string* problem) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        *problem = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return false;
    }
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (bytes->size() + n > kMaxSourceBytes) {
            std::fclose(f);
            *problem = std::string(path) + " is larger than 256 MB";
            return false;
        }
        bytes->insert(bytes->end(), chunk, chunk + n);
    }
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) *problem = std::string("cannot read ") + path;
    return ok;
}

bool WriteDestination(const std::string& path, const Magick::Blob& blob) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(blob.data(), 1, blob.length(), f) == blob.length();
    if (std::fclose(f) != 0 || !written) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strncmp(argv[2], kConvertOption, std::strlen(kConvertOption)) != 0 ||
        argv[2][std::strlen(kConvertOption)] == 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const char* source = argv[1];
    const std::string destination = argv[2] + std::strlen(kConvertOption);

    std::vector<unsigned char> bytes;
    std::string problem;
    if (!ReadSource(source, &bytes, &problem)) return Fail(problem);
    const std::string kind = PictureKindOf(bytes.data(), bytes.size());
    if (kind.empty()) return Fail(std::string(source) + " is not a JPEG, PNG, GIF, PCX, TIFF, ICO, PSD, PICT or BMP picture");

    Magick::InitializeMagick(argv[0]);
    // The builder's pictures are at most 65535 pixels wide and high.
    Magick::ResourceLimits::width(65535);
    Magick::ResourceLimits::height(65535);
    Magick::ResourceLimits::area(256u << 20);
    Magick::ResourceLimits::memory(1024u << 20);
    Magick::ResourceLimits::disk(0);
    MagickCore::SetMagickResourceLimit(MagickCore::TimeResource, 120);

    try {
        Magick::Image image;
        image.quiet(true);
        image.subImage(0);
        image.subRange(1);
        image.magick(kind);
        image.read(Magick::Blob(bytes.data(), bytes.size()));
        if (image.columns() == 0 || image.rows() == 0) return Fail(std::string(source) + " holds no picture");

        // Transparent parts show on black, the reader's background.
        image.backgroundColor(Magick::Color("black"));
        image.alphaChannel(MagickCore::RemoveAlphaChannel);
        image.type(MagickCore::TrueColorType);
        image.depth(8);
        image.compressType(MagickCore::NoCompression);
        image.magick("BMP3");
        Magick::Blob bmp;
        image.write(&bmp);
        if (!WriteDestination(destination, bmp))
            return Fail("cannot write " + destination + ": " + std::strerror(errno));
    } catch (const Magick::Exception& e) {
        return Fail(std::string(source) + ": " + e.what());
    }
    return 0;
}
