// Two ramps streamed by sound DMA at 24000 Hz come out of the mixer exactly:
// pulled after every frame in the fixture, and written by the headless
// runner's --audio option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/machine/callbacks.h"
#include "core/machine/scheduler.h"
#include "core/machine/sound_fifo.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"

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

}  // namespace
