// Debug execution: the debug step, debug SWIs, the PC breakpoint, profilers,
// the loop statistic and the step commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cpu/cpu_state.h"
#include "core/cpu/cpu_step.h"
#include "core/machine/bios.h"
#include "core/machine/debug_exec.h"
#include "core/machine/io.h"
#include "core/machine/lcd.h"
#include "core/machine/log.h"
#include "core/machine/machine.h"
#include "core/machine/memory.h"
#include "core/machine/scheduler.h"
#include "tests/support/machine_fixture.h"

using testing_support::ArmRecordingLcdEvent;
using testing_support::EventPcs;
using testing_support::RecordedLog;
using testing_support::Words;

namespace {

constexpr u32 kNop = 0xE1A00000;      // mov r0, r0
constexpr u32 kIdle = 0xEAFFFFFE;     // b .
constexpr u32 kAddR1 = 0xE2811001;    // add r1, r1, #1
constexpr u32 kReturn = 0xE1A0F00E;   // mov pc, lr
constexpr u32 kRom = 0x08000000;

constexpr u32 ArmSwi(u32 number) { return 0xEF000000 | (number << 16); }
// BL from the instruction at `from` to `to`.
constexpr u32 ArmBl(u32 from, u32 to) { return 0xEB000000 | (((to - from - 8) >> 2) & 0xFFFFFF); }

class DebugExecTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        SetLogFlags(0, 0, 0, 0, 1, 0, 0);
        SelectDebugMode();
        DebugExec.BreakpointAddr = kNoBreakpoint;
    }
    void TearDown() override {
        DebugExec.BreakpointAddr = kNoBreakpoint;
        BiosImage.Clear();
        MachineTest::TearDown();
    }
    // A cartridge of ARM words, reset and ready at its first instruction.
    void Load(std::initializer_list<u32> words) {
        Insert(Words(words));
        SelectDebugMode();
        RecordedLog().clear();
    }
    // Starts THUMB code at the address.
    void EnterThumbAt(u32 address) {
        SetCpuMode(Cpsr | kFlagT);
        CurBank[15] = address;
        RefillPipeline();
    }
};

TEST_F(DebugExecTest, BreakpointStopsOnceAtTheCurrentInstruction) {
    Load({kAddR1, kAddR1, kIdle});
    DebugExec.BreakpointAddr = kRom;
    EXPECT_EQ(CpuStepDebug(), 0u);
    EXPECT_EQ(CurrentInstructionAddress(), kRom) << "nothing executed";
    EXPECT_EQ(RecordedLog(), std::vector<std::string>{"BreakPoint"});
    EXPECT_GT(CpuStepDebug(), 0u) << "the resumed step executes it";
    EXPECT_EQ(CurBank[1], 1u);
    EXPECT_EQ(CurrentInstructionAddress(), kRom + 4);
}

TEST_F(DebugExecTest, NumberedBreakpointStopsOnceThenSkips) {
    Load({ArmSwi(0x93), kAddR1, kIdle});
    EXPECT_EQ(CpuStepDebug(), 0u);
    EXPECT_EQ(CurrentInstructionAddress(), kRom);
    EXPECT_EQ(RecordedLog(), std::vector<std::string>{"BreakPoint n\xB0" "3"});
    RecordedLog().clear();

    // The resumed step skips the SWI at no cost and executes the add.
    Insert(Words({kAddR1, kIdle}));
    const u32 addCycles = CpuStepFast();
    Load({ArmSwi(0x93), kAddR1, kIdle});
    ASSERT_EQ(CpuStepDebug(), 0u);
    EXPECT_EQ(CpuStepDebug(), addCycles);
    EXPECT_EQ(CurBank[1], 1u);
    EXPECT_EQ(CurrentInstructionAddress(), kRom + 8);
    EXPECT_EQ(RecordedLog(), std::vector<std::string>{"BreakPoint n\xB0" "3"}) << "logged once per stop";
}

