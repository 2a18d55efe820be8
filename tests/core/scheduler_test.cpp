// The run loops and the event scheduler, the machine reset and the mode
// selection.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/cpu/cpu_state.h"
#include "core/cpu/cpu_step.h"
#include "core/machine/callbacks.h"
#include "core/machine/dma.h"
#include "core/machine/io.h"
#include "core/machine/irq.h"
#include "core/machine/lcd.h"
#include "core/machine/log.h"
#include "core/machine/machine.h"
#include "core/machine/scheduler.h"
#include "core/machine/sound_fifo.h"
#include "core/machine/timers.h"
#include "tests/support/machine_fixture.h"

using testing_support::ArmRecordingLcdEvent;
using testing_support::EventPcs;
using testing_support::RecordingLcdEvent;
using testing_support::Words;

namespace {

// Checks when the run loops stop for events and what the scheduler's counters hold afterwards.
// CpuCycles counts up as instructions run, while the LCD and timer countdowns say how far off
// their events are; EventLimit is the point at which a loop must turn to an event pass. Most
// timing tests arm an LCD event that records the program counter, so the recorded address shows
// how many 4-cycle instructions ran before it. Scheduler, Lcd, Timers, Irq and EmuCallbacks are
// globals, so a test that plants its own function or count must set up everything it relies on.
// The last tests cover reset, missing callbacks and logging by mode.
class SchedulerTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // The list is global, and the tests expect exactly one entry, so addresses recorded by an
        // earlier test must go.
        EventPcs.clear();
        // NV words are never executed: each costs a ROM fetch (4 cycles).
        Insert(Words({0xF0000000, 0xF0000000, 0xF0000000, 0xF0000000, 0xF0000000, 0xF0000000}));
    }
};

TEST_F(SchedulerTest, FastLoopRunsOneMoreInstructionOnExactEquality) {
    // The fast loop leaves only once the count has passed the limit: at 8 it still continues, and
    // the event sees 12 cycles and the address 0x0800000C.
    ArmRecordingLcdEvent(8);
    EXPECT_EQ(RunFrame(), 0u);
    ASSERT_EQ(EventPcs.size(), 1u);
    EXPECT_EQ(EventPcs[0], 0x0800000Cu) << "two instructions reach 8 cycles, the fast loop runs a third";
}

TEST_F(SchedulerTest, DebugLoopHandlesTheEventFirstOnExactEquality) {
    SelectDebugMode();
    // With the same countdown the debug loop stops as soon as the count reaches 8, so the event
    // comes one instruction earlier than in the fast loop.
    ArmRecordingLcdEvent(8);
    EXPECT_EQ(RunFrameDebug(), 0u);
    ASSERT_EQ(EventPcs.size(), 1u);
    EXPECT_EQ(EventPcs[0], 0x08000008u);
}

TEST_F(SchedulerTest, BothLoopsAgreeWhenTheCountdownIsNotHitExactly) {
    for (const bool debug : {false, true}) {
        // The program is inserted again for each pass so that both loops start from the same
        // address.
        Insert(Words({0xF0000000, 0xF0000000, 0xF0000000, 0xF0000000}));
        EventPcs.clear();
        // After two instructions the count is 8, short of 9; the third takes it to 12, past the
        // limit for either comparison.
        ArmRecordingLcdEvent(9);
        EXPECT_EQ(debug ? RunFrameDebug() : RunFrame(), 0u);
        ASSERT_EQ(EventPcs.size(), 1u);
        EXPECT_EQ(EventPcs[0], 0x0800000Cu) << "debug=" << debug;
    }
}

TEST_F(SchedulerTest, FirstFrameAfterResetEndsAfterOneInstruction) {
    // After a reset the LCD countdown is 0 and its event is LcdLastLine. The fast loop runs one
    // instruction on the equality 0 = 0, and the event then ends the frame and puts the line
    // counter at 0.
    EXPECT_EQ(RunFrame(), 0u);
    EXPECT_EQ(CurrentInstructionAddress(), 0x08000004u);
    EXPECT_EQ(IoGet16(kRegVCount), 0);
}

