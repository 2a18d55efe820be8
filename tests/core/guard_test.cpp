// Code that runs off the end of a region stays inside host memory: the
// prefetch reaches the guard tail and holds there. (Under the sanitizer
// build any read past an array fails the test.)
#include <gtest/gtest.h>

#include "core/cpu/cpu_state.h"
#include "core/cpu/cpu_step.h"
#include "core/machine/bios.h"
#include "core/machine/io.h"
#include "core/machine/memory.h"
#include "tests/support/machine_fixture.h"

using testing_support::Words;

namespace {

class GuardTest : public MachineTest {
protected:
    // Steps until the PC stops moving; returns the address it holds at.
    static u32 RunUntilHeld() {
        u32 last = 0xFFFFFFFF;
        for (int i = 0; i < 64; ++i) {
            CpuStepFast();
            if (CurBank[15] == last) return CurrentInstructionAddress();
            last = CurBank[15];
        }
        return 0xFFFFFFFF;
    }
};

TEST_F(GuardTest, RunningOffTheEndOfIwramHolds) {
    for (u32 a = 0x03007FF0; a < 0x03008000; a += 4) Write32(a, 0xF0000000);
    CurBank[15] = 0x03007FF0;
    RefillPipeline();
    EXPECT_EQ(RunUntilHeld(), 0x03008000u);
}

TEST_F(GuardTest, RunningOffTheEndOfTheCartridgeHolds) {
    Insert(Words({0xF0000000, 0xF0000000, 0xF0000000}));
    EXPECT_EQ(RunUntilHeld(), 0x0800000Cu);
}

TEST_F(GuardTest, RunningOffTheEndOfTheBiosHolds) {
    for (u32 o = 0x3FF0; o < 0x4000; o += 4) StoreLe32(BiosImage.Image + o, 0xF0000000);
    SetCpuMode(ModeSupervisor);
    CurBank[15] = 0x3FF0;
    RefillPipeline();
    EXPECT_EQ(RunUntilHeld(), 0x4000u);
}

// The guard's halfwords are undefined THUMB encodings too. A cartridge of an
// odd number of halfwords runs its zero padding (a plain shift) first.
TEST_F(GuardTest, RunningOffTheEndInThumbStateHolds) {
    for (u32 a = 0x03007FF8; a < 0x03008000; a += 2) Write16(a, 0x46C0);  // mov r8, r8
    SetCpuMode(0x3F);
    CurBank[15] = 0x03007FF8;
    RefillPipeline();
    EXPECT_EQ(RunUntilHeld(), 0x03008000u);

    Insert({0xC0, 0x46, 0xC0, 0x46, 0xC0, 0x46});
    SetCpuMode(0x3F);
    CurBank[15] = 0x08000000;
    RefillPipeline();
    EXPECT_EQ(RunUntilHeld(), 0x08000008u);
}

TEST_F(GuardTest, EveryExecutableArrayEndsInTheGuardWord) {
    const u8* tails[] = {Ewram + kEwramSize, Iwram + kIwramSize, IoRam + kIoSize, PaletteRam + kPaletteSize,
                         Vram + kVramSize,   Oam + kOamSize,     DebugPrintBuffer + kPrintBufferSize,
                         BiosImage.Image + kBiosSize};
    for (const u8* tail : tails)
        EXPECT_EQ(LoadLe32(tail), kGuardWord);
}

}  // namespace