TEST_F(DebugExecTest, NumberedBreakpointsInThumb) {
    Insert(Words({kIdle, 0x3101DF9F, 0xE7FE3101}));  // THUMB at +4: swi 0x9F; adds r1, #1; adds r1, #1; b .
    SelectDebugMode();
    EnterThumbAt(kRom + 4);
    RecordedLog().clear();
    EXPECT_EQ(CpuStepDebug(), 0u);
    EXPECT_EQ(RecordedLog(), std::vector<std::string>{"BreakPoint n\xB0" "15"});
    EXPECT_GT(CpuStepDebug(), 0u);
    EXPECT_EQ(CurBank[1], 1u);
    EXPECT_EQ(CurrentInstructionAddress(), kRom + 8);
}

TEST_F(DebugExecTest, ProfilerCountsTheInstructionsBetweenStartAndStop) {
    std::initializer_list<u32> program = {ArmSwi(0x5A), kAddR1, kAddR1, kAddR1, kAddR1, kAddR1, kAddR1,
                                          kAddR1,       kAddR1, kAddR1, kAddR1, ArmSwi(0x5B), kNop, kIdle};
    Load(program);
    u32 expected = 0;
    for (u32 i = 0; i < 10; ++i) expected += CpuStepDebug();  // the first includes SWI 0x5A
    EXPECT_EQ(DebugExec.ProfilerMask, 2);
    EXPECT_EQ(DebugExec.ProfilerCycles[1], expected);
    const u32 afterStop = CpuStepDebug();
    EXPECT_GT(afterStop, 0u);
    EXPECT_EQ(DebugExec.ProfilerMask, 0);
    EXPECT_EQ(DebugExec.ProfilerCycles[1], expected) << "the instruction after the stop does not count";
    EXPECT_EQ(RecordedLog(), std::vector<std::string>{"Profiling 1 length " + std::to_string(expected) + " cycles"});
    EXPECT_EQ(CurBank[1], 10u);
}

TEST_F(DebugExecTest, ProfilersRunIndependently) {
    Load({ArmSwi(0x58), ArmSwi(0x5E), kAddR1, ArmSwi(0x59), kAddR1, ArmSwi(0x5F), kNop, kIdle});
    const u32 first = CpuStepDebug();   // starts 0 and 3, add
    const u32 second = CpuStepDebug();  // stops 0, add
    const u32 third = CpuStepDebug();   // stops 3, nop
    EXPECT_GT(third, 0u);
    EXPECT_EQ(RecordedLog(), (std::vector<std::string>{"Profiling 0 length " + std::to_string(first) + " cycles",
                                                       "Profiling 3 length " + std::to_string(first + second) +
                                                           " cycles"}));
}

TEST_F(DebugExecTest, UnknownDebugSwisAreLoggedAndSkipped) {
    Load({ArmSwi(0x60), ArmSwi(0x51), ArmSwi(0x8F), kAddR1, kIdle});
    EXPECT_GT(CpuStepDebug(), 0u) << "one step runs all three and the add";
    EXPECT_EQ(CurBank[1], 1u);
    EXPECT_EQ(RecordedLog(), (std::vector<std::string>{"SWI 0x60 (unknown debug instruction n\xB0" "16)",
                                                       "SWI 0x51 (unknown debug instruction n\xB0" "1)",
                                                       "SWI 0x8F (unknown debug instruction n\xB0" "63)"}));
}

TEST_F(DebugExecTest, PrintLogsTheBufferAsItStands) {
    Load({ArmSwi(0x50), kNop, ArmSwi(0x50), kIdle});
    const char text[] = "100% %s %d \xB0";
    std::memcpy(DebugPrintBuffer, text, sizeof text);
    CpuStepDebug();
    // A text without a zero byte is cut to what a log line holds.
    std::memset(DebugPrintBuffer, 'x', kPrintBufferSize);
    CpuStepDebug();
    ASSERT_EQ(RecordedLog().size(), 2u);
    EXPECT_EQ(RecordedLog()[0], text);
    EXPECT_EQ(RecordedLog()[1], std::string(kLogBufferSize - 1, 'x'));
    EXPECT_EQ(DebugPrintBuffer[0], 'x') << "the buffer is not cleared";
}

