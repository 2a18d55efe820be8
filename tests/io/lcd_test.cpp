// LCD timing: the line events, VCOUNT and the DISPSTAT flags, the LCD
// interrupts, rendering and forced blank, and the LCD block of the savestate.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/cpu/cpu_state.h"
#include "core/cpu/cpu_step.h"
#include "core/machine/io.h"
#include "core/machine/irq.h"
#include "core/machine/lcd.h"
#include "core/machine/log.h"
#include "core/machine/machine.h"
#include "core/machine/memory.h"
#include "core/machine/renderer.h"
#include "core/machine/scheduler.h"
#include "core/machine/timers.h"
#include "tests/io/scripted_cpu.h"

using namespace scripted;

namespace {

using LcdTest = MachineTest;

const char* HandlerName(u32 (*fn)()) {
    if (fn == LcdHBlank) return "LcdHBlank";
    if (fn == LcdNextLine) return "LcdNextLine";
    if (fn == LcdNextLineDebug) return "LcdNextLineDebug";
    if (fn == LcdVBlankLine) return "LcdVBlankLine";
    if (fn == LcdLastLine) return "LcdLastLine";
    return "?";
}

struct Event {
    u32 time;
    std::string handler;
    u16 vcount;
    u16 flags;  // DISPSTAT bits 0-2
    u8 lineStarted;
};

// Runs the LCD's own events, without the run loop, from the line-0 event that
// starts a frame to the one that starts the next; each event is listed at its
// time with the state it leaves.
std::vector<Event> OneFrameOfEvents() {
    std::vector<Event> events;
    Lcd.EventFn = LcdLastLine;
    u32 time = 0;
    do {
        // The pointer is copied first because the handler installs its successor in Lcd.EventFn;
        // the copy is what gets named in the list. The return value is the number of cycles until
        // that successor is due.
        u32 (*fn)() = Lcd.EventFn;
        Lcd.LineStarted = 0;
        const u32 next = fn();
        events.push_back({time, HandlerName(fn), IoGet16(kRegVCount), static_cast<u16>(IoGet16(kRegDispStat) & 7),
                          Lcd.LineStarted});
        time += next;
    } while (Lcd.EventFn != LcdLastLine || events.size() < 2);
    // LcdLastLine is installed again but not called here, so its state is filled in by hand. The
    // measured part is time, the sum of all delays in the frame.
    events.push_back({time, "LcdLastLine", 0, 0, 1});  // the next frame's start, for the total
    return events;
}

TEST_F(LcdTest, FrameIs228LinesOf1232CyclesWith160HBlanks) {
    IoSet16(kRegDispStat, 0xFF00);  // V-count setting that never matches
    const std::vector<Event> events = OneFrameOfEvents();
    // The expected sequence, built from the line layout alone.
    std::vector<Event> expected;
    for (u32 line = 0; line < 228; ++line) {
        const u32 start = line * 1232;
        if (line < 160) {
            expected.push_back({start, line == 0 ? "LcdLastLine" : "LcdNextLine", static_cast<u16>(line), 0, 1});
            expected.push_back({start + 960, "LcdHBlank", static_cast<u16>(line), 2, 0});
        } else {
            expected.push_back({start, line == 160 ? "LcdNextLine" : "LcdVBlankLine", static_cast<u16>(line), 1, 1});
        }
    }
    expected.push_back({280896, "LcdLastLine", 0, 0, 1});
    ASSERT_EQ(events.size(), expected.size());
    u32 hblanks = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        const Event& x = expected[i];
        SCOPED_TRACE("event " + std::to_string(i) + " at " + std::to_string(x.time));
        EXPECT_EQ(e.time, x.time);
        EXPECT_EQ(e.handler, x.handler);
        EXPECT_EQ(e.vcount, x.vcount);
        EXPECT_EQ(e.flags, x.flags);
        EXPECT_EQ(e.lineStarted, x.lineStarted);
        if (e.handler == "LcdHBlank") ++hblanks;
    }
    EXPECT_EQ(hblanks, 160u);
    EXPECT_EQ(events.back().time, 280896u);
}