TEST_F(SchedulerTest, EventPassSubtractsTheSmallestCounter) {
    Lcd.EventFn = RecordingLcdEvent;
    Scheduler.CpuCycles = 30;
    // A countdown of 0 is due, so the LCD event runs first and reloads it. The smallest count left
    // is the CPU's 30, which is then taken from all three: 30 to 0, 50 to 20 and the reloaded 1000
    // to 970.
    Scheduler.LcdCountdown = 0;
    Scheduler.TimerCountdown = 50;
    EventPassOnce();
    EXPECT_EQ(EventPcs.size(), 1u);
    EXPECT_EQ(Scheduler.CpuCycles, 0u);
    EXPECT_EQ(Scheduler.TimerCountdown, 20u);
    EXPECT_EQ(Scheduler.LcdCountdown, 970u);
}

TEST_F(SchedulerTest, TimerEventTakesTheSignedMinimumOfTheCountdowns) {
    static u32 stepSeen;
    stepSeen = 0;
    // The old step of 500 must have been replaced before the tick routine is called, which is why
    // the value is captured inside it.
    Timers.TickFn = [] { stepSeen = Timers.Step; };
    Timers.Step = 500;
    Timers.State = TimerEnableBit(2) | TimerEnableBit(3) | TimerEnableBit(1) | TimerCountUpBit(1);
    Timers.Remaining[2] = 200;
    // Compared as unsigned numbers this would be far larger than timer 2's 200 and lose; as signed
    // numbers it is the smallest.
    Timers.Remaining[3] = 0x90000000;  // negative difference: earlier than the step
    // A timer that counts up overflows with its predecessor: the countdown
    // it kept from counting down is no event.
    Timers.Remaining[1] = 100;
    Lcd.EventFn = RecordingLcdEvent;
    Scheduler.LcdCountdown = 5000;
    // A timer countdown of 0 makes the timer event due in this very pass.
    Scheduler.TimerCountdown = 0;
    Scheduler.CpuCycles = 0;
    EventPassOnce();
    EXPECT_EQ(stepSeen, 0x90000000u) << "the tick routine sees the step";
    TimerReset();
}

TEST_F(SchedulerTest, HaltedCpuTurnsEveryPassIntoAnEventPass) {
    GbaReset();
    // The frame after a reset ends after one instruction, so it is run off here to make the next
    // one a full frame.
    RunFrame();  // the reset frame
    Scheduler.PowerState = PowerHalt;
    // With no bit set, neither the CPU, DMA nor the timers take part, and the frame must be
    // carried by the LCD events alone.
    Scheduler.EventMask = 0;
    const u32 pc = CurBank[15];
    EXPECT_EQ(RunFrame(), 0u);
    EXPECT_EQ(CurBank[15], pc) << "no instruction ran";
    EXPECT_EQ(IoGet16(kRegVCount), 0) << "a whole frame of LCD events ran";
    EXPECT_EQ(Scheduler.CpuCycles, 0xFFFFFFFFu) << "idle countdowns reset at the frame's end";
    EXPECT_EQ(Scheduler.TimerCountdown, 0xFFFFFFFFu);
    EXPECT_EQ(RunFrame(), 0u) << "a frame that starts asleep begins with an event pass";
}

TEST_F(SchedulerTest, DebugStopLeavesTheMachineUnchanged) {
    // The step function is global and has to be put back at the end, or later steps would keep
    // reporting a stop.
    u32 (*saved)() = Scheduler.CpuStepFn;
    // A step that returns 0 cycles is the request to stop; the debug loop then returns 1 instead
    // of the 0 of a finished frame.
    Scheduler.CpuStepFn = [] { return 0u; };
    SelectNextLineDebug();
    Scheduler.RunFrameFn = RunFrameDebug;
    // The LCD event is kept well away, so a changed counter or program counter could only come
    // from the stop itself.
    ArmRecordingLcdEvent(100);
    Scheduler.CpuCycles = 0;
    const u32 pc = CurBank[15], op = ArmOpcode;
    EXPECT_EQ(RunFrameDebug(), 1u);
    EXPECT_EQ(CurBank[15], pc);
    EXPECT_EQ(ArmOpcode, op);
    EXPECT_EQ(Scheduler.CpuCycles, 0u);
    EXPECT_EQ(RunFrameDebug(), 1u) << "the stop is kept";
    Scheduler.CpuStepFn = saved;
}

