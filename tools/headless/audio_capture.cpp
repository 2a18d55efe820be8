/*
 * Records the emulator's 8-bit stereo sound so that the file's length follows emulated time, with
 * silence where nothing played. AfterFrame appends samples to a work file and notes a segment for
 * each stretch at one rate; elapsed_ counts the cycles run and covered_ those the written frames
 * stand for. Finish keeps that file when one rate was used, else Convert resamples it into a
 * second file. The order is Begin, AfterFrame for each frame, Finish, then Commit or Abandon.
 */
#include "tools/headless/audio_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <strings.h>

#include "core/machine/emulator.h"
#include "platform/wav/wav_file.h"

namespace {

constexpr size_t kBufferBytes = 1 << 16;
// The midpoint of unsigned 8-bit samples, so zero amplitude.
constexpr u8 kSilence = 0x80;

std::string ErrnoText(const char* what) { return std::string(what) + " (" + std::strerror(errno) + ")"; }

bool ReadAll(int fd, u8* data, size_t size, off_t at) {
    while (size > 0) {
        const ssize_t r = ::pread(fd, data, size, at);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            // End of file sets no errno, so EIO gives the caller's message a reason.
            if (r == 0) errno = EIO;
            return false;
        }
        data += r;
        size -= static_cast<size_t>(r);
        at += r;
    }
    return true;
}

bool EndsWithWav(const std::string& path) {
    return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".wav") == 0;
}

}  // namespace

// Cycles per sample, rounded to nearest: a clock of 100 at rate 30 would give (100 + 15) / 30 = 3.
// Rate 0 gives 0, and other rates at least 1, so that dividing by their period is possible.
u64 SamplePeriod(u32 rate) {
    if (rate == 0) return 0;
    return std::max<u64>(1, (kClockHz + rate / 2) / rate);
}

// Abandon first drops any earlier recording and its counters, so one object can record again.
std::string AudioCapture::Begin(const std::string& path) {
    Abandon();
    path_ = path;
    wav_ = EndsWithWav(path);
    if (std::string why = work_.Begin(path); !why.empty()) return why;
    if (wav_) {
        // Filled in by Finish, once the length is known.
        const std::array<u8, wav::kHeaderSize> placeholder{};
        if (std::string why = work_.Write(placeholder); !why.empty()) {
            work_.Abandon();
            return why;
        }
    }
    return "";
}

// Collects bytes and writes them out in blocks of kBufferBytes. After a failed write error_ stays
// set and further bytes are dropped, so callers may ignore the result and check error_ later.
bool AudioCapture::Put(const u8* bytes, size_t count) {
    if (!error_.empty()) return false;
    while (count > 0) {
        const size_t n = std::min(count, kBufferBytes - buffer_.size());
        buffer_.insert(buffer_.end(), bytes, bytes + n);
        bytes += n;
        count -= n;
        if (buffer_.size() == kBufferBytes && !Flush()) return false;
    }
    return true;
}

bool AudioCapture::Flush() {
    // finished_ picks the target: Convert sets it before its first Put, which sends converted
    // bytes to the new file.
    FileReplacement& file = finished_ ? converted_ : work_;
    if (error_.empty() && !buffer_.empty()) error_ = file.Write(buffer_);
    buffer_.clear();
    return error_.empty();
}

void AudioCapture::StartSegment(u32 rate) { segments_.push_back({rate, SamplePeriod(rate), 0}); }

void AudioCapture::Write(const u8* samples, u64 frames) {
    Segment& s = segments_.back();
    Put(samples, 2 * frames);
    s.frames += frames;
    covered_ += frames * s.period;
}

// Needs a current segment with a period above 0. Only whole frames are written: 1000 cycles at
// period 300 give 3 frames covering 900, and the other 100 stay in elapsed_ - covered_ for a later
// call.
void AudioCapture::WriteSilence(u64 cycles) {
    Segment& s = segments_.back();
    const u64 frames = cycles / s.period;
    u8 block[512];
    std::memset(block, kSilence, sizeof block);
    for (u64 left = frames; left > 0;) {
        const u64 n = std::min<u64>(left, sizeof block / 2);
        Put(block, 2 * n);
        left -= n;
    }
    s.frames += frames;
    covered_ += frames * s.period;
}