TEST_F(DebugExecTest, DebugSwisLogNothingWithoutTheirSwitches) {
    Load({ArmSwi(0x50), ArmSwi(0x60), ArmSwi(0x58), ArmSwi(0x59), ArmSwi(0x90), kAddR1, kIdle});
    SetLogFlags(1, 1, 1, 1, 0, 1, 1);
    EXPECT_EQ(CpuStepDebug(), 0u) << "the numbered breakpoint still stops";
    EXPECT_GT(CpuStepDebug(), 0u);
    EXPECT_TRUE(RecordedLog().empty());
}

TEST_F(DebugExecTest, FastModeSkipsDebugSwis) {
    Load({ArmSwi(0x90), ArmSwi(0x50), kAddR1, kIdle});
    SelectFastMode();
    RunFrame();
    RunFrame();
    EXPECT_EQ(CurBank[1], 1u);
    EXPECT_TRUE(RecordedLog().empty());
}

TEST_F(DebugExecTest, BreakpointOnANumberedBreakpointStopsOncePerKind) {
    Load({kNop, ArmSwi(0x92), kAddR1, kIdle});
    DebugExec.BreakpointAddr = kRom + 4;
    EXPECT_GT(CpuStepDebug(), 0u);
    EXPECT_EQ(CpuStepDebug(), 0u);
    EXPECT_EQ(CpuStepDebug(), 0u);
    EXPECT_GT(CpuStepDebug(), 0u) << "the third try runs on";
    EXPECT_EQ(CurBank[1], 1u);
    EXPECT_EQ(RecordedLog(), (std::vector<std::string>{"BreakPoint", "BreakPoint n\xB0" "2"}));
    // The frame runs on past both from now on.
    EXPECT_EQ(RunFrameDebug(), 0u);
}

TEST_F(DebugExecTest, LatchDoesNotSkipANewBreakpointsFirstHit) {
    // 0: add; 4: add; 8: b 0
    Load({kAddR1, kAddR1, 0xEAFFFFFC, kIdle});
    DebugExec.BreakpointAddr = kRom;
    ASSERT_EQ(CpuStepDebug(), 0u);
    // The user moves the breakpoint; its first hit stops.
    DebugExec.BreakpointAddr = kRom + 4;
    EXPECT_GT(CpuStepDebug(), 0u);
    EXPECT_EQ(CpuStepDebug(), 0u);
    EXPECT_EQ(CurrentInstructionAddress(), kRom + 4);

    // Stopped at a breakpoint, the user moves the PC away; when the program
    // comes back to the breakpoint, it stops there.
    DebugExec.BreakpointAddr = kRom;
    Load({kAddR1, kAddR1, 0xEAFFFFFC, kIdle});
    ASSERT_EQ(CpuStepDebug(), 0u);
    JumpTo(kRom + 8 + 8);  // r15 reads the value: the branch at +8 runs next
    ASSERT_EQ(CurrentInstructionAddress(), kRom + 8);
    EXPECT_GT(CpuStepDebug(), 0u);
    EXPECT_EQ(CurrentInstructionAddress(), kRom);
    EXPECT_EQ(CpuStepDebug(), 0u) << "a latch left from the earlier stop must not let it pass";
}

