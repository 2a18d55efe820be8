// The timers: prescalers, overflow timing, count-up cascades, counter reads,
// the reload kept apart from the count, the sound rate, the tick table and
// the savestate block; and a round trip of all machine blocks while timers
// and DMA run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/cpu/cpu_state.h"
#include "core/machine/dma.h"
#include "core/machine/io.h"
#include "core/machine/irq.h"
#include "core/machine/lcd.h"
#include "core/machine/machine.h"
#include "core/machine/memory.h"
#include "core/machine/renderer.h"
#include "core/machine/savestate.h"
#include "core/machine/scheduler.h"
#include "core/machine/sound_fifo.h"
#include "core/machine/timers.h"
#include "tests/support/machine_fixture.h"

namespace {

void SetReload(u32 n, u16 reload) { Write16(kIoBase + TimerCntLOffset(n), reload); }
void SetControl(u32 n, u16 control) { Write16(kIoBase + TimerCntHOffset(n), control); }
void StartTimer(u32 n, u16 reload, u16 control) {
    SetReload(n, reload);
    SetControl(n, control);
}
u16 ReadTimer(u32 n) { return Read16(kIoBase + TimerCntLOffset(n)); }

u32 FarLcdEvent() { return 100000000; }

class TimerTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        RunFrame();  // the reset frame ends at line 0
    }
    void TearDown() override {
        ResetLcd();
        MachineTest::TearDown();
    }
    // Exact time without instructions: the LCD is moved out of the way and
    // the scheduler's passes run as if the CPU had used `cycles`.
    void UseExactClock() {
        Lcd.EventFn = FarLcdEvent;
        Scheduler.LcdCountdown = 100000000;
        Scheduler.CpuCycles = 0;
        UpdateEventLimit();
    }
    void Advance(u32 cycles) {
        Scheduler.CpuCycles = cycles;
        do EventPassOnce();
        while (Scheduler.CpuCycles != 0);
    }
    // Overflows of timer 1 counted by timers 2 and 3 counting up behind it.
    static u32 CascadeCount23() { return ReadTimer(3) * 0x10000u + ReadTimer(2); }
};

TEST_F(TimerTest, FirstOverflowComesAWholePeriodAfterTheStart) {
    UseExactClock();
    // Timer 3 runs from 0 with a period of 1000; timer 0 starts at 300.
    StartTimer(3, 0x10000 - 1000, kTimerEnable | kTimerIrq);
    Advance(300);
    StartTimer(1, 0, kTimerEnable | kTimerCountUp);  // counts timer 0's overflows
    StartTimer(0, 0xFF00, kTimerEnable | kTimerIrq);
    IoSet16(kRegIf, 0);
    // No overflow at the start: no interrupt, no carry, the count is the
    // reload.
    EXPECT_EQ(ReadTimer(0), 0xFF00);
    Advance(1);
    EXPECT_EQ(ReadTimer(0), 0xFF01);
    EXPECT_EQ(ReadTimer(1), 0);
    EXPECT_EQ(IoGet16(kRegIf), 0);
    const struct {
        u32 to;  // cycles since timer 0's start
        u16 overflows;
        u16 count0;
        bool timer3;  // timer 3 has overflowed (at 1000 from its own start)
    } checkpoints[] = {{255, 0, 0xFFFF, false}, {257, 1, 0xFF01, false}, {511, 1, 0xFFFF, false},
                       {513, 2, 0xFF01, false}, {699, 2, 0xFFBB, false}, {701, 2, 0xFFBD, true},
                       {256 * 100 + 1, 100, 0xFF01, true}};
    u32 now = 1;
    for (const auto& c : checkpoints) {
        Advance(c.to - now);
        now = c.to;
        EXPECT_EQ(ReadTimer(1), c.overflows) << "at " << now;
        EXPECT_EQ(ReadTimer(0), c.count0) << "at " << now;
        EXPECT_EQ((IoGet16(kRegIf) & (IrqTimer0 << 3)) != 0, c.timer3) << "at " << now;
        EXPECT_EQ((IoGet16(kRegIf) & IrqTimer0) != 0, c.overflows > 0) << "at " << now;
    }
}

