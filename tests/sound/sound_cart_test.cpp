// Two ramps streamed by sound DMA at 24000 Hz come out of the mixer exactly:
// pulled after every frame in the fixture, and written by the headless
// runner's --audio option.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/machine/bios.h"
#include "core/machine/callbacks.h"
#include "core/machine/log.h"
#include "core/machine/scheduler.h"
#include "core/machine/sound_fifo.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"
#include "tools/headless/audio_capture.h"

namespace {

using testing_support::ReadBytes;
using testing_support::RunHeadless;
using testing_support::RunResult;

// The frames the cartridge's sound gives: the first timer overflow finds
// both FIFOs empty (a silent sample, and the first DMA requests), then the
// ramps follow byte for byte: A ascending on the left, B descending on the
// right, each signed sample + 0x80.
std::vector<u8> ExpectedFrames(size_t frames) {
    std::vector<u8> out;
    for (size_t i = 0; i < frames; ++i) {
        if (i == 0) {
            out.insert(out.end(), {0x80, 0x80});
            continue;
        }
        const u32 k = static_cast<u32>(i - 1);
        out.push_back(static_cast<u8>((k & 0xFF) ^ 0x80));
        out.push_back(static_cast<u8>((0xFF - (k & 0xFF)) ^ 0x80));
    }
    return out;
}

class SoundCartTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        Sound.Enabled = 1;
        const std::vector<u8> cart = ReadBytes(testing_support::CartPath("sound_ramp.gba"));
        ASSERT_FALSE(cart.empty()) << "cartridge not built";
        Insert(cart);
    }
};

TEST_F(SoundCartTest, RampStreamedByDmaComesOutOfTheMixExactly) {
    std::vector<u8> mixed;
    for (int frame = 0; frame < 30; ++frame) {
        RunFrame();
        ASSERT_EQ(Sound.OutA.Count, Sound.OutB.Count);
        std::vector<u8> chunk(2 * Sound.OutA.Count);
        MixSamples(chunk.data(), Sound.OutA.Count);
        mixed.insert(mixed.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(Sound.RateA, 24000u);
    EXPECT_EQ(Sound.OutA.Size, 6000);
    // A frame of 280896 cycles holds 401.85 overflows of 699 cycles (the
    // first frame after the reset is a short one).
    ASSERT_GE(mixed.size() / 2, 401u * 29);
    ASSERT_LE(mixed.size() / 2, 402u * 30);
    EXPECT_TRUE(mixed == ExpectedFrames(mixed.size() / 2)) << "the mix differs from the ramps";
    EXPECT_GE(Sound.FifoA.Count, 15);
    EXPECT_LE(Sound.FifoA.Count, 31);
}

// A sound library restarts its buffer every four frames by the DMA
// channel's enable bit alone: every request reads from the buffer (the
// addresses in the requests' log lines), and the mix is the buffer's square
// wave, never the silence of the work RAM beyond it.
class SoundRestartCartTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        savedBios_ = BiosImage;
        BiosImage.InstallBuiltinBios();  // its interrupt handler calls the cartridge's
        Sound.Enabled = 1;
        const std::vector<u8> cart = ReadBytes(testing_support::CartPath("sound_restart.gba"));
        ASSERT_FALSE(cart.empty()) << "cartridge not built";
        Insert(cart);
        LogSwitches |= LogSnd;
    }
    void TearDown() override {
        LogSwitches &= ~LogSnd;
        BiosImage = savedBios_;
        MachineTest::TearDown();
    }
    BiosImageArea savedBios_;
};

