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
#include "tools/headless/run_headless.h"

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

// The runner pulls each frame's share at the emulated rate, so the file is
// the same stream without gaps or repeats.
TEST(HeadlessAudio, WritesTheMixOfTheFramesRun) {
    const testing_support::TempDir temp;
    const std::string file = temp.Path("audio.raw");
    const RunResult r = RunHeadless(testing_support::CartPath("sound_ramp.gba") + " --frames 20 --audio " + file);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::vector<u8> audio = ReadBytes(file);
    EXPECT_NE(r.out.find("audio=" + std::to_string(audio.size()) + " bytes at 24000 Hz\n"), std::string::npos)
        << r.out;
    // The frame that starts the timer is not pulled; each later frame is
    // worth 401.85 samples.
    EXPECT_GE(audio.size(), 2u * 401 * 18);
    EXPECT_LE(audio.size(), 2u * 402 * 19);
    EXPECT_TRUE(audio == ExpectedFrames(audio.size() / 2)) << "the audio file differs from the ramps";

    const RunResult bad = RunHeadless(testing_support::CartPath("sound_ramp.gba") + " --audio /nonexistent/dir/a.raw");
    EXPECT_EQ(bad.exitCode, 2) << bad.out;
    EXPECT_NE(bad.out.find("mirelo-headless: cannot create audio file /nonexistent/dir/a.raw"), std::string::npos)
        << bad.out;
}

// Timer 0 changes rate during the run (8388, 16776, then 8388 Hz again): the
// whole file is at the highest rate played, each sample of the low rate held
// for two of the high one, as the output holds a sample until the next
// overflow. The cartridge plays a ramp, so the file is stretches of the ramp
// with each value held as long as its rate gives it, broken where a change
// of rate empties the output ring.
TEST(HeadlessAudio, WritesARunOfSeveralRatesAtTheHighest) {
    const testing_support::TempDir temp;
    const std::string file = temp.Path("audio.raw");
    const RunResult r = RunHeadless(testing_support::CartPath("rate_change.gba") + " --frames 30 --audio " + file);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::vector<u8> audio = ReadBytes(file);
    EXPECT_NE(r.out.find("audio=" + std::to_string(audio.size()) + " bytes at 16776 Hz\n"), std::string::npos)
        << r.out;
    ASSERT_EQ(audio.size() % 2, 0u);

    struct Run {
        u8 value;
        size_t length;
    };
    std::vector<Run> runs;
    for (size_t i = 0; i < audio.size(); i += 2) {
        ASSERT_EQ(audio[i], audio[i + 1]) << "channel A goes to both sides, sample " << i / 2;
        if (runs.empty() || runs.back().value != audio[i])
            runs.push_back({audio[i], 1});
        else
            ++runs.back().length;
    }
    // Runs of one length whose values step by one: the ramp at one rate.
    struct Stretch {
        size_t runLength;
        size_t runs;
    };
    std::vector<Stretch> stretches;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (i > 0 && runs[i].length == runs[i - 1].length && runs[i].value == static_cast<u8>(runs[i - 1].value + 1))
            ++stretches.back().runs;
        else
            stretches.push_back({runs[i].length, 1});
    }
    // A run where two values meet at a change of rate stands alone.
    std::erase_if(stretches, [](const Stretch& s) { return s.runs < 4; });
    // A frame is worth 140.45 samples at 8388 Hz, 280.9 at 16776 Hz. The
    // timer starts in the run's second frame; the frames that start it and
    // change its rate are not pulled, which leaves 8, 9 and 9 frames.
    ASSERT_EQ(stretches.size(), 3u) << r.out;
    const struct {
        size_t runLength, frames;
    } expected[] = {{2, 8}, {1, 9}, {2, 9}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stretches[i].runLength, expected[i].runLength);
        const double perFrame = 280.9 / expected[i].runLength;
        EXPECT_GE(stretches[i].runs, static_cast<size_t>((expected[i].frames - 1) * perFrame));
        EXPECT_LE(stretches[i].runs, static_cast<size_t>((expected[i].frames + 1) * perFrame));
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