TEST_F(TimerTest, PrescalersAndCounterReads) {
    for (u32 select = 0; select < 4; ++select) {
        GbaReset();
        UseExactClock();
        const u32 p = PrescalerTable[select];
        const u32 period = p * 0x100;
        StartTimer(1, 0, kTimerEnable | kTimerCountUp);
        StartTimer(0, 0xFF00, static_cast<u16>(kTimerEnable | select));
        EXPECT_EQ(Timers.Period[0], period);
        Advance(period / 2);
        EXPECT_EQ(ReadTimer(0), 0xFF80) << "halfway, prescaler " << p;
        Advance(period / 4);
        EXPECT_EQ(ReadTimer(0), 0xFFC0) << "three quarters, prescaler " << p;
        Advance(period * 3);
        EXPECT_EQ(ReadTimer(1), 3) << "overflows at P, 2P, 3P; prescaler " << p;
        EXPECT_EQ(ReadTimer(0), 0xFFC0) << p;
    }
}

TEST_F(TimerTest, OverflowsInAFrameByPrescaler) {
    for (u32 select = 0; select < 4; ++select) {
        Insert(testing_support::Words({0xEAFFFFFE}));
        RunFrame();
        const u32 period = PrescalerTable[select] * 0x100;
        StartTimer(1, 0, kTimerEnable | kTimerCountUp);
        StartTimer(0, 0xFF00, static_cast<u16>(kTimerEnable | select));
        RunFrame();
        EXPECT_EQ(ReadTimer(1), kFrameCycles / period) << "prescaler " << PrescalerTable[select];
    }
}

TEST_F(TimerTest, TwoTimersOverHundredFramesDoNotDrift) {
    StartTimer(2, 0, kTimerEnable | kTimerCountUp);
    StartTimer(3, 0, kTimerEnable | kTimerCountUp);
    StartTimer(0, 0xFF00, kTimerEnable | kTimerIrq);          // period 256
    StartTimer(1, 0x10000 - 384, kTimerEnable | kTimerIrq);  // period 384
    IoSet16(kRegIf, 0);
    for (int frame = 0; frame < 100; ++frame) RunFrame();
    // Timer 1 overflows at 384k from its start; the one at the very end of
    // the last frame (100 frames are a multiple of 384 cycles) counts in the
    // next frame.
    EXPECT_EQ(CascadeCount23(), (100 * kFrameCycles - 1) / 384);
    EXPECT_EQ(IoGet16(kRegIf) & (IrqTimer0 | (IrqTimer0 << 1)), IrqTimer0 | (IrqTimer0 << 1));
    // Another hundred frames add exactly as many again (give or take the
    // phase).
    const u32 first = CascadeCount23();
    for (int frame = 0; frame < 100; ++frame) RunFrame();
    EXPECT_EQ(CascadeCount23(), (200 * kFrameCycles - 1) / 384);
    EXPECT_GT(CascadeCount23(), first);
}

TEST_F(TimerTest, CountUpTimerWrapsToItsReloadAndRaisesItsInterrupt) {
    UseExactClock();
    StartTimer(1, 0xFFFE, kTimerEnable | kTimerCountUp | kTimerIrq);
    // A new reload leaves the running count alone.
    SetReload(1, 0x1234);
    EXPECT_EQ(ReadTimer(1), 0xFFFE);
    StartTimer(0, 0xFF00, kTimerEnable);
    IoSet16(kRegIf, 0);
    Advance(257);
    EXPECT_EQ(ReadTimer(1), 0xFFFF);
    EXPECT_EQ(IoGet16(kRegIf), 0);
    Advance(256);
    EXPECT_EQ(ReadTimer(1), 0x1234);
    EXPECT_EQ(IoGet16(kRegIf) & (IrqTimer0 << 1), IrqTimer0 << 1);
}