TEST_F(DebugExecTest, NumberedBreakpointStopsRunFrameDebugAndResumes) {
    Load({kAddR1, ArmSwi(0xA0), kAddR1, kIdle});
    EXPECT_EQ(RunFrameDebug(), 0u) << "the short frame after a reset";
    EXPECT_EQ(RunFrameDebug(), 1u);
    EXPECT_EQ(CurrentInstructionAddress(), kRom + 4);
    EXPECT_EQ(CurBank[1], 1u);
    EXPECT_EQ(RunFrameDebug(), 0u);
    EXPECT_EQ(CurBank[1], 2u);
    EXPECT_EQ(RecordedLog(), std::vector<std::string>{"BreakPoint n\xB0" "16"});
}

TEST_F(DebugExecTest, ResetClearsDebugStateButKeepsTheBreakpoint) {
    Load({ArmSwi(0x58), ArmSwi(0x55), ArmSwi(0x90), kIdle});
    DebugExec.BreakpointAddr = 0x08001000;
    EXPECT_EQ(CpuStepDebug(), 0u);
    EXPECT_EQ(DebugExec.ProfilerMask, 1);
    EXPECT_EQ(DebugExec.LoopCallCount, 1);
    EXPECT_EQ(DebugExec.BreakLatch, 1);
    DebugExec.LoopStatFrames = 9;
    DebugExec.ProfilerCycles[0] = 1234;
    GbaReset();
    EXPECT_EQ(DebugExec.ProfilerMask, 0);
    EXPECT_EQ(DebugExec.LoopCallCount, 0);
    EXPECT_EQ(DebugExec.LoopStatFrames, 0);
    EXPECT_EQ(DebugExec.BreakLatch, 0);
    EXPECT_EQ(DebugExec.SwiBreakLatch, 0);
    EXPECT_EQ(DebugExec.ProfilerCycles[0], 1234u) << "a reset does not touch the counts";
    EXPECT_EQ(DebugExec.BreakpointAddr, 0x08001000u);
}

TEST_F(DebugExecTest, LoopStatistic) {
    struct Row {
        u16 calls;
        u8 frames;
        const char* logged;  // null: nothing
        u16 callsAfter;
        u8 framesAfter;
    };
    const Row rows[] = {
        {600, 59, "10.0000 loop call per/VBlank", 0, 0},
        {100, 58, nullptr, 100, 59},
        {0, 255, nullptr, 0, 0},  // with no calls the frame count wraps
        {0, 100, nullptr, 0, 101},
        {7, 254, "0.0275 loop call per/VBlank", 0, 0},
        {7, 255, nullptr, 7, 0},  // the wrapped count is below 60 again
    };
    for (const Row& r : rows) {
        RecordedLog().clear();
        DebugExec.LoopCallCount = r.calls;
        DebugExec.LoopStatFrames = r.frames;
        LoopStatTick();
        EXPECT_EQ(DebugExec.LoopCallCount, r.callsAfter) << r.calls << "/" << int(r.frames);
        EXPECT_EQ(DebugExec.LoopStatFrames, r.framesAfter) << r.calls << "/" << int(r.frames);
        EXPECT_EQ(RecordedLog(), r.logged ? std::vector<std::string>{r.logged} : std::vector<std::string>{});
    }
}

TEST_F(DebugExecTest, StepInstructionRunsExactlyOneInstruction) {
    Load({kAddR1, kAddR1, kAddR1, kIdle});
    for (u32 i = 1; i <= 3; ++i) {
        EXPECT_EQ(StepInstruction(), kStepDone);
        EXPECT_EQ(CurBank[1], i);
        EXPECT_EQ(CurrentInstructionAddress(), kRom + 4 * i);
    }
    DebugExec.BreakpointAddr = kRom + 12;
    EXPECT_EQ(StepInstruction(), kStepStopped);
    EXPECT_EQ(CurrentInstructionAddress(), kRom + 12);
    EXPECT_EQ(StepInstruction(), kStepDone) << "the resumed step passes the breakpoint";
}

