// Test cartridges driven by the timers: one that counts timer interrupts in
// its own handler, and a sound stream clocked by timer 0 that goes on across
// a savestate round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "core/machine/bios.h"
#include "core/machine/dma.h"
#include "core/machine/machine.h"
#include "core/machine/memory.h"
#include "core/machine/savestate.h"
#include "core/machine/scheduler.h"
#include "core/machine/sound_fifo.h"
#include "core/machine/timers.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"

namespace {

class TimerCartTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        savedBios_ = BiosImage;
        BiosImage.InstallBuiltinBios();
    }
    void TearDown() override {
        BiosImage = savedBios_;
        MachineTest::TearDown();
    }
    BiosImageArea savedBios_;
};

TEST_F(TimerCartTest, TimerInterruptsOverHundredFramesMatchTheOverflows) {
    const std::vector<u8> cart = testing_support::ReadBytes(testing_support::CartPath("timer_irq.gba"));
    ASSERT_FALSE(cart.empty());
    Insert(cart);
    RunFrame();  // the reset frame
    RunFrame();  // the program starts its timers
    const u32 irqsBefore = Read32(0x03000000);
    ASSERT_GT(irqsBefore, 0u);
    for (int frame = 0; frame < 100; ++frame) RunFrame();
    const u32 irqs = Read32(0x03000000);
    // Every overflow raised one interrupt that the handler took.
    EXPECT_EQ(irqs, Read16(0x04000104));
    // 100 frames of 280896 cycles hold 1714.45 periods of 16384 cycles.
    EXPECT_GE(irqs - irqsBefore, 1714u);
    EXPECT_LE(irqs - irqsBefore, 1715u);
}

// What a program sees of timers that start and of writes to running ones
// (rows of the timer_start cartridge; the same as the handheld and the peer
// emulator show).
TEST_F(TimerCartTest, StartsAndWritesToRunningTimersAsTheProgramSeesThem) {
    const std::vector<u8> cart = testing_support::ReadBytes(testing_support::CartPath("timer_start.gba"));
    ASSERT_FALSE(cart.empty());
    Insert(cart);
    for (int frame = 0; frame < 120; ++frame) RunFrame();
    const struct {
        const char* what;
        u32 expected;
    } rows[] = {
        {"no interrupt request at the start", 0},
        {"the count is the reload right after the start", 1},
        {"the first overflow requests the interrupt", 1},
        {"no carry into a counting-up timer at the start", 0},
        {"a reload written to a running timer leaves its count going on", 1},
        {"the new reload applies from the next overflow", 1},
        {"a new prescaler keeps the count", 1},
        {"a seconds clock shows 0 at frame 30", 0},
        {"and 1 at frame 90", 1},
    };
    for (u32 i = 0; i < std::size(rows); ++i) EXPECT_EQ(Read32(0x02000000 + 4 * i), rows[i].expected) << rows[i].what;
}

// The sound_ramp cartridge streams two ramps by sound DMA, one byte per
// timer 0 overflow (24000 Hz). Frames are run and each frame's mix pulled.
struct Stream {
    std::vector<u32> samplesPerFrame;
    std::vector<u8> left, right;
};

Stream RunStream(u32 frames) {
    Stream s;
    for (u32 i = 0; i < frames; ++i) {
        RunFrame();
        const u32 count = Sound.OutA.Count;
        std::vector<u8> mix(2 * count);
        MixSamples(mix.data(), count);
        s.samplesPerFrame.push_back(count);
        for (u32 k = 0; k < count; ++k) {
            s.left.push_back(mix[2 * k]);
            s.right.push_back(mix[2 * k + 1]);
        }
    }
    return s;
}

std::vector<u8> StateImage() {
    std::vector<u8> image(kStateImageSize);
    BuildStateImage(image.data());
    return image;
}

TEST_F(TimerCartTest, SoundStreamResumesAfterAStateRoundTrip) {
    Sound.Enabled = 1;
    const std::vector<u8> cart = testing_support::ReadBytes(testing_support::CartPath("sound_ramp.gba"));
    ASSERT_FALSE(cart.empty());
    Insert(cart);
    RunStream(6);
    ASSERT_EQ(Sound.RateA, 24000u);
    // The bytes standing in the FIFOs are not part of a state.
    const u32 queuedA = Sound.FifoA.Count, queuedB = Sound.FifoB.Count;
    ASSERT_GE(queuedA, 16u);
    ASSERT_GE(queuedB, 16u);
    ASSERT_FALSE(DmaChannelActive(1) || DmaChannelActive(2));
    const std::vector<u8> saved = StateImage();
    const Stream straight = RunStream(10);
    const std::vector<u8> straightEnd = StateImage();

    // A machine whose timers and sound are idle loads the state.
    GbaReset();
    RunFrame();
    ASSERT_EQ(Timers.State, 0u);
    ASSERT_EQ(Timers.Step, 0xFFFFFFFFu);
    ASSERT_TRUE(CheckStateImage(saved.data()));
    ApplyStateImage(saved.data());
    const Stream loaded = RunStream(10);

    EXPECT_EQ(loaded.samplesPerFrame, straight.samplesPerFrame) << "timer 0 keeps its rate and phase";
    // Its first overflow finds the FIFOs empty (a silent sample) and asks
    // for data; from then on the stream goes on where the DMA sources stood,
    // which the machine that ran on reached after the queued bytes.
    ASSERT_GT(loaded.left.size(), 4000u);
    EXPECT_EQ(loaded.left[0], 0x80);
    EXPECT_EQ(loaded.right[0], 0x80);
    auto goesOn = [](const std::vector<u8>& after, const std::vector<u8>& ranOn, u32 queued) {
        return std::equal(after.begin() + 1, after.end() - queued, ranOn.begin() + queued);
    };
    EXPECT_TRUE(goesOn(loaded.left, straight.left, queuedA)) << "channel A";
    EXPECT_TRUE(goesOn(loaded.right, straight.right, queuedB)) << "channel B";
    const std::vector<u8> loadedEnd = StateImage();
    EXPECT_TRUE(std::equal(loadedEnd.begin() + kTimerBlockOffset,
                           loadedEnd.begin() + kTimerBlockOffset + kTimerStateSize,
                           straightEnd.begin() + kTimerBlockOffset))
        << "the timers end where those of the machine that ran on do";
}

}  // namespace