TEST_F(TimerTest, OverflowsRippleThroughAChain) {
    UseExactClock();
    StartTimer(3, 0x0010, kTimerEnable | kTimerCountUp | kTimerIrq);
    StartTimer(2, 0xFFFF, kTimerEnable | kTimerCountUp | kTimerIrq);
    StartTimer(1, 0xFFFF, kTimerEnable | kTimerCountUp | kTimerIrq);
    StartTimer(0, 0xFFF0, kTimerEnable);
    IoSet16(kRegIf, 0);
    Advance(17);  // timer 0's first overflow, at 16
    EXPECT_EQ(ReadTimer(1), 0xFFFF);
    EXPECT_EQ(ReadTimer(2), 0xFFFF);
    EXPECT_EQ(ReadTimer(3), 0x0011) << "one tick carried through timers 1 and 2 into 3";
    EXPECT_EQ(IoGet16(kRegIf), (IrqTimer0 << 1) | (IrqTimer0 << 2));
}

TEST_F(TimerTest, CountUpBehindAStoppedTimerNeverCounts) {
    StartTimer(2, 5, kTimerEnable | kTimerCountUp);
    StartTimer(0, 0xFF00, kTimerEnable);
    EXPECT_EQ(Timers.TickFn, TimerTickFor(0x80));
    RunFrame();
    EXPECT_EQ(ReadTimer(2), 5);
}

TEST_F(TimerTest, ReadingTheCountDoesNotChangeTheReload) {
    UseExactClock();
    StartTimer(0, 0xFF00, kTimerEnable | 1);  // prescaler 64, period 16384
    Advance(8192);
    EXPECT_EQ(ReadTimer(0), 0xFF80);
    // Writing the same control again changes nothing: the count goes on,
    // and the reload is still the one written, not the count that was read.
    SetControl(0, kTimerEnable | 1);
    EXPECT_EQ(Timers.Reload[0], 0xFF00);
    EXPECT_EQ(Timers.Period[0], 16384u);
    Advance(4096);
    EXPECT_EQ(ReadTimer(0), 0xFFC0);
    // Stopped and started again, it counts from the reload.
    SetControl(0, 1);
    SetControl(0, kTimerEnable | 1);
    Advance(4096);
    EXPECT_EQ(ReadTimer(0), 0xFF40);

    // A stopped timer keeps showing the count it stopped at, also after a
    // new reload is written; the reload applies at the next start.
    SetControl(0, 1);
    EXPECT_EQ(ReadTimer(0), 0xFF40);
    Advance(10000);
    EXPECT_EQ(ReadTimer(0), 0xFF40);
    SetReload(0, 0x1234);
    EXPECT_EQ(ReadTimer(0), 0xFF40);
    SetControl(0, kTimerEnable | 1);
    EXPECT_EQ(Timers.Reload[0], 0x1234);
    EXPECT_EQ(Timers.Period[0], 64u * (0x10000 - 0x1234));
}

TEST_F(TimerTest, WritesToARunningTimerNeverRestartIt) {
    UseExactClock();
    StartTimer(1, 0, kTimerEnable | kTimerCountUp);
    StartTimer(0, 0xFF00, kTimerEnable);
    Advance(100);
    EXPECT_EQ(ReadTimer(0), 0xFF64);
    // A new reload applies at the next overflow, at 256; then every 16.
    SetReload(0, 0xFFF0);
    EXPECT_EQ(ReadTimer(0), 0xFF64);
    const struct {
        u32 to;
        u16 overflows;
    } overflows[] = {{255, 0}, {257, 1}, {271, 1}, {273, 2}, {289, 3}};
    u32 now = 100;
    for (const auto& c : overflows) {
        Advance(c.to - now);
        now = c.to;
        EXPECT_EQ(ReadTimer(1), c.overflows) << "at " << now;
    }
    // At 289 (count 0xFFF1) a reload of 0xF000 applies from the overflow
    // at 304.
    SetReload(0, 0xF000);
    Advance(16);
    EXPECT_EQ(ReadTimer(1), 4);
    EXPECT_EQ(ReadTimer(0), 0xF001);
    // A new prescaler counts on from the count there is.
    SetControl(0, kTimerEnable | 1);  // prescaler 64
    EXPECT_EQ(ReadTimer(0), 0xF001);
    Advance(64 * 10);
    EXPECT_EQ(ReadTimer(0), 0xF00B);
    EXPECT_EQ(ReadTimer(1), 4);
    EXPECT_EQ(Timers.Period[0], 64u * 0x1000);

    // Timer 1 turned from counting up to counting down keeps its count, and
    // back again.
    SetControl(1, kTimerEnable);
    EXPECT_EQ(ReadTimer(1), 4);
    Advance(10);
    EXPECT_EQ(ReadTimer(1), 14);
    SetControl(1, kTimerEnable | kTimerCountUp);
    EXPECT_EQ(ReadTimer(1), 14);
    Advance(64 * 0x1000);  // one period of timer 0: one overflow
    EXPECT_EQ(ReadTimer(1), 15);

    // A 32-bit write of both registers to a running timer is a new reload
    // and a control write: no restart either.
    const u16 count = ReadTimer(0);
    Write32(kIoBase + TimerCntLOffset(0), 0xFF00u | (static_cast<u32>(kTimerEnable | 1) << 16));
    EXPECT_EQ(ReadTimer(0), count);
}