TEST_F(LcdTest, VCounterMatchFlagAndRequest) {
    struct Row {
        u16 setting;
        int line;  // -1: never
    };
    for (const Row r : {Row{0, 0}, Row{1, 1}, Row{100, 100}, Row{159, 159}, Row{160, 160}, Row{161, 161},
                        Row{227, 227}, Row{228, -1}, Row{255, -1}}) {
        GbaReset();
        IoSet16(kRegDispStat, static_cast<u16>((r.setting << 8) | 0x20));
        std::vector<int> requests, flagged;
        Lcd.EventFn = LcdLastLine;
        for (u32 n = 0; n < 160 * 2 + 68; ++n) {
            Lcd.EventFn();
            const int line = IoGet16(kRegVCount);
            // The request is cleared in IF and in Irq.IfCopy as soon as it is noted, so a later
            // entry needs a new request. A second one at the HBlank of the same line would appear
            // as a repeated number and fail the comparison.
            if (IoGet16(kRegIf) & IrqVCount) {
                requests.push_back(line);
                IoSet16(kRegIf, 0);
                Irq.IfCopy = 0;
            }
            // The flag can still be set at the second event of a drawing line, so repeats are
            // folded: setting 100 gives {100}, not {100, 100}.
            if ((IoGet16(kRegDispStat) & 4) && (flagged.empty() || flagged.back() != line)) flagged.push_back(line);
        }
        const std::vector<int> expected = r.line < 0 ? std::vector<int>{} : std::vector<int>{r.line};
        EXPECT_EQ(requests, expected) << "setting " << r.setting;
        EXPECT_EQ(flagged, expected) << "setting " << r.setting;
    }
}

TEST_F(LcdTest, MatchFlagWithoutTheEnableBitRaisesNothing) {
    IoSet16(kRegDispStat, 0x0000);
    LcdLastLine();
    EXPECT_EQ(IoGet16(kRegDispStat) & 4, 4);
    EXPECT_EQ(IoGet16(kRegIf), 0);
}

// An IF bit that stays set cannot tell one request from many, so the requests are counted from the
// log messages instead.
TEST_F(LcdTest, BlankingRequestsOncePerLineAndFrame) {
    SelectDebugMode();
    SetLogFlags(0, 0, 0, 1, 0, 0, 0);
    IoSet16(kRegDispStat, 0xFF18);  // VBlank and HBlank requests on
    OneFrameOfEvents();
    std::map<std::string, int> lines;
    for (const std::string& line : testing_support::RecordedLog()) ++lines[line];
    EXPECT_EQ(lines["HBLANK IRQ occured"], 160);
    EXPECT_EQ(lines["VBLANK IRQ occured"], 1);
    // Both messages are already keys of the map here, so a size of 2 means that nothing else was
    // logged.
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(IoGet16(kRegIf), IrqVBlank | IrqHBlank);
}

// Forced blank wins over frame skipping: with bit 7 of DISPCNT set, the line turns white whether
// or not the frame is skipped. Without it, a shown frame gets palette entry 0 and a skipped one
// keeps its old pixels.
TEST_F(LcdTest, ForcedBlankDrawsWhiteAndSkippedFramesDrawNothing) {
    struct Row {
        u16 dispcnt;
        u8 skip;
        bool drawn;
        u16 pixel;
    };
    PaletteRam[0] = 0x1F;
    RebuildPaletteCopy();
    for (const Row r : {Row{0x0080, 0, true, 0x7FFF}, Row{0x0080, 1, true, 0x7FFF}, Row{0x0000, 0, true, 0x001F},
                        Row{0x0000, 1, false, 0}}) {
        // 0x1234 is neither white nor the colour of palette entry 0, so finding it later shows
        // that the pixel was not written.
        for (auto& row : FrameBuffer)
            for (u16& px : row) px = 0x1234;
        IoSet16(kRegDispCnt, r.dispcnt);
        Lcd.SkipFrame = r.skip;
        IoSet16(kRegVCount, 20);
        IoSet16(kRegDispStat, 0);
        LcdHBlank();
        const u16 expected = r.drawn ? r.pixel : 0x1234;
        EXPECT_EQ(FrameBuffer[20][0] & 0x7FFF, expected) << r.dispcnt << " skip " << int(r.skip);
        EXPECT_EQ(FrameBuffer[20][239] & 0x7FFF, expected);
        EXPECT_EQ(FrameBuffer[19][0], 0x1234) << "only the current line";
    }
    Lcd.SkipFrame = 0;
}

TEST_F(LcdTest, StateLoadRebuildsTheNextEvent) {
    struct Row {
        u16 vcount, dispstat;
        bool debug;
        u32 (*handler)();
    };
    const Row rows[] = {
        {50, 0x0002, false, LcdNextLine},  {50, 0x0002, true, LcdNextLineDebug}, {50, 0x0000, false, LcdHBlank},
        {0, 0x0000, false, LcdHBlank},     {159, 0x0002, false, LcdNextLine},    {160, 0x0001, false, LcdVBlankLine},
        {200, 0x0001, false, LcdVBlankLine}, {226, 0x0001, false, LcdVBlankLine}, {227, 0x0001, false, LcdLastLine},
        {300, 0x0001, false, LcdLastLine},  // only a damaged state: the frame ends
    };
    for (const Row& r : rows) {
        if (r.debug)
            SelectDebugMode();
        else
            SelectFastMode();
        IoSet16(kRegVCount, r.vcount);
        IoSet16(kRegDispStat, r.dispstat);
        const u8 block[kLcdStateSize] = {1, 0};
        // Cleared so that the handler left by the row before cannot pass for a rebuilt one.
        Lcd.EventFn = nullptr;
        LoadLcdState(block);
        EXPECT_EQ(HandlerName(Lcd.EventFn), std::string(HandlerName(r.handler))) << "line " << r.vcount;
        EXPECT_EQ(Lcd.SkipFrame, 1);
        u8 saved[kLcdStateSize];
        SaveLcdState(saved);
        EXPECT_EQ(saved[0], 1);
        EXPECT_EQ(saved[1], 0);
    }
    Lcd.SkipFrame = 0;
}

