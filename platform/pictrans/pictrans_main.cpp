// pictrans SOURCE /convert=DESTINATION
//
// Reads the first frame of one picture (JPEG, PNG, GIF, PCX, TIFF, ICO, PSD,
// PICT or BMP) and writes it as an uncompressed 24-bit BMP. Exit code 0 only
// when DESTINATION was written; 1 when the picture cannot be read or
// converted, or the output cannot be written, with the reason on stderr as
// one line "pictrans: ..."; 2 for wrong arguments.
//
// The file's bytes are read here and handed to ImageMagick with the coder
// named explicitly, and the BMP is written from memory, so no file name is
// ever parsed by ImageMagick (no "coder:" prefixes, no "[frame]" suffixes).
//
// Every picture that TavikPack can store converts: at most 65535 pixels a
// side and twice the pixels of the largest picture a 32 MB cartridge holds.
// The system's ImageMagick policy may set lower limits (Debian's allows
// 16000 pixels a side), and a policy only ever lowers the limits a program
// sets; so pictrans brings a policy of its own, which ImageMagick reads
// before the system's.

#include <Magick++.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pictrans/picture_kind.h"

namespace {

constexpr const char* kUsage = "usage: pictrans SOURCE /convert=DESTINATION\n";
constexpr const char* kConvertOption = "/convert=";
constexpr size_t kMaxSourceBytes = 256u << 20;

// A picture's width and height are u16 fields in the image; the largest
// picture a 32 MB cartridge holds has about 16.5 million pixels.
constexpr std::uint64_t kMaxSide = 65535;
constexpr std::uint64_t kMaxPixels = 32u << 20;
// ImageMagick keeps 8 bytes a pixel here and holds a few copies of the
// picture at once (four fit); the pixel cache never goes to disk.
constexpr std::uint64_t kMaxMemory = 4 * 8 * kMaxPixels;

int Fail(const std::string& message) {
    // One line, whatever ImageMagick's reason holds.
    std::string line = message;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "pictrans: %s\n", line.c_str());
    return 1;
}

// ImageMagick's text without our name in front and the empty file name it
// quotes (it reads from memory).
std::string MagickReason(std::string text) {
    const std::string prefix = "pictrans: ";
    if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
    for (size_t at; (at = text.find(" `'")) != std::string::npos;) text.erase(at, 3);
    return text;
}

// Makes ImageMagick read our own resource policy before the system's, from
// a private folder; returns the folder ("" with *problem set when it cannot
// be made). The policy is read once, when the limits are first set, and
// the folder can go then.
std::string UseOwnPolicy(std::string* problem) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/pictrans-XXXXXX";
    if (!mkdtemp(folder.data())) {
        *problem = "cannot make " + folder + ": " + std::strerror(errno);
        return "";
    }
    // Width and height as large as a picture's header can say, so that a
    // larger picture is measured and refused with its size, not left
    // unread.
    const std::string policy =
        "<policymap>\n"
        "  <policy domain=\"resource\" name=\"width\" value=\"2147483647\"/>\n"
        "  <policy domain=\"resource\" name=\"height\" value=\"2147483647\"/>\n"
        "  <policy domain=\"resource\" name=\"area\" value=\"" + std::to_string(kMaxPixels) + "\"/>\n"
        "  <policy domain=\"resource\" name=\"memory\" value=\"" + std::to_string(kMaxMemory) + "\"/>\n"
        "  <policy domain=\"resource\" name=\"map\" value=\"" + std::to_string(kMaxMemory) + "\"/>\n"
        "  <policy domain=\"resource\" name=\"disk\" value=\"0\"/>\n"
        "</policymap>\n";
    const std::string path = folder + "/policy.xml";
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool written = f && std::fwrite(policy.data(), 1, policy.size(), f) == policy.size();
    if (!f || std::fclose(f) != 0 || !written) {
        *problem = "cannot write " + path + ": " + std::strerror(errno);
        std::filesystem::remove_all(folder);
        return "";
    }
    const char* others = std::getenv("MAGICK_CONFIGURE_PATH");
    setenv("MAGICK_CONFIGURE_PATH", (folder + (others && *others ? std::string(":") + others : "")).c_str(), 1);
    return folder;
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

// Writes the BMP; "" when written, else why not. A file it made is
// removed again, anything else (a device named as the output) is left.
std::string WriteDestination(const std::string& path, const Magick::Blob& blob) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return "cannot write " + path + ": " + std::strerror(errno);
    const char* data = static_cast<const char*>(blob.data());
    size_t done = 0;
    int error = 0;
    while (done < blob.length() && error == 0) {
        const ssize_t n = write(fd, data + done, blob.length() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n == 0 || errno != EINTR)
            error = n == 0 ? EIO : errno;
    }
    struct stat st;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0) return "";
    if (regular) unlink(path.c_str());
    return "cannot write " + path + ": " + std::strerror(error);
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
    if (kind.empty())
        return Fail(std::string(source) + " is not a JPEG, PNG, GIF, PCX, TIFF, ICO, PSD, PICT or BMP picture");

    // A file size limit is then a write error with its reason, not a
    // signal that ends us without one.
    signal(SIGXFSZ, SIG_IGN);
    std::string policyProblem;
    const std::string policyFolder = UseOwnPolicy(&policyProblem);
    Magick::InitializeMagick(argv[0]);
    Magick::ResourceLimits::area(kMaxPixels);
    Magick::ResourceLimits::memory(kMaxMemory);
    Magick::ResourceLimits::map(kMaxMemory);
    Magick::ResourceLimits::disk(0);
    MagickCore::SetMagickResourceLimit(MagickCore::TimeResource, 120);
    if (!policyFolder.empty()) std::filesystem::remove_all(policyFolder);
    // Where our policy could not be used, the system's limits stand, and a
    // picture they refuse says so.
    const std::string limits =
        policyProblem.empty() ? "" : " (the system's ImageMagick limits apply: " + policyProblem + ")";

    try {
        Magick::Image image;
        image.quiet(true);
        image.subImage(0);
        image.subRange(1);
        image.magick(kind);
        const Magick::Blob blob(bytes.data(), bytes.size());
        image.ping(blob);
        const std::uint64_t width = image.columns(), height = image.rows();
        if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels)
            return Fail(std::string(source) + " is " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels, more than pictrans converts (" + std::to_string(kMaxSide) + " a side, " +
                        std::to_string(kMaxPixels) + " in all)");
        Magick::ResourceLimits::width(kMaxSide);
        Magick::ResourceLimits::height(kMaxSide);
        // A warning is no failure when a picture was read; when none was,
        // it is the reason.
        std::string warning;
        image.quiet(false);
        try {
            image.read(blob);
        } catch (const Magick::Warning& w) {
            warning = w.what();
        }
        image.quiet(true);
        if (image.columns() == 0 || image.rows() == 0)
            return Fail(std::string(source) + (warning.empty() ? " holds no picture" : ": " + MagickReason(warning)) +
                        limits);

        // Transparent parts show on black, the reader's background.
        image.backgroundColor(Magick::Color("black"));
        image.alphaChannel(MagickCore::RemoveAlphaChannel);
        image.type(MagickCore::TrueColorType);
        image.depth(8);
        image.compressType(MagickCore::NoCompression);
        image.magick("BMP3");
        Magick::Blob bmp;
        image.write(&bmp);
        if (const std::string why = WriteDestination(destination, bmp); !why.empty()) return Fail(why);
    } catch (const Magick::Exception& e) {
        return Fail(std::string(source) + ": " + MagickReason(e.what()) + limits);
    }
    return 0;
}
