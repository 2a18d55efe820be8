// An AVI file of one uncompressed video stream ("vids", key frames only),
// written as frames arrive: RIFF "AVI " with the header list, the "movi"
// list of "00db" chunks and an "idx1" index. The header's counts and the
// index are completed when the file is closed, so a closed file is always
// whole; a frame that would take the file past its size limit is refused
// (the file stays closable), and a write that fails leaves the frames
// before it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace avi {

struct VideoFormat {
    std::uint32_t width = 0, height = 0;  // the bitmap header's height: positive = bottom row first
    std::uint16_t bitsPerPixel = 16;
    std::uint32_t rate = 60, scale = 1;  // frames per second = rate / scale
    // The stream header's frame rectangle (left, top, right, bottom).
    std::int16_t frame[4] = {0, 0, 0, 0};
};

class Writer {
public:
    // A RIFF size field holds 32 bits.
    static constexpr std::uint64_t kRiffLimit = 0xFFFFFFFFull;

    Writer() = default;
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Creates (or replaces) the file and writes its headers. False with the
    // reason in *why.
    bool Open(const std::string& path, const VideoFormat& format, std::string* why);
    bool IsOpen() const { return file_ != nullptr; }
    // The largest file the writer makes (tests use small ones).
    void SetSizeLimit(std::uint64_t bytes) { limit_ = bytes; }

    // Appends one frame (every frame a key frame). False with the reason:
    // the size limit would be passed, or the disk refused the bytes; the
    // frames written before stay.
    bool WriteFrame(std::span<const std::uint8_t> frame, std::string* why);
    std::uint32_t Frames() const { return static_cast<std::uint32_t>(index_.size()); }

    // Writes the index and the final header counts and closes the file.
    // False with the reason when that fails (the file is then removed, as
    // it is no good).
    bool Close(std::string* why);

private:
    struct IndexEntry {
        std::uint32_t offset, size;
    };
    bool Fail(const std::string& what, std::string* why);

    std::string path_;
    std::FILE* file_ = nullptr;
    VideoFormat format_;
    std::uint64_t limit_ = kRiffLimit;
    std::uint64_t moviStart_ = 0;  // offset of the "movi" fourcc
    std::uint64_t end_ = 0;        // end of the last whole frame
    std::uint32_t largest_ = 0;
    std::vector<IndexEntry> index_;
};

}  // namespace avi
