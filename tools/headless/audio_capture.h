// The headless runner's --audio file: the mixed sound of every frame run,
// as unsigned 8-bit stereo at one rate, raw or in a WAV file.
#pragma once

#include <string>
#include <vector>

#include "core/types.h"
#include "platform/files/file_replace.h"

// The emulated clock that timer 0's rate is given for.
constexpr u64 kClockHz = 16776000;
// The rate of a run in which nothing played: the handheld's own output rate.
constexpr u32 kSilentRunRate = 32768;

// The sound goes to a new file beside the target while the run lasts (see
// FileReplacement), so an existing file stays as it was until Commit, and
// memory stays flat however long the run. Each frame's samples are taken
// from the output rings after the frame, so every sample is written once,
// where it played; the time in which nothing played (before the timer first
// runs, while the sound is off) is silence (128). A change of rate empties
// the output rings: what they held is not heard, and that part of the frame
// is silent too. The file is at the highest rate played: when the run played
// at several, Finish writes a second file at that rate, each sample of a
// lower rate held for its time as the handheld's output holds it.
class AudioCapture {
public:
    // Starts the new file; "" or why it cannot be written. A name ending in
    // ".wav" (in any case) gets a WAV header, any other name the raw samples.
    std::string Begin(const std::string& path);
    // Takes the sound of the frame just run, which lasted `cycles`.
    void AfterFrame(u64 cycles);
    // Completes the new file; "" or why it could not be. stopRequested is
    // asked now and then during a long conversion: true abandons it.
    std::string Finish(bool (*stopRequested)() = nullptr);
    // Renames the finished file over the target; "" or why not.
    std::string Commit();
    // Removes every new file; the target stays as it was.
    void Abandon();

    // The file's rate, and its sound's length in bytes (the header not
    // counted); both known once Finish has run.
    u32 Rate() const { return rate_; }
    u64 Bytes() const { return bytes_; }

private:
    struct Segment {
        u32 rate;
        u64 period;  // cycles per sample
        u64 frames;
    };
    void StartSegment(u32 rate);
    void Write(const u8* samples, u64 frames);
    void WriteSilence(u64 cycles);
    bool Put(const u8* bytes, size_t count);
    bool Flush();
    std::string Convert(bool (*stopRequested)());

    FileReplacement work_;  // the samples as they were played
    FileReplacement converted_;
    bool wav_ = false;
    std::string path_;
    std::vector<Segment> segments_;
    std::vector<u8> pulled_;
    std::vector<u8> buffer_;
    std::string error_;
    u64 elapsed_ = 0;  // cycles run
    u64 covered_ = 0;  // cycles the written samples cover
    u32 rate_ = 0;
    u64 bytes_ = 0;
    bool finished_ = false;
};

// Cycles per sample at a rate: timer 0's period, which the rate was worked
// out from.
u64 SamplePeriod(u32 rate);

// Hold resampling. Output frame j (period `to`, starting at time 0) plays
// the input frame (period `from`, the first starting at time `start`) that
// sounds at the time it starts, as the handheld's output holds a sample
// until the next one; times are in any one unit.
struct HoldSpan {
    u64 start, from, to, frames;
    // The output frames that start while the input plays: [First, End).
    u64 First() const { return (start + to - 1) / to; }
    u64 End() const { return (start + frames * from + to - 1) / to; }
    u64 InputOf(u64 j) const { return (j * to - start) / from; }
};
