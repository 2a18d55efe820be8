// States saved at awkward moments of a busy machine (THUMB code, the IRQ
// handler, the BIOS dispatcher, HBlank, VBlank, halt, a DMA transfer under
// way) come back exactly: the next 60 frames' registers, memories, I/O
// registers and pictures equal those of the machine that ran on.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/cpu/cpu_state.h"
#include "core/machine/bios.h"
#include "core/machine/debug_exec.h"
#include "core/machine/dma.h"
#include "core/machine/io.h"
#include "core/machine/machine.h"
#include "core/machine/renderer.h"
#include "core/machine/rom_image.h"
#include "core/machine/savestate.h"
#include "core/machine/scheduler.h"
#include "tests/state/state_support.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"

using namespace state_support;

namespace {

struct Point {
    const char* name;
    std::function<bool()> reached;
    bool debugMode = false;
};

// Shown by name in the test's listing (the listed names are ctest's names).
void PrintTo(const Point& point, std::ostream* out) { *out << point.name; }

class StatePointsTest : public MachineTest, public ::testing::WithParamInterface<Point> {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ASSERT_EQ(BiosImage.LoadBiosFile(testing_support::CartPath("state_bios.gba").c_str()), 0);
    }
    void TearDown() override {
        BiosImage.Clear();
        MachineTest::TearDown();
    }
    void StartBusyMachine() {
        auto rom = std::make_unique<RomImage>();
        ASSERT_EQ(rom->Load(testing_support::CartPath("state_busy.gba")), 0);
        InsertRom(rom.get());
        rom_ = std::move(rom);
    }
    testing_support::TempDir tmp_;
};

u16 Line() { return IoGet16(kRegVCount); }
bool InHBlank() { return (IoGet16(kRegDispStat) & 2) != 0; }

TEST_P(StatePointsTest, NextSixtyFramesComeBackBitForBit) {
    const Point& point = GetParam();
    StartBusyMachine();
    if (point.debugMode) SelectDebugMode();
    for (u32 i = 0; i < 3; ++i) Scheduler.RunFrameFn();
    u32 steps = 0;
    while (!point.reached() && steps < 2000000) {
        ASSERT_EQ(StepInstruction(), kStepDone);
        ++steps;
    }
    ASSERT_TRUE(point.reached()) << point.name << " never reached";

    const std::string path = tmp_.Path("point.sta");
    ASSERT_EQ(SaveState(path.c_str()), 1);
    const std::vector<Snapshot> straight = RunFrames(60);

    // Somewhere else entirely: a fresh start of the cartridge, some frames.
    StartBusyMachine();
    if (point.debugMode) SelectDebugMode();
    for (u32 i = 0; i < 7; ++i) Scheduler.RunFrameFn();
    ASSERT_EQ(LoadState(path.c_str()), kStateLoaded);
    const std::vector<Snapshot> loaded = RunFrames(60);
    for (size_t i = 0; i < straight.size(); ++i)
        ASSERT_EQ(Difference(straight[i], loaded[i], DrawnWhole(straight, i)), "") << point.name << ", frame " << i;
    EXPECT_NE(straight.front().image, straight.back().image) << "the machine kept changing";
}

// A transfer under way: the step that starts it leaves the CPU stalled, and
// one chunk of it runs as the run loop would.
bool DmaUnderWay() {
    if (Scheduler.PowerState != PowerDma) return false;
    Scheduler.CpuCycles += DmaStep();
    return Scheduler.PowerState == PowerDma;
}

INSTANTIATE_TEST_SUITE_P(
    Busy, StatePointsTest,
    ::testing::Values(Point{"THUMB main loop", [] { return InThumbState() && Line() == 30; }},
                      Point{"ARM interrupt handler", [] { return !InThumbState() && CurrentInstructionAddress() >= 0x08000000; }},
                      Point{"BIOS dispatcher", [] { return CurrentInstructionAddress() == 0x2C; }},
                      Point{"HBlank of line 100", [] { return Line() == 100 && InHBlank(); }},
                      Point{"VBlank", [] { return Line() == 200; }},
                      Point{"halt", [] { return Scheduler.PowerState == PowerHalt; }},
                      Point{"DMA starting", [] { return Scheduler.PowerState == PowerDma; }},
                      Point{"DMA under way", DmaUnderWay},
                      Point{"debug mode, line 150", [] { return Line() == 150 && !InHBlank(); }, true}),
    [](const ::testing::TestParamInfo<Point>& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name;
    });

}  // namespace