// Each named call of the event-mask protocol, from every mask: what runs
// afterwards, whether the CPU's count restarts, whether a timer event is due
// at once, and that an event pass is asked for before the next instruction.
TEST_F(SchedulerTest, EventMaskCallsChangeWhatRunsAndNothingElse) {
    // The two masks give the bits a call turns on and off; bits in neither must survive. ResumeCpu
    // and StallCpuForDma mirror each other, each turning on its own bit and turning off the
    // other's.
    struct Call {
        const char* name;
        void (*call)();
        u8 set, cleared;
        bool restartsCpuCount, timerEventDue;
    };
    const Call calls[] = {
        {"ResumeCpu", ResumeCpu, EventCpu, EventDma, true, false},
        {"StallCpuForDma", StallCpuForDma, EventDma, EventCpu, true, false},
        {"StartTimerEvents", StartTimerEvents, EventTimers, 0, false, true},
        {"StopTimerEvents", StopTimerEvents, 0, EventTimers, false, false},
        {"StopDmaEvents", StopDmaEvents, 0, EventDma, false, false},
        {"SleepCpu", SleepCpu, 0, EventCpu, false, false},
    };
    for (const Call& c : calls) {
        // Three event bits make eight masks, so each call is tried with its bits already set and
        // already clear.
        for (u8 before = 0; before < 8; ++before) {
            SCOPED_TRACE(std::string(c.name) + " from mask " + std::to_string(before));
            Scheduler.EventMask = before;
            Scheduler.CpuCycles = 77;
            Scheduler.TimerCountdown = 500;
            Scheduler.LcdCountdown = 900;
            // The request flag is cleared and the limit worked out from countdowns of 500 and 900,
            // so a limit of 0 afterwards can only come from the call.
            Scheduler.EventPassRequested = 0;
            UpdateEventLimit();
            c.call();
            EXPECT_EQ(Scheduler.EventMask, static_cast<u8>((before | c.set) & ~c.cleared));
            EXPECT_EQ(Scheduler.CpuCycles, c.restartsCpuCount ? 0u : 77u);
            EXPECT_EQ(Scheduler.TimerCountdown, c.timerEventDue ? 0u : 500u);
            EXPECT_EQ(Scheduler.LcdCountdown, 900u);
            EXPECT_EQ(Scheduler.EventLimit, 0u) << "an event pass comes before the next instruction";
        }
    }
    // A code outside the protocol changes nothing and asks for nothing.
    Scheduler.EventMask = EventCpu | EventTimers;
    Scheduler.EventPassRequested = 0;
    UpdateEventLimit();
    const u32 limit = Scheduler.EventLimit;
    // The argument is a code and not a mask: 0 doesn't turn everything off, and 7 doesn't turn
    // everything on.
    for (const u8 code : {0, 3, 7, 0x80, 0xFC, 0xFF}) {
        SetEventMask(code);
        EXPECT_EQ(Scheduler.EventMask, EventCpu | EventTimers) << int(code);
        EXPECT_EQ(Scheduler.EventLimit, limit) << int(code);
    }
}

TEST_F(SchedulerTest, TimerStartWhileRunningFiresATimerEventAtOnce) {
    ArmRecordingLcdEvent(1000);
    static u32 ticks;
    ticks = 0;
    Timers.TickFn = [] {
        ++ticks;
        // The tick routine sets a step far longer than a frame, so a second timer event can't fall
        // inside it and the count of ticks stays at 1.
        Timers.Step = 0x7FFFFFFF;
    };
    // This stands for an instruction that has already run since the last event pass, the situation
    // in which a timer register is written.
    Scheduler.CpuCycles = 4;
    StartTimerEvents();
    EXPECT_EQ(Scheduler.EventMask & EventTimers, EventTimers);
    EXPECT_LT(Scheduler.CpuCycles, 1000u);
    RunFrame();
    EXPECT_EQ(ticks, 1u);
    TimerReset();
}