// Stepping meets each LCD event between the same two instructions as the
// debug run loop, also when the event falls due exactly at an instruction's
// end.
TEST_F(DebugExecTest, StepInstructionMeetsEventsWhereTheDebugLoopDoes) {
    for (u32 lcd : {6u, 8u, 9u, 12u, 13u}) {
        u32 loopPc = 0;
        for (bool stepping : {false, true}) {
            // NV words are never executed and cost a ROM fetch each.
            Load({0xF0000000, 0xF0000000, 0xF0000000, 0xF0000000, 0xF0000000, 0xF0000000, kIdle});
            EventPcs.clear();
            ArmRecordingLcdEvent(lcd);
            if (!stepping) {
                RunFrameDebug();
                ASSERT_EQ(EventPcs.size(), 1u);
                loopPc = EventPcs[0];
                continue;
            }
            for (u32 i = 0; i < 5 && EventPcs.empty(); ++i) EXPECT_EQ(StepInstruction(), kStepDone);
            ASSERT_EQ(EventPcs.size(), 1u) << "lcd " << lcd;
            EXPECT_EQ(EventPcs[0], loopPc) << "lcd " << lcd;
        }
    }
}

TEST_F(DebugExecTest, StepInstructionWhileHaltedRunsToTheWakingInterrupt) {
    BiosImage.InstallBuiltinBios();
    Load({0xE3A00301, 0xE3A01008, 0xE1C010B4,  // DISPSTAT: VBlank IRQ
          0xE2802C02, 0xE3A01001, 0xE1C210B0, 0xE1C210B8,  // IE = VBlank, IME = 1
          0xE3A03403, 0xE2833C7F, 0xE28330FC, 0xE28F4010, 0xE5834000,  // handler address at 0x03007FFC
          0xE3A05000, 0xE5C05301,  // HALTCNT: halt
          0xE2866001, kIdle,       // add r6, r6, #1
          0xE3A01301, 0xE2811C02, 0xE3A02001, 0xE1C120B2, 0xE12FFF1E});  // handler: acknowledge, return
    u32 steps = 0;
    while (Scheduler.PowerState != PowerHalt && steps++ < 20) ASSERT_EQ(StepInstruction(), kStepDone);
    ASSERT_EQ(Scheduler.PowerState, PowerHalt);
    EXPECT_EQ(StepInstruction(), kStepDone);
    EXPECT_EQ(Scheduler.PowerState, PowerNormal);
    EXPECT_EQ(Cpsr & kModeMask, ModeIrq) << "the first instruction after the wake is the interrupt's";
    EXPECT_EQ(IoGet16(kRegVCount), 160);
    EXPECT_EQ(CurBank[6], 0u);
    for (steps = 0; CurBank[6] == 0 && steps < 200; ++steps) StepInstruction();
    EXPECT_EQ(CurBank[6], 1u) << "back from the handler, the program goes on after the halt";
    EXPECT_EQ(Cpsr & kModeMask, ModeSystem);
}

TEST_F(DebugExecTest, StepInstructionGivesUpOnASleepingCpu) {
    Load({kAddR1, kIdle});
    RunFrameDebug();
    SetPowerState(PowerStop);
    RecordedLog().clear();
    EXPECT_EQ(StepInstruction(), kStepLimit);
    EXPECT_EQ(Lcd.FrameDone, 1) << "a frame's worth of events ran";
    EXPECT_EQ(CurBank[1], 1u);
    EXPECT_EQ(RecordedLog(), std::vector<std::string>{"Step stopped after a frame: no instruction ran"});
    EXPECT_EQ(RunToNextLine(), kStepLimit);
    RecordedLog().clear();
    EXPECT_EQ(StepOver(), kStepLimit);
    EXPECT_EQ(RecordedLog(), std::vector<std::string>{"Step over stopped after a frame: the call has not returned"});
}