TEST_F(SoundRestartCartTest, RestartByTheEnableBitPlaysTheBufferOverAndOver) {
    const u32 buffer = 0x02010000, end = buffer + 4 * 266 + 64;
    std::vector<u8> mixed;
    u32 requests = 0;
    for (int frame = 0; frame < 240; ++frame) {
        testing_support::RecordedLog().clear();
        RunFrame();
        std::vector<u8> chunk(2 * Sound.OutA.Count);
        MixSamples(chunk.data(), Sound.OutA.Count);
        if (frame >= 10) mixed.insert(mixed.end(), chunk.begin(), chunk.end());
        for (const std::string& line : testing_support::RecordedLog()) {
            unsigned sad = 0;
            if (std::sscanf(line.c_str(), "DMA1: 0x%X=>", &sad) != 1) continue;
            ++requests;
            ASSERT_TRUE(sad >= buffer && sad + 16 <= end) << "frame " << frame << ": " << line;
        }
    }
    EXPECT_GT(requests, 240u * 266 / 16 - 40) << "a request for every 16 samples";
    ASSERT_GT(mixed.size(), 230u * 266 * 2 - 100);
    std::map<u8, size_t> values;
    for (const u8 v : mixed) ++values[v];
    // Full volume to both sides: 0x40 and 0xC0 played as signed samples.
    EXPECT_EQ(values.size(), 2u);
    EXPECT_GT(values[0x40 ^ 0x80], mixed.size() / 3);
    EXPECT_GT(values[0xC0 ^ 0x80], mixed.size() / 3);
}

// The frames' time at a rate, in sample frames.
double FramesAt(u32 rate, u32 frames) { return frames * 280896.0 / 16776000.0 * rate; }

// The runner takes each frame's samples after it, so the file is the stream
// without gaps or repeats; the time before the timer first runs is silence,
// and the file lasts as long as the frames did. (The first frame after the
// reset ends at once: the machine starts at the end of a frame.)
TEST(HeadlessAudio, CoversEveryFrameRunAndLinesUpWithIt) {
    const struct {
        std::string cart;
        u32 frames, rate;
    } cases[] = {
        {"sound_ramp.gba", 2, 24000},
        {"sound_ramp.gba", 20, 24000},
        {"sound_ramp.gba", 600, 24000},
        // Nothing ever plays: silence at the handheld's own output rate.
        {"counter.gba", 30, 32768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cart + " for " + std::to_string(c.frames) + " frames");
        const testing_support::TempDir temp;
        const std::string file = temp.Path("audio.raw");
        const RunResult r = RunHeadless(testing_support::CartPath(c.cart) + " --frames " + std::to_string(c.frames) +
                                        " --audio " + file);
        ASSERT_EQ(r.exitCode, 0) << r.out;
        const std::vector<u8> audio = ReadBytes(file);
        EXPECT_NE(r.out.find("audio=" + std::to_string(audio.size()) + " bytes at " + std::to_string(c.rate) +
                             " Hz\n"),
                  std::string::npos)
            << r.out;
        ASSERT_EQ(audio.size() % 2, 0u);
        const double expected = FramesAt(c.rate, c.frames - 1);
        EXPECT_NEAR(audio.size() / 2.0, expected, 2) << "the frames' time";

        // Silence until the timer runs (early in the first whole frame,
        // after the cartridge's set-up), then the ramps from their start.
        size_t silent = 0;
        while (silent < audio.size() && audio[silent] == 0x80 && audio[silent + 1] == 0x80) silent += 2;
        if (c.cart == "counter.gba") {
            EXPECT_EQ(silent, audio.size());
            continue;
        }
        ASSERT_GT(silent, 0u);
        EXPECT_LT(silent / 2, FramesAt(c.rate, 1) / 4) << "the sound starts early in the first frame";
        // The ramps are 16384 bytes long; past them the DMA reads on.
        const size_t end = std::min(audio.size(), silent - 2 + 2 * 16384);
        const std::vector<u8> sound(audio.begin() + static_cast<long>(silent) - 2, audio.begin() + static_cast<long>(end));
        EXPECT_TRUE(sound == ExpectedFrames(sound.size() / 2)) << "the audio file differs from the ramps";
    }

    const RunResult bad = RunHeadless(testing_support::CartPath("sound_ramp.gba") + " --audio /nonexistent/dir/a.raw");
    EXPECT_EQ(bad.exitCode, 2) << bad.out;
    EXPECT_NE(bad.out.find("mirelo-headless: cannot create audio file /nonexistent/dir/a.raw: "), std::string::npos)
        << bad.out;
}

