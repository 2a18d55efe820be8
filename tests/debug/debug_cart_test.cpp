// Test cartridges using the debug interface: prints, numbered breakpoints
// that stop the debug frame, and the loop statistic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cpu/cpu_state.h"
#include "core/machine/debug_exec.h"
#include "core/machine/log.h"
#include "core/machine/machine.h"
#include "core/machine/memory.h"
#include "core/machine/rom_image.h"
#include "core/machine/scheduler.h"
#include "tests/support/machine_fixture.h"

using testing_support::RecordedLog;

namespace {

class DebugCartTest : public MachineTest {
protected:
    void LoadCart(const std::string& name) {
        auto rom = std::make_unique<RomImage>();
        ASSERT_EQ(rom->Load(testing_support::CartPath(name)), 0) << name;
        InsertRom(rom.get());
        rom_ = std::move(rom);
        SetLogFlags(0, 0, 0, 0, 1, 0, 0);
        RecordedLog().clear();
    }
    u32 Stage() const { return PeekMemory32(0x03000000); }
};

TEST_F(DebugCartTest, PrintsAndNumberedBreakpointsStopTheDebugFrame) {
    LoadCart("debug_swi.gba");
    SelectDebugMode();
    u32 frames = 0;
    auto runUntilStop = [&] {
        for (u32 i = 0; i < 10; ++i, ++frames)
            if (RunFrameDebug() == 1) return true;
        return false;
    };
    ASSERT_TRUE(runUntilStop());
    EXPECT_EQ(Stage(), 1u);
    EXPECT_FALSE(InThumbState());
    EXPECT_EQ(RecordedLog(), (std::vector<std::string>{"ARM says 100% \"hello\" at 25\xB0" "C", "BreakPoint n\xB0" "7"}));
    RecordedLog().clear();

    ASSERT_TRUE(runUntilStop());
    EXPECT_EQ(Stage(), 3u);
    EXPECT_TRUE(InThumbState());
    EXPECT_EQ(RecordedLog(), (std::vector<std::string>{"THUMB: %s %d stay as they are", "BreakPoint n\xB0" "1"}));
    RecordedLog().clear();

    EXPECT_FALSE(runUntilStop()) << "past the last breakpoint the frames run on";
    EXPECT_EQ(Stage(), 4u);
    EXPECT_TRUE(RecordedLog().empty());
}

TEST_F(DebugCartTest, FastModeRunsThroughWithoutStopsOrLines) {
    LoadCart("debug_swi.gba");
    SelectFastMode();
    SetLogFlags(1, 1, 1, 1, 1, 1, 1);
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(Scheduler.RunFrameFn(), 0u);
    EXPECT_EQ(Stage(), 4u);
    EXPECT_TRUE(RecordedLog().empty());
}

TEST_F(DebugCartTest, LoopStatisticAfterSixtyFrames) {
    LoadCart("debug_loop.gba");
    SelectDebugMode();
    for (u32 i = 0; i < 61; ++i) ASSERT_EQ(RunFrameDebug(), 0u);
    EXPECT_EQ(RecordedLog(), std::vector<std::string>{"10.0000 loop call per/VBlank"});
    EXPECT_EQ(DebugExec.LoopStatFrames, 0);
}

}  // namespace