TEST_F(SchedulerTest, CyclesToNextEvent) {
    struct Row {
        u8 mask;
        u32 cpu, timer, lcd, expected;
    };
    constexpr u8 kCpuAndTimers = EventCpu | EventTimers, kDmaAndTimers = EventDma | EventTimers;
    // The result is the smallest count that takes part and isn't 0. For counts of 30, 20 and 500
    // it is 20 with the timers on and 30 with them off; when nothing is left, or the mask is 0, it
    // is 0xFFFFFFFF.
    const Row rows[] = {
        {EventDma, 0, 0, 500, 500},          {EventDma, 0, 0, 0, 0xFFFFFFFF},  {0, 5, 5, 5, 0xFFFFFFFF},
        {kCpuAndTimers, 30, 20, 500, 20},    {EventCpu, 30, 20, 500, 30},      {EventTimers, 0, 0, 700, 700},
        {kDmaAndTimers, 0, 400, 300, 300},
    };
    for (const Row& r : rows) {
        Scheduler.EventMask = r.mask;
        Scheduler.CpuCycles = r.cpu;
        Scheduler.TimerCountdown = r.timer;
        Scheduler.LcdCountdown = r.lcd;
        EXPECT_EQ(CyclesToNextEvent(), r.expected) << int(r.mask) << " " << r.cpu << " " << r.timer << " " << r.lcd;
    }
}

// At a frame's end, the count of what does not run is parked: the CPU's
// (which a DMA transfer uses too) when neither runs, the timers' when they
// do not run. The CPU and DMA never run together.
TEST_F(SchedulerTest, ResetIdleCountdownsParksWhatDoesNotRun) {
    for (const u32 mask : {0u, u32{EventCpu}, u32{EventDma}, u32{EventTimers}, u32{EventCpu | EventTimers},
                           u32{EventDma | EventTimers}}) {
        Scheduler.EventMask = static_cast<u8>(mask);
        Scheduler.CpuCycles = 1;
        Scheduler.TimerCountdown = 1;
        ResetIdleCountdowns();
        // A DMA transfer counts its cycles in CpuCycles, so either bit keeps that count. The
        // parked value 0xFFFFFFFF can't be mistaken for the nearest event.
        const bool cpuOrDma = (mask & (EventCpu | EventDma)) != 0;
        const bool timers = (mask & EventTimers) != 0;
        EXPECT_EQ(Scheduler.CpuCycles, cpuOrDma ? 1u : 0xFFFFFFFFu) << int(mask);
        EXPECT_EQ(Scheduler.TimerCountdown, timers ? 1u : 0xFFFFFFFFu) << int(mask);
    }
}

// The scheduler's counters and, right after them in the state image, the
// interrupt unit's two words.
TEST_F(SchedulerTest, SchedulerAndIrqBlockLayoutAndRoundTrip) {
    Scheduler.CpuCycles = 0x11111111;
    Scheduler.TimerCountdown = 0x22222222;
    Scheduler.LcdCountdown = 0x333;
    Scheduler.EventMask = 5;
    Irq.Pending = 0x4444;
    Irq.IfCopy = 0x5555;
    // The block is packed: the event mask takes one byte at offset 12, so the interrupt words
    // follow at the odd offsets 13 and 15 and need byte-wise access.
    std::array<u8, kSchedulerStateSize + kIrqStateSize> block{};
    SaveSchedulerState(block.data());
    SaveIrqState(block.data() + kSchedulerStateSize);
    EXPECT_EQ(LoadLe32(&block[0]), 0x11111111u);
    EXPECT_EQ(LoadLe32(&block[4]), 0x22222222u);
    EXPECT_EQ(LoadLe32(&block[8]), 0x333u);
    EXPECT_EQ(block[12], 5);
    EXPECT_EQ(LoadLe16(&block[13]), 0x4444);
    EXPECT_EQ(LoadLe16(&block[15]), 0x5555);
    // The reset sets these fields back to 0, so what is found after loading comes from the block.
    GbaReset();
    LoadSchedulerState(block.data());
    LoadIrqState(block.data() + kSchedulerStateSize);
    EXPECT_EQ(Scheduler.CpuCycles, 0x11111111u);
    EXPECT_EQ(Scheduler.LcdCountdown, 0x333u);
    // The limit isn't part of the saved block; loading works it out again from the countdowns,
    // here the LCD's 0x333.
    EXPECT_EQ(Scheduler.EventLimit, 0x333u);
    EXPECT_EQ(Irq.IfCopy, 0x5555);
}

