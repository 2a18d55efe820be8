// Busy-wait loops skipped against every iteration run. The wait_* test
// cartridges (tests/carts/cpu/wait_loops.s) each wait in one kind of loop:
// polling VCOUNT, DISPSTAT or IF, a work-RAM flag that an interrupt handler
// or DMA sets, KEYINPUT while the keys change, or a branch to itself, in
// THUMB and ARM, from ROM and from IWRAM, with timer and sound DMA events
// in between. Each runs from reset once with the skipping on and once off;
// after every frame the savestate image (registers of every bank, the
// cycle counters, memory, devices), the picture and the frame's sound must
// be the same byte for byte, and the skipping must have skipped. Loops that
// look like waits but store, read a timer's counter or count in a register
// must not be skipped at all. In debug mode nothing is skipped: a
// breakpoint inside a wait loop stops there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/cpu/cpu_state.h"
#include "core/machine/bios.h"
#include "core/machine/debug_exec.h"
#include "core/machine/machine.h"
#include "core/machine/memory.h"
#include "core/machine/renderer.h"
#include "core/machine/savestate.h"
#include "core/machine/scheduler.h"
#include "core/machine/sound_fifo.h"
#include "core/machine/wait_loop.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"

namespace {

// The cartridges' state words (wait_loops.s).
constexpr u32 kState = 0x03006000;
constexpr u32 kPasses = kState + 0x00;
constexpr u32 kWaitHead = kState + 0x0C;

constexpr u32 kFrames = 48;

// The keys held in each frame of the KEYINPUT cartridge (bit set = held):
// changes on single frames, on consecutive frames and after long holds.
u16 KeysAt(u32 frame) {
    if (frame < 5) return 0;
    if (frame < 6) return 0x001;   // A
    if (frame < 12) return 0x003;  // A and B
    if (frame < 13) return 0;
    if (frame < 20) return 0x040;  // up
    if (frame < 30) return 0;
    return (frame / 3) & 1 ? 0x200 : 0x010;  // L and right by turns
}

struct FrameRecord {
    std::vector<u8> state;
    std::vector<u16> picture;
    std::vector<u8> sound;
};

FrameRecord Record() {
    FrameRecord r;
    r.state.resize(kStateImageSize);
    BuildStateImage(r.state.data());
    r.picture.assign(&FrameBuffer[0][0], &FrameBuffer[0][0] + kScreenWidth * kScreenHeight);
    const u32 count = Sound.OutA.Count;
    r.sound.resize(2 * count);
    MixSamples(r.sound.data(), count);
    return r;
}

// The first difference of two frames, or "" when they are the same.
std::string Difference(const FrameRecord& skipped, const FrameRecord& every) {
    char text[160];
    for (size_t i = 0; i < skipped.state.size(); ++i)
        if (skipped.state[i] != every.state[i]) {
            std::snprintf(text, sizeof text, "state byte %zu: %02X skipping, %02X running every iteration", i,
                          skipped.state[i], every.state[i]);
            return text;
        }
    if (skipped.picture != every.picture) return "the pictures differ";
    if (skipped.sound != every.sound) return "the sound differs";
    return "";
}

class WaitLoopTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        savedBios_ = BiosImage;
        BiosImage.InstallBuiltinBios();
    }
    void TearDown() override {
        WaitLoops.Enabled = true;
        SetBreakpoint(kNoBreakpoint);
        SelectFastMode();
        BiosImage = savedBios_;
        MachineTest::TearDown();
    }

    // Runs the cartridge from reset for kFrames frames in fast mode, the
    // skipping on or off; returns the iterations skipped.
    u64 Run(const std::string& name, bool skip, std::vector<FrameRecord>* frames) {
        const std::vector<u8> cart = testing_support::ReadBytes(testing_support::CartPath("wait_" + name + ".gba"));
        EXPECT_FALSE(cart.empty()) << name;
        WaitLoops.Enabled = skip;
        // The reset frame draws no line: it would show the last run's picture.
        std::memset(FrameBuffer, 0, sizeof FrameBuffer);
        Insert(cart);
        const u64 before = WaitLoops.IterationsSkipped;
        for (u32 f = 0; f < kFrames; ++f) {
            testing_support::PressedKeys = name == "thumb_rom_keys" ? KeysAt(f) : 0;
            RunFrame();
            frames->push_back(Record());
        }
        return WaitLoops.IterationsSkipped - before;
    }

    // Both runs; false at the first frame that differs.
    bool Compare(const std::string& name, u64* skipped) {
        std::vector<FrameRecord> withSkips, every;
        *skipped = Run(name, true, &withSkips);
        const u32 passes = Read32(kPasses);
        EXPECT_EQ(Run(name, false, &every), 0u);
        EXPECT_EQ(Read32(kPasses), passes) << name;
        EXPECT_GE(passes, name == "thumb_rom_keys" ? 11u : 30u) << name << ": the program hardly ran";
        for (u32 f = 0; f < kFrames; ++f) {
            const std::string difference = Difference(withSkips[f], every[f]);
            if (!difference.empty()) {
                ADD_FAILURE() << name << ", frame " << f << ": " << difference;
                return false;
            }
        }
        return true;
    }

    BiosImageArea savedBios_;
};