// Timer 0 changes rate during the run (8388 Hz from the start, 16776 Hz
// from the 10th vertical blank, 8388 Hz again from the 20th): the
// whole file is at the highest rate played, each sample of the low rate held
// for two of the high one, as the output holds a sample until the next
// overflow. The cartridge plays a ramp, so the file is the ramp, each value
// held as long as its rate gives it, and never a value again once the ramp
// has gone past it. A change of rate empties the output ring: what it held
// is not heard, and that part of the frame is silent.
TEST(HeadlessAudio, WritesARunOfSeveralRatesAtTheHighest) {
    const testing_support::TempDir temp;
    const std::string file = temp.Path("audio.raw");
    const RunResult r = RunHeadless(testing_support::CartPath("rate_change.gba") + " --frames 30 --audio " + file);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::vector<u8> audio = ReadBytes(file);
    EXPECT_NE(r.out.find("audio=" + std::to_string(audio.size()) + " bytes at 16776 Hz\n"), std::string::npos)
        << r.out;
    ASSERT_EQ(audio.size() % 2, 0u);
    // The first frame after the reset ends at once.
    EXPECT_NEAR(audio.size() / 2.0, FramesAt(16776, 29), 2) << "the frames' time";

    struct Run {
        u8 value;
        size_t start, length;
    };
    std::vector<Run> runs;
    for (size_t i = 0; i < audio.size(); i += 2) {
        ASSERT_EQ(audio[i], audio[i + 1]) << "channel A goes to both sides, sample " << i / 2;
        if (runs.empty() || runs.back().value != audio[i])
            runs.push_back({audio[i], i / 2, 1});
        else
            ++runs.back().length;
    }
    // The ramp starts at 1; silence (0x80) lies before it and where the
    // rate changes, for less than a frame each time (the ramp's own 0x80
    // lasts a sample of its rate). Past a change, the ramp goes on by as
    // many values as the silence lasted.
    const double frame = FramesAt(16776, 1);
    std::vector<Run> silences;
    u8 ramp = 0;  // the last value played, as the cartridge wrote it
    for (const Run& run : runs) {
        SCOPED_TRACE("sample " + std::to_string(run.start));
        if (run.value == 0x80 && (run.length > 2 || run.start == 0)) {
            silences.push_back(run);
            continue;
        }
        const u8 value = run.value ^ 0x80;
        // A low-rate sample is two of the file's, a high-rate one one: high
        // between the first and the second change of rate.
        const size_t held = silences.size() == 2 ? 1 : 2;
        if (value != static_cast<u8>(ramp + 1)) {
            ASSERT_FALSE(silences.empty() || silences.back().start + silences.back().length != run.start)
                << "the ramp goes from " << +ramp << " to " << +value << " without a change of rate";
            // The silence is at the rate before the change.
            const size_t heldBefore = silences.size() == 2 ? 2 : 1;
            EXPECT_NEAR(static_cast<u8>(value - ramp - 1), silences.back().length / heldBefore, 2)
                << "from " << +ramp << " to " << +value;
        }
        ramp = value;
        if (&run != &runs.back()) {
            EXPECT_EQ(run.length, held) << "value " << +value;
        }
    }
    // The timer starts at once (the first frame after the reset ends at
    // once, and the first of its samples finds the FIFO empty); each
    // change comes at the start of a vertical blank, line 160 of 228 (a
    // little later: the program sees it, then writes the timer), and is
    // silent from the start of that frame.
    ASSERT_EQ(silences.size(), 3u);
    EXPECT_EQ(silences[0].start, 0u);
    EXPECT_LE(silences[0].length, 2u);
    for (size_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(static_cast<double>(silences[i].start), (10 * i - 1) * frame, 3);
        EXPECT_GE(static_cast<double>(silences[i].length), 160.0 / 228 * frame - 2);
        EXPECT_LE(static_cast<double>(silences[i].length), 162.0 / 228 * frame);
    }
}