TEST_F(TimerTest, SoundRate) {
    const struct {
        u16 reload;
        u16 select;
        u32 hz;
    } rows[] = {{0xFD45, 0, 24000}, {0xFF00, 1, 1023}, {0xFFFF, 0, 16776000}, {0x0000, 3, 0}};
    for (const auto& r : rows) {
        StartTimer(0, r.reload, static_cast<u16>(kTimerEnable | r.select));
        EXPECT_EQ(TimerSoundRate(), r.hz) << std::hex << r.reload;
    }
}

TEST_F(TimerTest, StoppingEveryTimerLeavesTheSchedulerWithoutTimerEvents) {
    StartTimer(0, 0xFF00, kTimerEnable);
    StartTimer(3, 0xFF00, kTimerEnable);
    RunFrame();
    EXPECT_NE(Scheduler.EventMask & EventTimers, 0);
    SetControl(0, 0);
    SetControl(3, 0);
    EXPECT_EQ(Timers.TickFn, TimerIdle);
    RunFrame();
    EXPECT_EQ(Scheduler.EventMask & EventTimers, 0);
    EXPECT_EQ(Timers.Step, 0xFFFFFFFFu);
    EXPECT_GT(Scheduler.TimerCountdown, 0x7FFFFFFFu) << "no timer event is near";
}

TEST_F(TimerTest, TickTableServesExactlyTheRunningSets) {
    // Each group of states runs the same set of timers.
    const std::vector<std::vector<u32>> groups = {
        {0xF7}, {0xF6}, {0xF5}, {0xF4}, {0xF3}, {0xF2}, {0xF1}, {0xF0},
        {0xE6}, {0xE4}, {0xE2}, {0xE0}, {0xD4}, {0xD0}, {0xC4, 0xD5},
        {0xC0, 0xD1}, {0xB1}, {0xB0}, {0xA0}, {0x90, 0xB2}, {0x80, 0x91, 0xA2, 0xB3},
        {0x73}, {0x72}, {0x71}, {0x70}, {0x62}, {0x60}, {0x50}, {0x40, 0x51},
        {0x31, 0x75}, {0x30, 0x74}, {0x20, 0x64}, {0x10, 0x32, 0x54, 0x76},
    };
    std::set<void (*)()> routines;
    std::set<u32> listed;
    for (const auto& group : groups) {
        for (u32 state : group) {
            EXPECT_NE(TimerTickFor(state), TimerIdle) << std::hex << state;
            EXPECT_EQ(TimerTickFor(state), TimerTickFor(group[0])) << std::hex << state;
            listed.insert(state);
        }
        routines.insert(TimerTickFor(group[0]));
    }
    EXPECT_EQ(routines.size(), groups.size()) << "33 different running sets";
    for (u32 state = 0; state < 256; ++state)
        if (!listed.count(state)) {
            EXPECT_EQ(TimerTickFor(state), TimerIdle) << std::hex << state;
        }
}