TEST_F(WaitLoopTest, WaitsAreSkippedWithTheSameMachineAtEveryFrame) {
    static const char* const kWaits[] = {
        "thumb_rom_vcount", "arm_rom_vcount",   "thumb_iwram_hblank",   "arm_iwram_line", "arm_rom_if",
        "thumb_rom_irq_flag", "arm_iwram_dma_flag", "thumb_rom_keys", "arm_iwram_timer_flag", "thumb_rom_self",
    };
    for (const char* name : kWaits) {
        u64 skipped = 0;
        Compare(name, &skipped);
        EXPECT_GT(skipped, 1000u) << name << ": the wait was not skipped";
    }
}

TEST_F(WaitLoopTest, LoopsThatStoreReadATimerOrCountAreNotSkipped) {
    for (const char* name : {"arm_rom_store", "thumb_rom_timer", "arm_iwram_count"}) {
        u64 skipped = 1;
        Compare(name, &skipped);
        EXPECT_EQ(skipped, 0u) << name;
    }
}

// The sound DMA of arm_rom_vcount plays while the CPU waits: the frames
// compared above carry sound.
TEST_F(WaitLoopTest, SoundPlaysWhileTheWaitIsSkipped) {
    std::vector<FrameRecord> frames;
    Run("arm_rom_vcount", true, &frames);
    size_t samples = 0;
    for (const FrameRecord& f : frames) samples += f.sound.size() / 2;
    EXPECT_GT(samples, 60u * (kFrames - 2));  // 4096 a second
}

// Debug mode runs every iteration: a breakpoint on the first instruction of
// a wait loop stops there on each pass, one iteration apart.
TEST_F(WaitLoopTest, ABreakpointInsideAWaitLoopStopsThere) {
    const std::vector<u8> cart = testing_support::ReadBytes(testing_support::CartPath("wait_thumb_rom_vcount.gba"));
    ASSERT_FALSE(cart.empty());
    Insert(cart);
    for (int f = 0; f < 3; ++f) RunFrame();
    const u32 head = Read32(kWaitHead);
    ASSERT_EQ(head >> 24, 0x08u);
    SelectDebugMode();
    SetBreakpoint(head);
    const u64 skippedBefore = WaitLoops.IterationsSkipped;
    int stops = 0;
    for (int f = 0; f < 3 && stops < 5; ++f)
        while (stops < 5 && RunFrameDebug() == 1) {
            EXPECT_EQ(CurrentInstructionAddress(), head);
            ++stops;
        }
    EXPECT_EQ(stops, 5);
    EXPECT_EQ(WaitLoops.IterationsSkipped, skippedBefore);
    // A step from the breakpoint runs the one instruction.
    u64 elapsed = 0;
    EXPECT_EQ(StepOneInstruction(&elapsed), kStepDone);
    EXPECT_EQ(CurrentInstructionAddress(), head + 2);
}

}  // namespace