TEST_F(LcdTest, DamagedStatePastTheLastLineStillEndsItsFrame) {
    IoSet16(kRegVCount, 1000);
    const u8 block[kLcdStateSize] = {0, 0};
    LoadLcdState(block);
    Scheduler.CpuCycles = 0;
    Scheduler.LcdCountdown = 10;
    UpdateEventLimit();
    EXPECT_EQ(RunFrame(), 0u);
    EXPECT_EQ(IoGet16(kRegVCount), 0);
    for (int i = 0; i < 3; ++i) RunFrame();
    EXPECT_EQ(IoGet16(kRegVCount), 0);
}

// The run loop with one-cycle instructions: every cycle is one instruction,
// so counting instructions by VCOUNT and the flags measures the lines.
class LcdRunLoopTest : public ScriptedCpuTest {};

TEST_F(LcdRunLoopTest, EachLineRuns1232CyclesWith272InHBlank) {
    CyclesPerInstruction = 1;
    Actions[kRom] = [] { Spin(); };
    static std::vector<u32> perLine, hblankPerLine, vblankPerLine;
    perLine.assign(228, 0);
    hblankPerLine.assign(228, 0);
    vblankPerLine.assign(228, 0);
    OnEveryInstruction = [] {
        const u16 line = IoGet16(kRegVCount);
        const u16 stat = IoGet16(kRegDispStat);
        // Inside the callback a failed assertion returns from this one call, before the vectors
        // are indexed out of range.
        ASSERT_LT(line, 228);
        ++perLine[line];
        if (stat & 2) ++hblankPerLine[line];
        if (stat & 1) ++vblankPerLine[line];
    };
    RunFrame();  // the reset frame
    RunFrame();  // settles the one-instruction phase of the fast loop
    for (int frame = 0; frame < 2; ++frame) {
        perLine.assign(228, 0);
        hblankPerLine.assign(228, 0);
        vblankPerLine.assign(228, 0);
        const u64 before = Executed;
        RunFrame();
        EXPECT_EQ(Executed - before, 280896u) << "frame " << frame;
        for (u32 line = 0; line < 228; ++line) {
            SCOPED_TRACE("line " + std::to_string(line));
            EXPECT_EQ(perLine[line], 1232u);
            // HBlank is what remains of a drawing line after its first 960 cycles: 1232 - 960 =
            // 272.
            EXPECT_EQ(hblankPerLine[line], line < 160 ? 272u : 0u);
            EXPECT_EQ(vblankPerLine[line], line < 160 ? 0u : 1232u);
        }
    }
}

// Stops the debug loop at the first instruction that sees `line` with the
// HBlank flag as asked, then saves the machine's blocks; what follows the save
// (the LCD state at each instruction to the frame's end, and the next frame)
// must be the same after loading the blocks into a machine that has moved on.
class LcdStateTest : public ScriptedCpuTest {
protected:
    struct Saved {
        std::vector<u8> cpu, power, memory, lcd, timers, sched, irq;
    };
    struct Future {
        std::vector<u32> states;  // VCOUNT << 8 | DISPSTAT flags, at each change
        u64 instructionsToFrameEnd;
        u64 instructionsNextFrame;
    };

    static u16 StopLine;
    static bool StopInHBlank;
    static bool Armed;
    static std::vector<u32>* States;

    static u32 StoppingStep() {
        // Disarmed as it fires, so the stop happens once and later runs pass the same line freely.
        // The 0 is returned before this instruction is executed, which makes it the first one to
        // run after the save, and again after a load.
        if (Armed && IoGet16(kRegVCount) == StopLine && ((IoGet16(kRegDispStat) & 2) != 0) == StopInHBlank) {
            Armed = false;
            return 0;
        }
        return CpuStepFast();
    }