// A name ending in .wav (any case) gets a WAV header: PCM, two channels of
// 8 bits at the printed rate, and the data's length; other names are raw.
// The data is the raw file's, for one rate and for several.
TEST(HeadlessAudio, AWavNameGetsAWavHeader) {
    auto le = [](const std::vector<u8>& b, size_t at, int size) {
        u32 v = 0;
        for (int k = 0; k < size; ++k) v |= static_cast<u32>(b[at + k]) << (8 * k);
        return v;
    };
    for (const auto& [cart, rate] : {std::pair<std::string, u32>{"sound_ramp.gba", 24000}, {"rate_change.gba", 16776}}) {
        SCOPED_TRACE(cart);
        const testing_support::TempDir temp;
        const std::string arguments = testing_support::CartPath(cart) + " --frames 30 --audio ";
        ASSERT_EQ(RunHeadless(arguments + temp.Path("a.raw")).exitCode, 0);
        const std::vector<u8> raw = ReadBytes(temp.Path("a.raw"));
        ASSERT_FALSE(raw.empty());
        for (const char* name : {"a.wav", "b.WAV"}) {
            SCOPED_TRACE(name);
            const RunResult r = RunHeadless(arguments + temp.Path(name));
            ASSERT_EQ(r.exitCode, 0) << r.out;
            EXPECT_NE(r.out.find("audio=" + std::to_string(raw.size()) + " bytes at " + std::to_string(rate) + " Hz\n"),
                      std::string::npos)
                << r.out;
            const std::vector<u8> wav = ReadBytes(temp.Path(name));
            ASSERT_EQ(wav.size(), 44 + raw.size());
            EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
            EXPECT_EQ(le(wav, 4, 4), 36 + raw.size());
            EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
            EXPECT_EQ(le(wav, 16, 4), 16u);
            EXPECT_EQ(le(wav, 20, 2), 1u) << "PCM";
            EXPECT_EQ(le(wav, 22, 2), 2u) << "channels";
            EXPECT_EQ(le(wav, 24, 4), rate);
            EXPECT_EQ(le(wav, 28, 4), 2 * rate) << "bytes a second";
            EXPECT_EQ(le(wav, 32, 2), 2u) << "bytes a frame";
            EXPECT_EQ(le(wav, 34, 2), 8u) << "bits";
            EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
            EXPECT_EQ(le(wav, 40, 4), raw.size());
            EXPECT_TRUE(std::equal(raw.begin(), raw.end(), wav.begin() + 44)) << "the raw file's sound";
        }
    }
}

// Stereo 8-bit frames played at `from` Hz as frames at `to` Hz through the
// capture's hold span, into *out. Nothing when a rate is 0.
void HoldResample(const std::vector<u8>& in, u32 from, u32 to, std::vector<u8>* out) {
    out->clear();
    if (from == 0 || to == 0) return;
    // A frame at `from` Hz lasts `to` units, one at `to` Hz `from` units.
    const HoldSpan span{0, to, from, in.size() / 2};
    for (u64 j = span.First(); j < span.End(); ++j) {
        const u64 k = span.InputOf(j);
        out->push_back(in[2 * k]);
        out->push_back(in[2 * k + 1]);
    }
}

// Each output frame holds the frame playing at its time; the two bytes of a
// frame stay together, and a run's length in time is kept (rounded up).
TEST(HeadlessAudio, HoldResampleKeepsEachFrameForItsTime) {
    const struct {
        u32 from, to;
        std::vector<u8> in, out;
    } cases[] = {
        {24000, 24000, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {8388, 16776, {1, 2, 3, 4}, {1, 2, 1, 2, 3, 4, 3, 4}},
        {2, 3, {1, 2, 3, 4, 5, 6}, {1, 2, 1, 2, 3, 4, 5, 6, 5, 6}},
        {3, 4, {1, 2, 3, 4, 5, 6}, {1, 2, 1, 2, 3, 4, 5, 6}},
        {4, 3, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6}},
        {10512, 31536, {}, {}},
        {0, 31536, {1, 2}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        std::vector<u8> out = {9, 9};
        HoldResample(c.in, c.from, c.to, &out);
        EXPECT_EQ(out, c.out);
    }

    // A second at 13379 Hz is a second at 31536 Hz, every frame in it in
    // order.
    std::vector<u8> in;
    for (u32 i = 0; i < 13379; ++i) in.insert(in.end(), {static_cast<u8>(i), static_cast<u8>(i >> 8)});
    std::vector<u8> out;
    HoldResample(in, 13379, 31536, &out);
    ASSERT_EQ(out.size(), 2u * 31536);
    u32 frame = 0;
    for (size_t j = 0; j < out.size(); j += 2) {
        const u32 held = out[j] | out[j + 1] << 8;
        if (held != frame) {
            ASSERT_EQ(held, frame + 1) << "output frame " << j / 2;
            frame = held;
        }
    }
    EXPECT_EQ(frame, 13378u);
}

}  // namespace
