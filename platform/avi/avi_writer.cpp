/*
 * Streams uncompressed frames into a file whose header has a fixed layout, so that values unknown
 * at the start can be filled in later. Opening writes that header with zeros in those places; each
 * accepted frame appends one chunk to the file and one entry to an index in memory. Closing writes
 * the index after the last whole frame, then goes back to the reserved offsets. The end offset
 * moves only once a frame is completely written, and the index and the sizes are worked out from
 * it.
 */
#include "platform/avi/avi_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace avi {

namespace {

// Fixed offsets of the header part (all lists hold exactly one stream).
constexpr std::uint32_t kAvihSize = 56, kStrhSize = 56, kStrfSize = 40;
// 4 bytes of list type, then each chunk with 8 bytes of fourcc and size: 4 + 64 + 48 = 116. These
// sums must match what Open pushes, because Close patches the header by offset.
constexpr std::uint32_t kStrlSize = 4 + (8 + kStrhSize) + (8 + kStrfSize);
constexpr std::uint32_t kHdrlSize = 4 + (8 + kAvihSize) + (8 + kStrlSize);
constexpr std::uint64_t kAvihData = 12 + 8 + 4 + 8;             // 32
constexpr std::uint64_t kStrhData = kAvihData + kAvihSize + 12 + 8;  // after LIST strl and "strh" size
// 12 + 8 + 192 = 212, which puts the movi fourcc at 220 and the first frame's chunk at 224.
constexpr std::uint64_t kMoviList = 12 + 8 + kHdrlSize;          // "LIST" of movi
constexpr std::uint64_t kMoviFourcc = kMoviList + 8;

constexpr std::uint32_t kHasIndex = 0x10;  // avih flag
constexpr std::uint32_t kKeyFrame = 0x10;  // idx1 flag

// Low byte first, as RIFF stores its numbers: 0x1234 becomes 34 12.
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutFourcc(std::vector<std::uint8_t>& out, const char* fourcc) { out.insert(out.end(), fourcc, fourcc + 4); }

// Must run before another library call can change errno; a failure that set none reads as an I/O
// error.
std::string ErrnoText() { return std::strerror(errno != 0 ? errno : EIO); }

}  // namespace

Writer::~Writer() {
    if (file_ != nullptr) Close(nullptr);
}

bool Writer::Fail(const std::string& what, std::string* why) {
    if (why != nullptr) *why = what;
    return false;
}

bool Writer::Open(const std::string& path, const VideoFormat& format, std::string* why) {
    // Refused before any member changes, so the video in progress can go on.
    if (file_ != nullptr) return Fail("a video is already being written", why);
    path_ = path;
    format_ = format;
    index_.clear();
    largest_ = 0;
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) return Fail(path + ": " + ErrnoText(), why);

    // The counts and sizes are written as zero now and completed by Close.
    const std::uint32_t frameBytes = format.width * format.height * format.bitsPerPixel / 8;
    std::vector<std::uint8_t> h;
    PutFourcc(h, "RIFF");
    Put32(h, 0);
    PutFourcc(h, "AVI ");
    PutFourcc(h, "LIST");
    Put32(h, kHdrlSize);
    PutFourcc(h, "hdrl");
    PutFourcc(h, "avih");
    Put32(h, kAvihSize);
    // Microseconds per frame: rate 60 and scale 1 give 16666. The ull keeps the product in 64
    // bits.
    Put32(h, format.rate == 0 ? 0 : static_cast<std::uint32_t>(1000000ull * format.scale / format.rate));
    Put32(h, format.scale == 0 ? 0 : frameBytes * format.rate / format.scale);  // bytes per second
    Put32(h, 0);                                                              // padding granularity
    Put32(h, kHasIndex);
    Put32(h, 0);  // total frames
    Put32(h, 0);  // initial frames
    Put32(h, 1);  // streams
    Put32(h, 0);  // suggested buffer size
    Put32(h, format.width);
    Put32(h, format.height);
    for (int i = 0; i < 4; ++i) Put32(h, 0);
    PutFourcc(h, "LIST");
    Put32(h, kStrlSize);
    PutFourcc(h, "strl");
    PutFourcc(h, "strh");
    Put32(h, kStrhSize);
    PutFourcc(h, "vids");
    Put32(h, 0);  // no preferred handler
    Put32(h, 0);  // flags
    Put16(h, 0);  // priority
    Put16(h, 0);  // language
    Put32(h, 0);  // initial frames
    Put32(h, format.scale);
    Put32(h, format.rate);
    Put32(h, 0);           // start
    Put32(h, 0);           // length
    Put32(h, 0);           // suggested buffer size
    Put32(h, 0xFFFFFFFF);  // default quality
    Put32(h, 0);           // sample size
    for (std::int16_t v : format.frame) Put16(h, static_cast<std::uint16_t>(v));
    PutFourcc(h, "strf");
    Put32(h, kStrfSize);
    Put32(h, 40);
    Put32(h, format.width);
    Put32(h, format.height);
    Put16(h, 1);
    Put16(h, format.bitsPerPixel);
    for (int i = 0; i < 6; ++i) Put32(h, 0);  // uncompressed; image size, resolutions, colours
    PutFourcc(h, "LIST");
    Put32(h, 0);
    PutFourcc(h, "movi");
    moviStart_ = kMoviFourcc;
    end_ = h.size();
    // The flush brings out a write error now, while the file holds no frames and can simply be
    // removed.
    if (std::fwrite(h.data(), 1, h.size(), file_) != h.size() || std::fflush(file_) != 0) {
        const std::string reason = path + ": " + ErrnoText();
        std::fclose(file_);
        file_ = nullptr;
        std::remove(path.c_str());
        return Fail(reason, why);
    }
    return true;
}