    void SetUp() override {
        ScriptedCpuTest::SetUp();
        SelectDebugMode();
        Scheduler.CpuStepFn = StoppingStep;
        Actions[kRom] = [] { Spin(); };
        OnEveryInstruction = [] {
            if (!States) return;
            const u32 s = (u32{IoGet16(kRegVCount)} << 8) | (IoGet16(kRegDispStat) & 7);
            if (States->empty() || States->back() != s) States->push_back(s);
        };
    }
    void TearDown() override {
        States = nullptr;
        ScriptedCpuTest::TearDown();
    }

    Saved Save() {
        Saved s{std::vector<u8>(kCpuStateSize),   std::vector<u8>(kPowerStateSize),
                std::vector<u8>(kMemoryStateSize), std::vector<u8>(kLcdStateSize),
                std::vector<u8>(kTimerStateSize),  std::vector<u8>(kSchedulerStateSize),
                std::vector<u8>(kIrqStateSize)};
        SaveCpuState(s.cpu.data());
        SavePowerState(s.power.data());
        SaveMemoryState(s.memory.data());
        SaveLcdState(s.lcd.data());
        TimerSaveState(s.timers.data());
        SaveSchedulerState(s.sched.data());
        SaveIrqState(s.irq.data());
        return s;
    }
    // LoadLcdState picks the next event from VCOUNT and DISPSTAT, so the block that brings those
    // back has to be loaded before it. A failed ASSERT_TRUE leaves this function without loading
    // the rest, but does not by itself end the caller.
    void Load(const Saved& s) {
        ASSERT_TRUE(LoadCpuState(s.cpu.data()));
        LoadPowerState(s.power.data());
        LoadMemoryState(s.memory.data());
        LoadLcdState(s.lcd.data());
        TimerLoadState(s.timers.data());
        LoadSchedulerState(s.sched.data());
        LoadIrqState(s.irq.data());
    }
    Future RunOn() {
        Future f;
        // States points into the local f, so it must be null again before f is returned. The
        // expectations in between are not fatal, so a failure does not skip that step.
        States = &f.states;
        u64 before = Executed;
        EXPECT_EQ(RunFrameDebug(), 0u);
        f.instructionsToFrameEnd = Executed - before;
        before = Executed;
        EXPECT_EQ(RunFrameDebug(), 0u);
        f.instructionsNextFrame = Executed - before;
        States = nullptr;
        return f;
    }
    // Runs to the stop, saves, and checks the run after a load against the
    // run straight after the save.
    void CheckRoundTrip(u32 (*expectedHandler)()) {
        RunFrameDebug();  // the reset frame
        Armed = true;
        u32 stops = 0;
        // A run that stops returns 1 and a completed frame 0, so the sum is 1 when the stop was
        // hit. Three tries bound the loop in case the line and the flag never occur together.
        for (int i = 0; i < 3 && Armed; ++i) stops += RunFrameDebug();
        ASSERT_EQ(stops, 1u);
        ASSERT_EQ(IoGet16(kRegVCount), StopLine);
        const Saved saved = Save();
        EXPECT_EQ(Lcd.EventFn, expectedHandler);
        const Future straight = RunOn();

        GbaReset();
        RunFrameDebug();
        RunFrameDebug();  // somewhere else entirely
        Load(saved);
        EXPECT_EQ(Lcd.EventFn, expectedHandler) << "rebuilt from VCOUNT and DISPSTAT";
        EXPECT_EQ(IoGet16(kRegVCount), StopLine);
        const Future resumed = RunOn();
        EXPECT_EQ(resumed.states, straight.states);
        EXPECT_EQ(resumed.instructionsToFrameEnd, straight.instructionsToFrameEnd);
        EXPECT_EQ(resumed.instructionsNextFrame, straight.instructionsNextFrame);
        ASSERT_FALSE(resumed.states.empty());
        EXPECT_EQ(resumed.states.front() >> 8, StopLine) << "resumes on the saved line";
        EXPECT_EQ(resumed.states.back(), 227u << 8 | 1) << "and ends its frame after line 227";
    }
};
u16 LcdStateTest::StopLine;
bool LcdStateTest::StopInHBlank;
bool LcdStateTest::Armed;
std::vector<u32>* LcdStateTest::States;

TEST_F(LcdStateTest, StateSavedInTheHBlankOfLine50ResumesThere) {
    StopLine = 50;
    StopInHBlank = true;
    CheckRoundTrip(LcdNextLineDebug);
}

TEST_F(LcdStateTest, StateSavedInTheDrawingPartOfLine50ResumesThere) {
    StopLine = 50;
    StopInHBlank = false;
    CheckRoundTrip(LcdHBlank);
}

TEST_F(LcdStateTest, StateSavedInLine200ResumesWithVBlankLines) {
    StopLine = 200;
    // VBlank lines do not show the HBlank flag, so asking for it here would never stop the run.
    StopInHBlank = false;
    CheckRoundTrip(LcdVBlankLine);
}

}  // namespace