TEST_F(DebugExecTest, StepOverFollowsACallUntilItReturns) {
    // 0: bl 0x10; 4: add; 8: b .; 0x10: add, add, mov pc, lr
    Load({ArmBl(kRom, kRom + 0x10), kAddR1, kIdle, kNop, kAddR1, kAddR1, kReturn});
    EXPECT_EQ(StepOver(), kStepDone);
    EXPECT_EQ(CurrentInstructionAddress(), kRom + 4);
    EXPECT_EQ(CurBank[1], 2u) << "the whole subroutine ran";
    EXPECT_EQ(StepOver(), kStepDone) << "a plain instruction is one step";
    EXPECT_EQ(CurBank[1], 3u);
    EXPECT_EQ(CurrentInstructionAddress(), kRom + 8);
}

TEST_F(DebugExecTest, StepOverStopsAtABreakpointInTheCall) {
    Load({ArmBl(kRom, kRom + 0x10), kAddR1, kIdle, kNop, kAddR1, kAddR1, kReturn});
    DebugExec.BreakpointAddr = kRom + 0x14;
    EXPECT_EQ(StepOver(), kStepStopped);
    EXPECT_EQ(CurrentInstructionAddress(), kRom + 0x14);
    EXPECT_EQ(CurBank[1], 1u);
    EXPECT_EQ(RecordedLog(), std::vector<std::string>{"BreakPoint"});
}

TEST_F(DebugExecTest, StepOverGivesUpOnACallThatNeverReturns) {
    Load({ArmBl(kRom, kRom + 0x10), kAddR1, kIdle, kNop, kIdle});
    EXPECT_EQ(StepOver(), kStepLimit);
    EXPECT_EQ(CurrentInstructionAddress(), kRom + 0x10);
    EXPECT_EQ(RecordedLog(), std::vector<std::string>{"Step over stopped after a frame: the call has not returned"});
}

TEST_F(DebugExecTest, StepOverOnTheFirstHalfOfAThumbBlRunsThatHalfAlone) {
    // THUMB at +4: bl +8 (two halves), adds r1, #1; b .; subroutine at +0x10:
    // adds r1, #1; bx lr
    Insert(Words({kIdle, 0xF804F000, 0xE7FE3101, 0x00000000, 0x47703101}));
    SelectDebugMode();
    EnterThumbAt(kRom + 4);
    EXPECT_EQ(StepOver(), kStepDone);
    EXPECT_EQ(CurrentInstructionAddress(), kRom + 6) << "the first half ran alone";
    EXPECT_EQ(StepOver(), kStepDone);
    EXPECT_EQ(CurrentInstructionAddress(), kRom + 8) << "the second half ran with the subroutine";
    EXPECT_EQ(CurBank[1], 1u);
}

TEST_F(DebugExecTest, RunToNextLine) {
    std::vector<u32> program(400, kAddR1);
    program.push_back(0xEA000000 | ((-402) & 0xFFFFFF));  // back to the start
    std::vector<u8> bytes;
    for (u32 w : program)
        for (u32 i = 0; i < 4; ++i) bytes.push_back(static_cast<u8>(w >> (8 * i)));
    Insert(bytes);
    SelectDebugMode();
    RunFrameDebug();
    RunFrame();
    ASSERT_EQ(IoGet16(kRegVCount), 0);
    const u32 before = CurBank[1];
    EXPECT_EQ(RunToNextLine(), kStepDone);
    EXPECT_EQ(CurBank[1], before + 1) << "right after a frame the flag is already set: one instruction";
    EXPECT_EQ(Lcd.LineStarted, 0);

    EXPECT_EQ(RunToNextLine(), kStepDone);
    EXPECT_EQ(IoGet16(kRegVCount), 1);
    EXPECT_EQ(IoGet16(kRegDispStat) & 2, 0) << "the new line is drawing, past its predecessor's HBlank";
    EXPECT_GT(Scheduler.LcdCountdown, 900u) << "the step stopped right after the line began";
    EXPECT_EQ(Lcd.LineStarted, 0);
}

}  // namespace