bool Writer::WriteFrame(std::span<const std::uint8_t> frame, std::string* why) {
    if (file_ == nullptr) return Fail("no video is being written", why);
    // Chunks start on even offsets, so an odd frame takes one pad byte that neither its size field
    // nor the index counts. A first frame of 3 bytes ends at 224 + 8 + 4 = 236, and the file
    // closed after it takes 236 + 8 + 16 = 260 bytes.
    const std::uint64_t padded = frame.size() + (frame.size() & 1);
    const std::uint64_t after = end_ + 8 + padded;
    // The whole file once closed: the frames, the index with this frame.
    if (after + 8 + 16 * (index_.size() + 1) > limit_)
        return Fail("the video has reached the largest size an AVI file can have (" + std::to_string(limit_) +
                        " bytes)",
                    why);
    std::vector<std::uint8_t> head;
    PutFourcc(head, "00db");
    Put32(head, static_cast<std::uint32_t>(frame.size()));
    const std::uint8_t pad = 0;
    // A short write may leave errno alone; zero makes ErrnoText fall back on EIO instead of
    // repeating an older error.
    errno = 0;
    bool ok = std::fwrite(head.data(), 1, head.size(), file_) == head.size() &&
              std::fwrite(frame.data(), 1, frame.size(), file_) == frame.size() &&
              (frame.size() % 2 == 0 || std::fwrite(&pad, 1, 1, file_) == 1) && std::fflush(file_) == 0;
    if (!ok) {
        const std::string reason = path_ + ": " + ErrnoText();
        // Back to the end of the last whole frame.
        std::clearerr(file_);
        // Cutting the file at end_ drops the partial chunk; the seek is needed as well, because
        // truncating does not move the write position.
        if (ftruncate(fileno(file_), static_cast<off_t>(end_)) != 0 ||
            std::fseek(file_, static_cast<long>(end_), SEEK_SET) != 0) {
            // Close will find out.
        }
        return Fail(reason, why);
    }
    // Offsets count from the movi fourcc, not from the start of the file: the first frame gets 224
    // - 220 = 4.
    index_.push_back({static_cast<std::uint32_t>(end_ - moviStart_), static_cast<std::uint32_t>(frame.size())});
    if (frame.size() > largest_) largest_ = static_cast<std::uint32_t>(frame.size());
    end_ = after;
    return true;
}

// Frames() keeps its count afterwards, since only Open clears the index.
bool Writer::Close(std::string* why) {
    if (file_ == nullptr) return true;
    std::vector<std::uint8_t> idx;
    PutFourcc(idx, "idx1");
    Put32(idx, static_cast<std::uint32_t>(16 * index_.size()));
    for (const IndexEntry& e : index_) {
        PutFourcc(idx, "00db");
        Put32(idx, kKeyFrame);
        Put32(idx, e.offset);
        Put32(idx, e.size);
    }
    const std::uint64_t total = end_ + idx.size();
    const auto patch = [&](std::uint64_t offset, std::uint32_t value) {
        std::vector<std::uint8_t> bytes;
        Put32(bytes, value);
        return std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0 &&
               std::fwrite(bytes.data(), 1, 4, file_) == 4;
    };
    errno = 0;
    // The index goes in first and the chain stops at the first failure. A size leaves out its own
    // field and the fourcc before it: the RIFF size is total - 8, and a movi list without frames
    // has size 4, its own fourcc.
    bool ok = std::fseek(file_, static_cast<long>(end_), SEEK_SET) == 0 &&
              std::fwrite(idx.data(), 1, idx.size(), file_) == idx.size() &&
              patch(4, static_cast<std::uint32_t>(total - 8)) && patch(kAvihData + 16, Frames()) &&
              patch(kAvihData + 28, largest_) && patch(kStrhData + 32, Frames()) &&
              patch(kMoviList + 4, static_cast<std::uint32_t>(end_ - kMoviFourcc)) && std::fflush(file_) == 0 &&
              fsync(fileno(file_)) == 0;
    // Taken before fclose, which may change errno.
    const std::string reason = path_ + ": " + ErrnoText();
    if (std::fclose(file_) != 0) ok = false;
    file_ = nullptr;
    if (!ok) {
        std::remove(path_.c_str());
        return Fail(reason, why);
    }
    return true;
}

}  // namespace avi