TEST_F(SchedulerTest, GbaResetRestoresTheMachineAndLogs) {
    // Debug mode is needed for the log check at the end, since the reset lines aren't logged in
    // fast mode.
    SelectDebugMode();
    SetLogFlags(1, 0, 0, 0, 0, 0, 0);
    Write32(0x02000000, 0x1234);
    IoSet16(kRegDispCnt, 3);
    Scheduler.EventMask = 6;
    Scheduler.CpuCycles = 99;
    Scheduler.LcdCountdown = 42;
    Irq.Pending = 1;
    Irq.IfCopy = 1;
    Irq.LastKeyInput = 0;
    GbaReset();
    EXPECT_EQ(Read32(0x02000000), 0u);
    EXPECT_EQ(IoGet16(kRegDispCnt), 0x80);
    EXPECT_EQ(Scheduler.EventMask, EventCpu);
    EXPECT_EQ(Scheduler.CpuCycles, 0u);
    EXPECT_EQ(Scheduler.TimerCountdown, 0u);
    EXPECT_EQ(Scheduler.LcdCountdown, 0u);
    EXPECT_EQ(Irq.Pending, 0);
    EXPECT_EQ(Irq.IfCopy, 0);
    EXPECT_EQ(Irq.LastKeyInput, 0x3FF);
    EXPECT_EQ(Lcd.EventFn, LcdLastLine);
    // Execution restarts at 0x08000000, and r15 reads two ARM instructions ahead.
    EXPECT_EQ(CurBank[15], 0x08000008u);
    ASSERT_FALSE(testing_support::RecordedLog().empty());
    EXPECT_EQ(testing_support::RecordedLog().back(), "GBA initialised (test.gba)");
}

// A reset ends a transfer in progress, stops the timers and forgets the sound
// rates and samples.
TEST_F(SchedulerTest, GbaResetStopsTransfersTimersAndSound) {
    Write32(0x040000D4, 0x02000000);  // DMA3: now, 8000 words
    Write32(0x040000D8, 0x02010000);
    // The transfer has to be long enough to be still running when the write returns, or there
    // would be nothing for the reset to end.
    Write32(0x040000DC, 0x84000000 | 8000);
    ASSERT_EQ(Scheduler.PowerState, PowerDma);
    // Counting from 0xFF00, the timer overflows after 256 counts, so if it survived the reset it
    // would raise its request many times within one frame.
    Write16(0x04000100, 0xFF00);  // timer 0 counting, with its interrupt
    Write16(0x04000102, 0x00C0);
    ASSERT_NE(Timers.State, 0u);
    FifoASetRate(24000);
    ASSERT_TRUE(Sound.FifoA.PushWord(0x01020304));
    GbaReset();
    for (u32 ch = 0; ch < 4; ++ch) EXPECT_FALSE(DmaChannelActive(ch)) << ch;
    EXPECT_EQ(Scheduler.PowerState, PowerNormal);
    EXPECT_EQ(Scheduler.EventMask, EventCpu);
    EXPECT_EQ(Timers.State, 0u);
    EXPECT_EQ(Timers.TickFn, TimerIdle);
    EXPECT_EQ(Sound.RateA, 0u);
    EXPECT_EQ(Sound.FifoA.Count, 0);
    // Two frames are run because the first after a reset lasts one instruction and would prove
    // nothing.
    RunFrame();
    RunFrame();
    EXPECT_EQ(IoGet16(kRegIf), 0) << "no timer request after the reset";
}