TEST_F(TimerTest, BlockLayoutRoundTripAndValidation) {
    UseExactClock();
    StartTimer(2, 7, kTimerEnable | kTimerCountUp);
    StartTimer(1, 0xFE00, kTimerEnable | 2);
    StartTimer(0, 0xFF00, kTimerEnable | 1);
    Advance(5000);
    std::array<u8, kTimerStateSize> block;
    block.fill(0xEE);
    TimerSaveState(block.data());
    for (u32 n = 0; n < 4; ++n) {
        EXPECT_EQ(LoadLe16(&block[2 * n]), Timers.Reload[n]);
        EXPECT_EQ(LoadLe32(&block[11 + 4 * n]), Timers.Prescaler[n]);
        EXPECT_EQ(LoadLe32(&block[27 + 4 * n]), Timers.Period[n]);
        EXPECT_EQ(LoadLe32(&block[47 + 4 * n]), Timers.Remaining[n]);
    }
    for (u32 n = 0; n < 3; ++n) EXPECT_EQ(block[8 + n], Timers.Carry[n]);
    EXPECT_EQ(LoadLe32(&block[63]), Timers.State);
    EXPECT_EQ(Timers.State, 0xE2u);
    for (u32 i = 43; i < 47; ++i) EXPECT_EQ(block[i], 0) << "reserved byte " << i;

    const u32 step = Timers.Step;
    const u16 count0 = ReadTimer(0), count1 = ReadTimer(1), count2 = ReadTimer(2);
    std::vector<u8> memory(kMemoryStateSize);
    SaveMemoryState(memory.data());
    TimerReset();
    LoadMemoryState(memory.data());
    block[44] = 0x77;  // reserved: ignored
    ASSERT_TRUE(TimerCheckState(block.data()));
    TimerLoadState(block.data());
    EXPECT_EQ(Timers.State, 0xE2u);
    EXPECT_EQ(Timers.TickFn, TimerTickFor(0xE2));
    EXPECT_EQ(Timers.Step, step);
    EXPECT_EQ(ReadTimer(0), count0);
    EXPECT_EQ(ReadTimer(1), count1);
    EXPECT_EQ(ReadTimer(2), count2);
    EXPECT_EQ(Timers.Reload[1], 0xFE00);

    struct Bad {
        u32 offset, size, value;
        const char* what;
    };
    const Bad bads[] = {
        {11, 4, 0, "prescaler 0"},          {15, 4, 3, "prescaler 3"},
        {63, 4, 0x1E2, "tick index past the table"}, {63, 4, 0x88, "unused state bit"},
        {63, 4, 0x84, "counting up without enable"}, {27, 4, 0, "period 0"},
        {31, 4, 0x08000000, "period beyond the longest"}, {47, 4, 0, "countdown 0"},
        {51, 4, 0x80000000, "countdown beyond a stopped timer's"}, {9, 1, 2, "carry flag 2"},
    };
    for (const Bad& b : bads) {
        auto bad = block;
        if (b.size == 4)
            StoreLe32(&bad[b.offset], b.value);
        else
            bad[b.offset] = static_cast<u8>(b.value);
        EXPECT_FALSE(TimerCheckState(bad.data())) << b.what;
    }
}

TEST_F(TimerTest, LoadedTimersRunInAMachineWhoseTimersWereIdle) {
    StartTimer(1, 0, kTimerEnable | kTimerCountUp);
    StartTimer(0, 0xFF00, kTimerEnable | 1);  // period 16384
    RunFrame();
    std::vector<u8> memory(kMemoryStateSize);
    std::array<u8, kTimerStateSize> timers;
    std::array<u8, kSchedulerStateSize> scheduler;
    SaveMemoryState(memory.data());
    TimerSaveState(timers.data());
    SaveSchedulerState(scheduler.data());
    const u16 before = ReadTimer(1);

    GbaReset();
    RunFrame();
    RunFrame();
    ASSERT_EQ(Timers.Step, 0xFFFFFFFFu) << "idle timers";
    LoadMemoryState(memory.data());
    TimerLoadState(timers.data());
    LoadSchedulerState(scheduler.data());
    RunFrame();
    EXPECT_GE(ReadTimer(1), before + kFrameCycles / 16384);
    EXPECT_LE(ReadTimer(1), before + kFrameCycles / 16384 + 1);
}

// ---- Savestates ------------------------------------------------------

std::vector<u8> StateImage() {
    std::vector<u8> image(kStateImageSize);
    BuildStateImage(image.data());
    return image;
}