void AudioCapture::AfterFrame(u64 cycles) {
    if (work_.Fd() < 0 || finished_) return;
    elapsed_ += cycles;
    const u32 rate = emu::SoundRate();
    const u32 ready = emu::SoundFramesReady();
    pulled_.resize(2 * static_cast<size_t>(ready));
    emu::MixSamples(pulled_.data(), ready);
    // The comparison comes before the subtraction because both counters are unsigned and covered_
    // may be ahead.
    if (rate == 0) {
        // No timer rate (after a reset): nothing can have played.
        if (!segments_.empty() && elapsed_ > covered_) WriteSilence(elapsed_ - covered_);
        return;
    }
    const u64 period = SamplePeriod(rate);
    if (segments_.empty() || segments_.back().rate != rate) {
        // The samples of the new rate end the frame; the time before them
        // is silence, at the old rate when there was one.
        const u64 fresh = ready * period;
        // With 1000 uncovered cycles and 2 fresh samples of period 300, the samples take the last
        // 600 and silence fills the 400 before them.
        if (elapsed_ > covered_ + fresh) {
            if (segments_.empty()) StartSegment(rate);
            WriteSilence(elapsed_ - covered_ - fresh);
        }
        // Checked again because the silence above may already have opened a segment at this rate.
        if (segments_.empty() || segments_.back().rate != rate) StartSegment(rate);
        Write(pulled_.data(), ready);
        return;
    }
    // At period 300 a gap of 500 cycles is let be, while one of 700 gets 2 silent frames.
    Write(pulled_.data(), ready);
    // Fewer samples than the frame's time: the sound was off, or the timer
    // stopped, for part of it. A sample's worth either way is the phase of
    // the timer against the frame.
    if (elapsed_ > covered_ + 2 * period) WriteSilence(elapsed_ - covered_);
}

std::string AudioCapture::Finish(bool (*stopRequested)()) {
    if (work_.Fd() < 0) return "no file is being written";
    if (segments_.empty()) {
        StartSegment(kSilentRunRate);
        WriteSilence(elapsed_);
    }
    // The highest rate becomes the file's rate. The output size is summed here from each segment's
    // span, since Convert writes the header before any samples.
    rate_ = 0;
    for (const Segment& s : segments_) rate_ = std::max(rate_, s.rate);
    const u64 to = SamplePeriod(rate_);
    u64 start = 0;
    bytes_ = 0;
    for (const Segment& s : segments_) {
        const HoldSpan span{start, s.period, to, s.frames};
        bytes_ += 2 * (span.End() - span.First());
        start += s.frames * s.period;
    }
    // Must come before finished_ is set and before Convert reads the work file back, or the
    // buffered tail would be missing from it.
    Flush();
    if (!error_.empty()) return error_;
    const bool oneRate =
        std::all_of(segments_.begin(), segments_.end(), [&](const Segment& s) { return s.rate == rate_; });
    if (oneRate) {
        finished_ = true;
        if (wav_) {
            const auto header = wav::Header(rate_, 2, 8, bytes_);
            // pwrite at offset 0 replaces the placeholder header.
            if (::pwrite(work_.Fd(), header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()))
                return ErrnoText("cannot write the file");
        }
        return "";
    }
    std::string why = Convert(stopRequested);
    work_.Abandon();
    if (!why.empty()) converted_.Abandon();
    return why;
}

std::string AudioCapture::Convert(bool (*stopRequested)()) {
    const u64 to = SamplePeriod(rate_);
    if (std::string why = converted_.Begin(path_); !why.empty()) return why;
    finished_ = true;
    if (wav_) {
        const auto header = wav::Header(rate_, 2, 8, bytes_);
        Put(header.data(), header.size());
    }
    // The new file was opened for writing only.
    struct Reader {
        // Closes the descriptor on every return path below.
        int fd;
        ~Reader() {
            if (fd >= 0) ::close(fd);
        }
    } played{::open(work_.TemporaryPath().c_str(), O_RDONLY | O_CLOEXEC)};
    if (played.fd < 0) return ErrnoText("cannot read back the sound");
    std::vector<u8> in;
    // Reading starts behind the placeholder header, which is not sound.
    off_t at = wav_ ? static_cast<off_t>(wav::kHeaderSize) : 0;
    u64 start = 0;
    for (const Segment& s : segments_) {
        const HoldSpan span{start, s.period, to, s.frames};
        u64 j = span.First();
        const u64 end = span.End();
        constexpr u64 kChunkFrames = kBufferBytes / 2;
        for (u64 first = 0; first < s.frames; first += kChunkFrames) {
            if (stopRequested && stopRequested()) return "stopped";
            const u64 count = std::min(kChunkFrames, s.frames - first);
            in.resize(2 * count);
            if (!ReadAll(played.fd, in.data(), in.size(), at)) return ErrnoText("cannot read back the sound");
            at += static_cast<off_t>(in.size());
            // j carries on across chunks. When its input frame k lies beyond this chunk the loop
            // stops, and the same j is tried again with the next chunk loaded.
            for (; j < end; ++j) {
                const u64 k = span.InputOf(j);
                if (k >= first + count) break;
                if (!Put(&in[2 * (k - first)], 2)) return error_;
            }
        }
        // Segments lie end to end in cycles, so each starts where the previous one's frames end,
        // as in Finish's size sum.
        start += s.frames * s.period;
    }
    if (!Flush()) return error_;
    return "";
}

std::string AudioCapture::Commit() {
    // An open converted file means the rates were mixed, and it then takes the place of the work
    // file.
    FileReplacement& file = converted_.Fd() >= 0 ? converted_ : work_;
    return file.Commit();
}

void AudioCapture::Abandon() {
    work_.Abandon();
    converted_.Abandon();
    segments_.clear();
    buffer_.clear();
    error_.clear();
    elapsed_ = covered_ = 0;
    rate_ = 0;
    bytes_ = 0;
    finished_ = false;
}