// The front end may leave any callback unset (the console closed, no sound
// device): every log site and every use of a callback checks first.
TEST_F(SchedulerTest, MachineRunsWithEveryCallbackUnset) {
    EmuCallbacks = {};
    SelectDebugMode();
    SetLogFlags(1, 1, 1, 1, 1, 1, 1);
    SetLogFifo(1);
    Insert(Words({0xEE000000}));  // an unknown word, logged at every step
    IoSet16(kRegIe, IrqVBlank | IrqKeypad);
    // Bit 14 turns the keypad interrupt on, and the low ten bits select all keys; with bit 15
    // clear, any one of them is enough.
    IoSet16(kRegKeyCnt, 0x43FF);
    IoSet16(kRegDispStat, 0x0008);
    Write32(0x040000D4, 0x02000000);  // DMA3: now, 4 words, a request at the end (logged in every mode)
    Write32(0x040000D8, 0x02010000);
    Write32(0x040000DC, 0xC4000004);
    // The second call runs the full frame that brings the vertical blank, since the first ends
    // almost at once after the reset.
    EXPECT_EQ(RunFrameDebug(), 0u);
    EXPECT_EQ(RunFrameDebug(), 0u);
    // The DMA request bits are consecutive, so channel 3's is channel 0's shifted left by 3.
    EXPECT_EQ(IoGet16(kRegIf), IrqVBlank | (IrqDma0 << 3));
    EXPECT_EQ(Read16(0x04000130), 0x3FF) << "without ReadKeys the stored keys";
    // A cleared bit means pressed, so 0x3FE holds down one of the selected keys.
    IoSet16(kRegKeyInput, 0x3FE);
    CheckKeypadIrq();
    EXPECT_EQ(IoGet16(kRegIf) & IrqKeypad, IrqKeypad);
    FifoASetRate(13100);
    for (int i = 0; i < 9; ++i) Sound.FifoA.PushWord(0);  // one more than fits
    // Requests from the steps above are still set, and an enabled one would end the halt, so all
    // interrupts are disabled before the halt register is written.
    IoSet16(kRegIe, 0);
    Write8(0x04000301, 0);
    EXPECT_EQ(Scheduler.PowerState, PowerHalt);
    RomImage first, second;  // the second one clears the log
    EXPECT_EQ(first.CreateBlank(0x8000), 0);
    EXPECT_EQ(second.CreateBlank(0x8000), 0);
    EXPECT_EQ(Sound.RateA, 13100u);
}

TEST_F(SchedulerTest, ModeSelectionSwitchesLoopStepAndLogging) {
    SetLogFlags(1, 0, 0, 0, 0, 0, 0);
    SelectDebugMode();
    EXPECT_EQ(Scheduler.RunFrameFn, RunFrameDebug);
    EXPECT_TRUE(LogWanted(LogInf));
    EXPECT_EQ(Lcd.NextLineFn, LcdNextLineDebug);
    SelectFastMode();
    EXPECT_EQ(Scheduler.RunFrameFn, RunFrame);
    EXPECT_EQ(Scheduler.CpuStepFn, CpuStepFast);
    EXPECT_FALSE(LogWanted(LogInf));
    // LogWanted depends on the mode as well as on the flag, while LogWantedAlways follows the flag
    // alone, for lines that must appear in fast mode too.
    EXPECT_TRUE(LogWantedAlways(LogInf));
    EXPECT_EQ(Lcd.NextLineFn, LcdNextLine);
}

TEST_F(SchedulerTest, CartridgeLoadLinesLogInFastModeButResetLinesDoNot) {
    SetLogFlags(1, 0, 0, 0, 0, 0, 0);
    SelectFastMode();
    GbaReset();
    EXPECT_TRUE(testing_support::RecordedLog().empty());
    RomImage rom;
    ASSERT_EQ(rom.CreateBlank(0x8000), 0);
    // The whole log is compared, so this also shows that the load added exactly one line and the
    // reset before it none.
    EXPECT_EQ(testing_support::RecordedLog(), (std::vector<std::string>{"New rom 32 mbits"}));
}

}  // namespace