TEST_F(TimerTest, SavestateRoundTripResumesIdenticallyWhileTimersAndDmaRun) {
    // The program spins on its first word; the image reaches past the
    // prefetch position so the CPU block's reader finds it again.
    Insert(testing_support::Words({0xEAFFFFFE, 0, 0, 0}));
    RunFrame();
    IoSet16(kRegDispCnt, 0);
    for (u32 i = 0; i < 0x4000; ++i) Write16(0x02000000 + 2 * i, static_cast<u16>(i * 0x111));
    // A repeating HBlank stream into palette colour 0 and a VBlank block
    // copy, with timers 0-2 running and timer 3 counting timer 2.
    Write32(kIoBase + 0xB0, 0x02000000);
    Write32(kIoBase + 0xB4, 0x05000000);
    Write32(kIoBase + 0xB8, 1 | (0xA240u << 16));
    Write32(kIoBase + 0xD4, 0x02004000);
    Write32(kIoBase + 0xD8, 0x06000000);
    Write32(kIoBase + 0xDC, 0x40 | (0x9600u << 16));
    StartTimer(3, 0, kTimerEnable | kTimerCountUp | kTimerIrq);
    StartTimer(2, 0xF000, kTimerEnable | 1 | kTimerIrq);
    StartTimer(1, 0xFE00, kTimerEnable);
    StartTimer(0, 0xFD45, kTimerEnable | kTimerIrq);
    for (int i = 0; i < 3; ++i) RunFrame();

    // Other test processes run at the same time: a file name of our own.
    const std::string path = ::testing::TempDir() + "mirelo_timers_dma_" + std::to_string(getpid()) + ".sta";
    ASSERT_EQ(SaveState(path.c_str()), 1);
    const std::vector<u8> saved = StateImage();
    for (int i = 0; i < 5; ++i) RunFrame();
    const std::vector<u8> first = StateImage();
    const u16 t3 = ReadTimer(3);

    GbaReset();  // a different machine in between, its timers idle
    RunFrame();
    ASSERT_EQ(LoadState(path.c_str()), kStateLoaded);
    std::remove(path.c_str());
    EXPECT_TRUE(StateImage() == saved) << "a load brings back exactly what was saved";
    for (int i = 0; i < 5; ++i) RunFrame();
    const std::vector<u8> second = StateImage();
    for (u32 i = 0; i < kStateImageSize; ++i) ASSERT_EQ(second[i], first[i]) << "state image byte " << i;
    EXPECT_EQ(ReadTimer(3), t3);
}

TEST_F(TimerTest, SavestateInTheMiddleOfATransferResumesIdentically) {
    Insert(testing_support::Words({0xEAFFFFFE, 0, 0, 0}));
    RunFrame();
    for (u32 i = 0; i < kEwramSize / 4; ++i) Write32(0x02000000 + 4 * i, i * 0x01000193u);
    StartTimer(1, 0, kTimerEnable | kTimerCountUp);
    StartTimer(0, 0xF000, kTimerEnable | 1);
    // 0xC000 words at 8 cycles each outlast a frame.
    Write32(kIoBase + 0xD4, 0x02000000);
    Write32(kIoBase + 0xD8, 0x06000000);
    Write32(kIoBase + 0xDC, 0xC000 | (0x8400u << 16));
    RunFrame();
    ASSERT_EQ(Scheduler.PowerState, PowerDma);
    ASSERT_TRUE(DmaChannelActive(3));
    const std::vector<u8> saved = StateImage();
    RunFrame();
    RunFrame();
    const std::vector<u8> first = StateImage();
    EXPECT_EQ(Scheduler.PowerState, PowerNormal);

    GbaReset();
    RunFrame();
    ASSERT_TRUE(CheckStateImage(saved.data()));
    ApplyStateImage(saved.data());
    RunFrame();
    RunFrame();
    const std::vector<u8> second = StateImage();
    for (u32 i = 0; i < kStateImageSize; ++i) ASSERT_EQ(second[i], first[i]) << "state image byte " << i;
    EXPECT_EQ(Read32(0x0601FFFC), Read32(0x0201FFFC)) << "the copy reached VRAM's last word";
}

}  // namespace
