// The DMA controller: start timings, repeat and reload rules, the copy loops
// and their addressing modes, unit costs, held sources, the EEPROM arming,
// the sound requests and the savestate block.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/cpu/cpu_state.h"
#include "core/machine/dma.h"
#include "core/machine/io.h"
#include "core/machine/irq.h"
#include "core/machine/log.h"
#include "core/machine/machine.h"
#include "core/machine/memory.h"
#include "core/machine/renderer.h"
#include "core/machine/scheduler.h"
#include "tests/support/machine_fixture.h"

namespace {

// Programs DMA channels by writing the emulated I/O registers, then checks memory, the registers,
// the interrupt flags and the log. SetDma sets a channel up: an immediate transfer puts the
// scheduler in PowerDma at once, while an event-timed one waits for a frame event or a
// DmaSoundRequest. Drain then repeats DmaStep until the scheduler leaves PowerDma, so checks on a
// finished transfer follow it or a RunFrame. The copy tests mostly bypass the registers and hand
// control bits and addresses straight to DmaTransfer, so that the fast and slow loops can be
// compared. The channel record, scheduler, registers and memory are shared globals, which is why
// several tests call GbaReset or lay down a pattern between cases.
constexpr u32 kFifoA = kIoBase + kRegFifoA;
constexpr u32 kFifoB = kIoBase + kRegFifoB;

// These readers take the stored register value without running the read hook. A program's Read32
// of SAD or DAD gives kDmaReloadMarker instead, so checks on the real addresses have to come this
// way.
u32 Sad(u32 n) { return IoGet32(DmaSadOffset(n)); }
u32 Dad(u32 n) { return IoGet32(DmaDadOffset(n)); }
u16 CntL(u32 n) { return IoGet16(DmaCntLOffset(n)); }
u16 CntH(u32 n) { return IoGet16(DmaCntHOffset(n)); }

// Programs a channel the way a program does: SAD, DAD, then CNT_L and CNT_H
// in one word.
void SetDma(u32 n, u32 sad, u32 dad, u16 count, u16 control) {
    // The addresses go in before the control word, because the write that sets the enable bit can
    // start the transfer at once with whatever SAD and DAD then hold.
    Write32(kIoBase + DmaSadOffset(n), sad);
    Write32(kIoBase + DmaDadOffset(n), dad);
    // CNT_L is the low half of the word and CNT_H the high half. The control value is widened to
    // u32 first: as a u16 it would promote to int, and shifting the enable bit 0x8000 left by 16
    // does not fit in a signed int.
    Write32(kIoBase + DmaCntLOffset(n), count | (u32{control} << 16));
}

// Fixture that starts each test at a frame boundary, so that Frame spans one full set of line
// events, and puts the fast copy loops back afterwards.
class DmaTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        RunFrame();  // the reset frame ends at line 0
        // With display control at 0 no background or sprite layer is on, so a drawn line shows
        // palette colour 0. The HBlank palette test reads its result from that.
        IoSet16(kRegDispCnt, 0);
    }
    void TearDown() override {
        // The loop choice is a global switch, so a test that ends with the slow loops selected
        // would otherwise pass them on to the next one.
        DmaSetFastLoops(true);
        MachineTest::TearDown();
    }
    // Runs the active transfers to their end, outside the frame loop.
    void Drain() {
        // DmaStep returns the cycles it used, and they are added to CpuCycles so the scheduler's
        // clock moves with the transfer. The guard stops after a million steps, so a transfer that
        // never ends becomes a test failure and not a hang.
        for (int guard = 0; Scheduler.PowerState == PowerDma && guard < 1000000; ++guard) Scheduler.CpuCycles += DmaStep();
        // A failed ASSERT returns from Drain alone; the calling test is marked failed but carries
        // on with its next line.
        ASSERT_NE(Scheduler.PowerState, PowerDma);
    }
    // One whole frame, with a transfer that the frame's last event started
    // run to its end.
    void Frame() {
        RunFrame();
        Drain();
    }
};

TEST_F(DmaTest, ImmediateTransferCopiesAndShowsTheProgrammedAddressesAgain) {
    // 0x100 words are 0x400 bytes, so the copy ends at 0x060003FC and the check at 0x06000400
    // looks at the first word past it.
    for (u32 i = 0; i < 0x100; ++i) Write32(0x02000000 + 4 * i, 0xA5000000 + i);
    SetDma(3, 0x02000000, 0x06000000, 0x100, kDmaEnable | kDmaWords);
    EXPECT_EQ(CntH(3) & kDmaEnable, 0) << "the enable bit clears at the start";
    // The enable bit is already clear here although the data has yet to move: the transfer in
    // progress is tracked by the power state and the channel record, not by CNT_H.
    EXPECT_EQ(Scheduler.PowerState, PowerDma);
    RunFrame();
    EXPECT_EQ(Scheduler.PowerState, PowerNormal);
    for (u32 i = 0; i < 0x100; ++i) ASSERT_EQ(Read32(0x06000000 + 4 * i), 0xA5000000 + i) << i;
    EXPECT_EQ(Read32(0x06000400), 0u);
    EXPECT_EQ(Sad(3), 0x02000000u);
    EXPECT_EQ(Dad(3), 0x06000000u);
    EXPECT_EQ(CntL(3), 0);

    // A program sees the marker; reading twice (SAD, then DAD) keeps the
    // programmed addresses in the record.
    EXPECT_EQ(Read32(kIoBase + DmaSadOffset(3)), kDmaReloadMarker);
    EXPECT_EQ(Read32(kIoBase + DmaDadOffset(3)), kDmaReloadMarker);
    // A halfword read goes through the same hook and gives the low half of the marker.
    EXPECT_EQ(Read16(kIoBase + DmaSadOffset(3)), 0xF7FF);
    EXPECT_EQ(Dma.Channels[3].ReloadSrc, 0x02000000u);
    EXPECT_EQ(Dma.Channels[3].ReloadDst, 0x06000000u);

    // A start without new addresses uses the recorded ones.
    for (u32 i = 0; i < 0x100; ++i) Write32(0x02000000 + 4 * i, 0x5A000000 + i);
    // Just the count and control are written. The 0x10 words of this second run cover 0x06000000
    // to 0x0600003F, so word 15 holds 0x5A00000F while word 16 at 0x06000040 still has 0xA5000010
    // from the first run.
    Write32(kIoBase + DmaCntLOffset(3), 0x10 | (u32{kDmaEnable | kDmaWords} << 16));
    RunFrame();
    EXPECT_EQ(Read32(0x06000000), 0x5A000000u);
    EXPECT_EQ(Read32(0x0600003C), 0x5A00000Fu);
    EXPECT_EQ(Read32(0x06000040), 0xA5000010u);
    EXPECT_EQ(Sad(3), 0x02000000u);
}

TEST_F(DmaTest, AZeroCountIsTheFullLength) {
    SetLogFlags(0, 0, 1, 0, 0, 0, 0);
    // Channel 3: 0x10000 units; a fixed source fills all of EWRAM.
    Write32(0x03000000, 0xCAFEF00D);
    // 0x10000 words of 4 bytes are 0x40000 bytes, the whole of EWRAM, so the last one lands at
    // 0x0203FFFC.
    SetDma(3, 0x03000000, 0x02000000, 0, kDmaEnable | kDmaWords | DmaSourceMode(2));
    Drain();
    EXPECT_EQ(Read32(0x02000000), 0xCAFEF00Du);
    EXPECT_EQ(Read32(0x0203FFFC), 0xCAFEF00Du);
    ASSERT_FALSE(testing_support::RecordedLog().empty());
    // The control value in the line is enable 0x8000, words 0x0400 and source mode 2 in bits 7 and
    // 8, which is 0x0100. The count is logged as the 0x10000 it stands for, not as the 0 that was
    // written.
    EXPECT_EQ(testing_support::RecordedLog().back(),
              "DMA3: 0x3000000=>0x2000000, intram=>extram, cr=0x8500, cnt=0x10000 32 bit");

    // Channels 0-2: 0x4000 units, the count stored back at the start.
    GbaReset();
    Write16(0x03000000, 0x1234);
    Write32(kIoBase + DmaSadOffset(0), 0x03000000);
    Write32(kIoBase + DmaDadOffset(0), 0x02000000);
    // Count and control are written as separate halfwords here, so this half also covers a start
    // caused by a 16-bit write of CNT_H.
    Write16(kIoBase + DmaCntLOffset(0), 0);
    Write16(kIoBase + DmaCntHOffset(0), kDmaEnable | DmaSourceMode(2));
    // This has to be read before Drain, since the count runs down to 0 by the end of the transfer.
    EXPECT_EQ(CntL(0), 0x4000);
    Drain();
    EXPECT_EQ(Read16(0x02007FFE), 0x1234);
    // 0x4000 halfwords are 0x8000 bytes, so 0x02007FFE is the last one written. The 0 just past it
    // also relies on GbaReset having cleared the 0xCAFEF00D fill from the first half.
    EXPECT_EQ(Read16(0x02008000), 0);
    EXPECT_EQ(CntL(0), 0);
}

TEST_F(DmaTest, EachTimingStartsAtItsEvents) {
    // A repeating one-halfword transfer advances its source once per start,
    // so the distance SAD moved over a frame counts the starts.
    struct Row {
        u32 channel;
        u16 timing;
        u32 startsPerFrame;
    };
    const Row rows[] = {
        {0, kDmaTimingVBlank, 1},  {3, kDmaTimingVBlank, 1},  {0, kDmaTimingHBlank, 160}, {2, kDmaTimingHBlank, 160},
        {3, kDmaTimingCapture, 160},                       // video capture: every line start but the VBlank's
        {0, kDmaTimingCapture, 0},                         // channel 0 has no special timing
        {1, kDmaTimingCapture, 0},                         // sound timing starts only on FIFO requests
    };
    for (const Row& row : rows) {
        // 0xEAFFFFFE is the ARM branch to itself, so the CPU spins without touching memory or the
        // DMA registers while the frame events go by.
        Insert(testing_support::Words({0xEAFFFFFE}));
        // Runs the frame that follows the insert to its end, so that the counted frame starts at a
        // frame boundary.
        RunFrame();
        SetDma(row.channel, 0x02001000, 0x02000000, 1, kDmaEnable | kDmaRepeat | row.timing | DmaDestMode(2));
        EXPECT_EQ(Scheduler.PowerState, PowerNormal) << "no immediate start";
        Frame();
        // A start moves SAD by one halfword, so half the distance is the number of starts: 160
        // HBlank starts leave SAD 0x140 bytes further on. The destination is fixed, which keeps
        // the writes away from the source.
        EXPECT_EQ((Sad(row.channel) - 0x02001000) / 2, row.startsPerFrame)
            << "channel " << row.channel << " timing " << std::hex << row.timing;
        EXPECT_NE(CntH(row.channel) & kDmaEnable, 0) << "repeat keeps the channel enabled";
    }
}

TEST_F(DmaTest, WithoutRepeatAnEventTransferRunsOnce) {
    Write16(0x02001000, 0x1111);
    // A different value stands next in the source, so a second start that went on from there would
    // put 0x2222 at the destination.
    Write16(0x02001002, 0x2222);
    SetDma(0, 0x02001000, 0x02000000, 1, kDmaEnable | kDmaTimingVBlank | DmaDestMode(2));
    Frame();
    EXPECT_EQ(Read16(0x02000000), 0x1111);
    EXPECT_EQ(CntH(0) & kDmaEnable, 0);
    EXPECT_EQ(Sad(0), 0x02001000u) << "the programmed source is shown again";
    Frame();
    EXPECT_EQ(Read16(0x02000000), 0x1111) << "no second transfer";
}

TEST_F(DmaTest, RepeatWithDestinationReloadWritesTheSameDestinationEveryLine) {
    // The value of each halfword is its index, so the destination tells which units arrived last.
    // 400 entries are more than the 320 that a frame consumes.
    for (u32 i = 0; i < 400; ++i) Write16(0x02001000 + 2 * i, static_cast<u16>(i));
    SetDma(0, 0x02001000, 0x03000100, 2, kDmaEnable | kDmaRepeat | kDmaTimingHBlank | DmaDestMode(3));
    Frame();
    EXPECT_EQ(Sad(0), 0x02001000u + 160 * 4) << "the source keeps advancing";
    EXPECT_EQ(Dad(0), 0x03000100u) << "the destination starts again each time";
    EXPECT_EQ(CntL(0), 2) << "the count is reloaded";
    // Two units on each of 160 lines use up 320 halfwords, so the last line delivers indices 318
    // and 319.
    EXPECT_EQ(Read16(0x03000100), 318);
    EXPECT_EQ(Read16(0x03000102), 319);
    EXPECT_EQ(Read16(0x03000104), 0) << "nothing past the count";
}

TEST_F(DmaTest, HBlankTransferToPaletteColourZeroGivesEachRowItsColour) {
    std::vector<u16> colours;
    // 0x0421 adds one to each of the three 5-bit colour fields. Because it is odd, the 160 values
    // stay distinct modulo 0x8000, which the count of different rows below depends on.
    for (u32 i = 0; i < 160; ++i) colours.push_back(static_cast<u16>((i * 0x0421 + 7) & 0x7FFF));
    for (u32 i = 0; i < 160; ++i) Write16(0x02000000 + 2 * i, colours[i]);
    SetDma(0, 0x02000000, 0x05000000, 1, kDmaEnable | kDmaRepeat | kDmaTimingHBlank | DmaDestMode(2));
    Frame();
    // A line is drawn at the start of its HBlank, before that HBlank's
    // transfer: row n shows the colour written at the end of row n - 1.
    std::set<u16> seen;
    // Row 0 is left out because it is drawn before the first transfer of the frame. Row 1 shows
    // colours[0], which is 7, and row 2 shows colours[1], which is 0x428.
    for (u32 row = 1; row < kScreenHeight; ++row) {
        EXPECT_EQ(FrameBuffer[row][0] & 0x7FFF, colours[row - 1]) << row;
        EXPECT_EQ(FrameBuffer[row][239] & 0x7FFF, colours[row - 1]) << row;
        seen.insert(FrameBuffer[row][0] & 0x7FFF);
    }
    EXPECT_EQ(seen.size(), kScreenHeight - 1u);
    EXPECT_EQ(PaletteCopy[0], colours[159]) << "the palette write handler keeps the renderer's copy";
}

TEST_F(DmaTest, TransferStartedWhileHaltedReturnsToHalt) {
    SetPowerState(PowerHalt);
    // The start has to remember the state it interrupted: PrevPowerState keeps PowerHalt, and the
    // end of the transfer goes back to it and not to PowerNormal.
    SetDma(3, 0x02000000, 0x03000000, 8, kDmaEnable | kDmaWords);
    EXPECT_EQ(Scheduler.PowerState, PowerDma);
    EXPECT_EQ(Scheduler.PrevPowerState, PowerHalt);
    Drain();
    EXPECT_EQ(Scheduler.PowerState, PowerHalt);
}

TEST_F(DmaTest, EndOfTransferRaisesItsInterruptWhenAsked) {
    for (u32 n = 0; n < 4; ++n) {
        // IoSet16 stores the value directly. A program's write to IF clears the bits written as 1,
        // so writing 0 that way would leave old flags standing.
        IoSet16(kRegIf, 0);
        SetDma(n, 0x02000000, 0x03000000, 4, kDmaEnable | kDmaIrq);
        Drain();
        // The four DMA flags are consecutive bits, so channel 3 is IrqDma0 << 3, or 0x800.
        EXPECT_EQ(IoGet16(kRegIf) & (IrqDma0 << n), IrqDma0 << n) << n;
        IoSet16(kRegIf, 0);
        SetDma(n, 0x02000000, 0x03000000, 4, kDmaEnable);
        Drain();
        EXPECT_EQ(IoGet16(kRegIf), 0) << n;
    }
}

TEST_F(DmaTest, SoundRequestsFeedTheirFifoFourUnitsAtATime) {
    struct Row {
        u32 channel;
        u32 fifo;
        const char* log;
    };
    const Row rows[] = {
        {1, kFifoA, "DMA1: 0x2000100=>0x40000A0, extram=>FIFOA, cr=0xF640 (DS DMA request)"},
        {2, kFifoB, "DMA2: 0x2000100=>0x40000A4, extram=>FIFOB, cr=0xF640 (DS DMA request)"},
    };
    for (const Row& row : rows) {
        GbaReset();
        testing_support::RecordedLog().clear();
        SetLogFlags(0, 0, 0, 0, 0, 0, 1);
        // Word i repeats the byte i + 1, so the value left in the FIFO register names the last
        // word sent: 0x04040404 after one request and 0x08080808 after two.
        for (u32 i = 0; i < 16; ++i) Write32(0x02000100 + 4 * i, 0x01010101u * (i + 1));
        // The count of 0x20 and the incrementing destination are deliberate contrasts: a request
        // moves four words to a fixed address whatever was programmed.
        SetDma(row.channel, 0x02000100, row.fifo, 0x20, kDmaEnable | kDmaIrq | kDmaTimingCapture | kDmaRepeat | kDmaWords);
        EXPECT_EQ(Scheduler.PowerState, PowerNormal) << "sound timing waits for the FIFO";
        EXPECT_FALSE(DmaSoundRequest(row.channel == 1 ? 2 : 1)) << "the other channel is not set up";

        ASSERT_TRUE(DmaSoundRequest(row.channel));
        // The request puts its own count of 4 in CNT_L for the time of the transfer; the
        // programmed 0x20 returns when the transfer ends.
        EXPECT_EQ(CntL(row.channel), 4);
        Drain();
        // Masking with 0x3FF turns the bus address into an offset in the I/O block, for example
        // 0x040000A0 into 0xA0.
        EXPECT_EQ(IoGet32(row.fifo & 0x3FF), 0x04040404u) << "four words went to the FIFO register";
        EXPECT_EQ(Sad(row.channel), 0x02000110u);
        EXPECT_EQ(Dad(row.channel), row.fifo);
        EXPECT_EQ(CntL(row.channel), 0x20) << "the programmed count comes back";
        // The fixed destination mode was not in the value given to SetDma; the request sets it in
        // CNT_H and it stays there. That gives the 0xF640 of the log line: 0xF600 as programmed
        // plus 0x0040.
        EXPECT_EQ(CntH(row.channel), kDmaEnable | kDmaIrq | kDmaTimingCapture | kDmaRepeat | kDmaWords | DmaDestMode(2));
        EXPECT_EQ(IoGet16(kRegIf) & (IrqDma0 << row.channel), IrqDma0 << row.channel);
        ASSERT_FALSE(testing_support::RecordedLog().empty());
        EXPECT_EQ(testing_support::RecordedLog().back(), row.log);

        // The flag is cleared between the requests, so that the second check can succeed just by a
        // new interrupt.
        IoSet16(kRegIf, 0);
        ASSERT_TRUE(DmaSoundRequest(row.channel));
        Drain();
        EXPECT_EQ(IoGet32(row.fifo & 0x3FF), 0x08080808u);
        EXPECT_EQ(Sad(row.channel), 0x02000120u);
        EXPECT_EQ(IoGet16(kRegIf) & (IrqDma0 << row.channel), IrqDma0 << row.channel) << "every request";
    }
    EXPECT_FALSE(DmaSoundRequest(0));
    EXPECT_FALSE(DmaSoundRequest(3));
}

TEST_F(DmaTest, SoundChannelsDoNotStartImmediatelyIntoAFifo) {
    // The exception depends on channel and destination together. Channel 1 is held back for both
    // FIFO addresses and channel 2 for FIFO B and the word after it, while channel 2 into FIFO A
    // and channel 3 start like any immediate transfer.
    const struct {
        u32 channel, dad;
        bool starts;
    } rows[] = {{1, kFifoA, false}, {1, kFifoB, false}, {2, kFifoB, false},
                {2, kFifoB + 4, false}, {2, kFifoA, true},  {3, kFifoA, true}};
    for (const auto& row : rows) {
        GbaReset();
        SetDma(row.channel, 0x02000000, row.dad, 4, kDmaEnable | kDmaWords | DmaDestMode(2));
        EXPECT_EQ(Scheduler.PowerState == PowerDma, row.starts) << row.channel << " " << std::hex << row.dad;
        // Finishes the rows that started; for the others the power state is not PowerDma and Drain
        // returns at once.
        Drain();
    }
}

TEST_F(DmaTest, HeldSourceRestartsFromTheLastWrittenAddress) {
    const u32 buf1 = 0x02000200, buf2 = 0x02000800, buf3 = 0x03001400;
    SetDma(1, buf1, kFifoA, 4, kDmaEnable | kDmaTimingCapture | kDmaRepeat | kDmaWords);
    // A request consumes four words, so two of them leave SAD 32 bytes into the buffer.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(DmaSoundRequest(1));
        Drain();
    }
    EXPECT_EQ(Sad(1), buf1 + 32);
    // Stopping without a new SAD write shows the address it was set up with.
    Write16(kIoBase + DmaCntHOffset(1), 0);
    EXPECT_EQ(Sad(1), buf1);

    // Enabling again without a SAD write starts from buf1, so one request leads to buf1 + 16 and
    // not to buf1 + 48.
    Write16(kIoBase + DmaCntHOffset(1), kDmaEnable | kDmaTimingCapture | kDmaRepeat | kDmaWords);
    ASSERT_TRUE(DmaSoundRequest(1));
    Drain();
    EXPECT_EQ(Sad(1), buf1 + 16);
    // A new source written while the channel runs is the one it restarts
    // from (the next sound of a game, set up before the old one stops).
    Write32(kIoBase + DmaSadOffset(1), buf2);
    Write16(kIoBase + DmaCntHOffset(1), 0);
    EXPECT_EQ(Sad(1), buf2);
    Write16(kIoBase + DmaCntHOffset(1), kDmaEnable | kDmaTimingCapture | kDmaRepeat | kDmaWords);
    ASSERT_TRUE(DmaSoundRequest(1));
    Drain();
    EXPECT_EQ(Sad(1), buf2 + 16);

    // Likewise when the address is written as two halfwords.
    Write16(kIoBase + DmaSadOffset(1), static_cast<u16>(buf3));
    Write16(kIoBase + DmaSadOffset(1) + 2, static_cast<u16>(buf3 >> 16));
    Write16(kIoBase + DmaCntHOffset(1), 0);
    EXPECT_EQ(Sad(1), buf3);
}

// Sound libraries restart their buffer by clearing the channel's enable bit
// and setting it again, without a new SAD: the next request reads from the
// buffer's start, also when the control is written a byte at a time.
TEST_F(DmaTest, SoundChannelRestartedByItsEnableBitStartsFromItsBuffer) {
    const u32 buffer = 0x02000200;
    const u16 sound = kDmaEnable | kDmaTimingCapture | kDmaRepeat | kDmaWords | DmaDestMode(2);  // 0xB640
    for (const bool bytes : {false, true}) {
        SCOPED_TRACE(bytes ? "byte writes" : "halfword writes");
        GbaReset();
        SetDma(1, buffer, kFifoA, 4, sound);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(DmaSoundRequest(1));
            Drain();
        }
        EXPECT_EQ(Sad(1), buffer + 48);
        // The control goes to 0x3640 and then back to 0xB640, which differ in the enable bit
        // alone. The cast is needed because the & yields an int, and a braced list in a range-for
        // must have one element type.
        for (const u16 control : {static_cast<u16>(sound & ~kDmaEnable), sound}) {
            // Enable is bit 15, so the byte variant writes the upper byte of CNT_H, 0x36 and then
            // 0xB6, and leaves the lower byte as it is.
            if (bytes)
                Write8(kIoBase + DmaCntHOffset(1) + 1, static_cast<u8>(control >> 8));
            else
                Write16(kIoBase + DmaCntHOffset(1), control);
        }
        EXPECT_EQ(Sad(1), buffer);
        ASSERT_TRUE(DmaSoundRequest(1));
        Drain();
        EXPECT_EQ(Sad(1), buffer + 16) << "the request read the buffer's first 16 bytes";
    }
}

TEST_F(DmaTest, ResetAndStateLoadForgetHeldSourcesAndRearmTheEeprom) {
    std::array<u8, kDmaStateSize> block{};
    // The snapshot is taken from an idle controller with the EEPROM armed, before the loop sets up
    // a channel.
    SaveDmaState(block.data());
    for (const bool byLoad : {false, true}) {
        SetDma(1, 0x02000200, kFifoA, 4, kDmaEnable | kDmaTimingCapture | kDmaRepeat | kDmaWords);
        // Disarmed by hand, so the check further down shows that the reset or the load armed it
        // again.
        Dma.EepromArmed = 0;
        if (byLoad) {
            LoadDmaState(block.data());
            // The block holds the reload record but not the I/O registers, so SAD is given a value
            // of its own. It is stored directly and not through the write handler, and differs
            // from the held 0x02000200, so a source still held would show when the channel stops.
            IoSet32(DmaSadOffset(1), 0x02000600);
        } else {
            GbaReset();
        }
        EXPECT_EQ(Dma.EepromArmed, 1);
        const u32 sad = Sad(1);
        // A held source would be written back when the channel stops.
        Write16(kIoBase + DmaCntHOffset(1), 0);
        EXPECT_EQ(Sad(1), sad) << (byLoad ? "load" : "reset");
    }
}

TEST_F(DmaTest, EepromTransfersDriveTheEepromOncePerTransfer) {
    Scheduler.EventMask = EventDma;
    SetDma(3, 0x02000000, 0x0D000000, 73, kDmaEnable);
    // A chunk ends at the next event: split the transfer.
    Scheduler.LcdCountdown = 10;
    // The LCD countdown has to be the nearer of the two for it to set the length of the chunk.
    Scheduler.TimerCountdown = 0xFFFFFFFF;
    Scheduler.CpuCycles = 0;
    DmaStep();
    // The countdown of 10 lets ten units through, and 63 of the 73 remain.
    EXPECT_EQ(CntL(3), 63);
    // The flag drops when the first chunk has driven the EEPROM and is set again at the end of the
    // transfer, so a transfer split by events still counts as one access.
    EXPECT_EQ(Dma.EepromArmed, 0) << "the rest of this transfer leaves the EEPROM alone";
    Scheduler.LcdCountdown = 1000;
    Drain();
    EXPECT_EQ(Dma.EepromArmed, 1);
    EXPECT_EQ(Dad(3), 0x0D000000u);
    EXPECT_EQ(Sad(3), 0x02000000u) << "no data moved through the registers";
}

TEST_F(DmaTest, ChunksStopAtTheNextEvent) {
    SetDma(3, 0x02000000, 0x03000000, 100, kDmaEnable | kDmaWords);
    Scheduler.LcdCountdown = 7;
    Scheduler.TimerCountdown = 0xFFFFFFFF;
    Scheduler.CpuCycles = 0;
    // EWRAM to IWRAM words: 2 * 2 + 0 + 3 = 7 cycles each.
    EXPECT_EQ(DmaStep(), 7u * 7u);
    EXPECT_EQ(CntL(3), 93);
    EXPECT_EQ(Sad(3), 0x02000000u + 7 * 4);
    Scheduler.LcdCountdown = 100000;
    Drain();
}

TEST_F(DmaTest, UnitCosts) {
    struct Row {
        u32 sad, dad;
        bool words;
        u32 cost;
    };
    // A word costs twice the waits of each side plus a constant, a halfword the waits once plus 2.
    // In the word rows the constant is 2 and one more for each side on a 16-bit bus. EWRAM to
    // EWRAM is thus 2*2 + 2*2 + 4 = 12, and IWRAM to OAM, with no waits and no 16-bit side, is 2.
    const Row rows[] = {
        {0x08000000, 0x02000000, true, 10},   // ROM to EWRAM: 2*1 + 2*2 + 4
        {0x08000000, 0x02000000, false, 5},   // 1 + 2 + 2
        {0x0C000000, 0x03000000, true, 5},    // ROM (last waitstate mirror) to IWRAM: 2*1 + 0 + 3
        {0x0D000000, 0x03000000, false, 2},   // the EEPROM region has no descriptor
        {0x02000000, 0x02000000, true, 12},
        {0x03000000, 0x06000000, true, 3},    // 0 + 2*0 + 3
        {0x03000000, 0x07000000, true, 2},
        {0x05000000, 0x03000000, true, 3},
        {0x03000000, 0x03000000, false, 2},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DmaUnitCost(r.sad, r.dad, r.words), r.cost) << std::hex << r.sad << " " << r.dad << " " << r.words;

    // The recorded cost is what a transfer charges: 32 words from ROM to
    // EWRAM take about 10 cycles a word.
    SetDma(3, 0x08000000, 0x02000000, 32, kDmaEnable | kDmaWords);
    EXPECT_EQ(Dma.Channels[3].CyclesPerUnit, 10u);
    // All 32 units fit before the next event, so a single step finishes the transfer and charges
    // 32 * 10 cycles.
    EXPECT_EQ(DmaStep(), 320u);
    EXPECT_EQ(Scheduler.PowerState, PowerNormal);
}

TEST_F(DmaTest, StartLogLine) {
    SetLogFlags(0, 0, 1, 0, 0, 0, 0);
    SetDma(3, 0x02000000, 0x06000000, 0x100, kDmaEnable | kDmaWords);
    // Checked before Drain: the line is written when the transfer starts, not when it ends.
    ASSERT_EQ(testing_support::RecordedLog().size(), 1u);
    EXPECT_EQ(testing_support::RecordedLog()[0], "DMA3: 0x2000000=>0x6000000, extram=>vram, cr=0x8400, cnt=0x100 32 bit");
    Drain();
    // The mask drops bit 27 and turns 0x0A000010 into 0x02000010, which is why the log names EWRAM
    // and not the cartridge. Destination mode 1 supplies the 0x0020 in the logged control value.
    SetDma(0, 0x0A000010, 0x07000000, 3, kDmaEnable | DmaDestMode(1));
    EXPECT_EQ(testing_support::RecordedLog().back(),
              "DMA0: 0x2000010=>0x7000000, extram=>oam, cr=0x8020, cnt=0x3 16 bit")
        << "channel 0 masks its source to 27 bits";
    Drain();
}

TEST_F(DmaTest, TransferOverItsOwnRegistersKeepsTheRecord) {
    // Reading SAD and DAD through the I/O region runs their read hook during
    // the transfer; the record must keep the programmed addresses.
    SetDma(3, 0x040000D4, 0x02000000, 3, kDmaEnable | kDmaWords);
    Drain();
    EXPECT_EQ(Read32(0x02000000), kDmaReloadMarker);
    EXPECT_EQ(Read32(0x02000004), kDmaReloadMarker);
    EXPECT_EQ(Sad(3), 0x040000D4u);
    EXPECT_EQ(Dad(3), 0x02000000u);
    EXPECT_EQ(Dma.Channels[3].ReloadSrc, 0x040000D4u);
    EXPECT_EQ(Dma.Channels[3].ReloadDst, 0x02000000u);
}

TEST_F(DmaTest, DmaPowerStateWithoutAnActiveChannelReturnsToTheCpu) {
    // Sets the state without starting a channel. DmaStep has to leave PowerDma itself here; with 0
    // cycles charged, a loop waiting for the state to change would otherwise make no progress.
    SetPowerState(PowerDma);
    EXPECT_EQ(DmaStep(), 0u);
    EXPECT_EQ(Scheduler.PowerState, PowerNormal);
}

// ---- Copy loops ----------------------------------------------------------

class DmaCopyTest : public DmaTest {
protected:
    void SetUp() override {
        DmaTest::SetUp();
        std::vector<u8> rom(0x10000);
        // A formula over the offset gives neighbouring bytes different values, so a copy from a
        // shifted ROM address shows up.
        for (u32 i = 0; i < rom.size(); ++i) rom[i] = static_cast<u8>(i * 7 + 3);
        // The first word must be a valid instruction for the CPU, so the pattern there gives way
        // to a branch to itself.
        StoreLe32(rom.data(), 0xEAFFFFFE);
        Insert(rom);
    }
    // Each memory is filled by its own formula, so data taken from the wrong region or offset is
    // likely to differ. The shifted terms for EWRAM and IWRAM keep the pattern from simply
    // repeating every 256 bytes.
    static void Pattern() {
        for (u32 i = 0; i < kEwramSize; ++i) Ewram[i] = static_cast<u8>(i ^ (i >> 8));
        for (u32 i = 0; i < kIwramSize; ++i) Iwram[i] = static_cast<u8>(i * 3 + (i >> 9));
        for (u32 i = 0; i < kVramSize; ++i) Vram[i] = static_cast<u8>(i * 5 + 1);
        for (u32 i = 0; i < kPaletteSize; ++i) PaletteRam[i] = static_cast<u8>(i + 0x40);
        for (u32 i = 0; i < kOamSize; ++i) Oam[i] = static_cast<u8>(~i);
        // The loops above write the palette array directly and bypass the write handler, so the
        // renderer's copy has to be rebuilt to match.
        RebuildPaletteCopy();
    }
    // Holds what a transfer can change: the memory block, the renderer's palette copy and the two
    // addresses. paletteCopy must be at least as large as PaletteCopy, since Run copies sizeof
    // PaletteCopy bytes into it.
    struct Result {
        std::vector<u8> memory = std::vector<u8>(kMemoryStateSize);
        std::vector<u16> paletteCopy = std::vector<u16>(512);
        u32 sad = 0, dad = 0;
    };
    // Starts from the pattern through the memory block, which is quicker
    // than drawing it again for each of the many cases; the buffers are
    // reused for the same reason.
    void Run(bool fast, u16 control, u32 sad, u32 dad, u32 units, Result& r) {
        // The image is built on the first call and kept for the rest of the test, so both loops
        // start from the same bytes.
        if (pristine_.empty()) {
            Pattern();
            pristine_.resize(kMemoryStateSize);
            SaveMemoryState(pristine_.data());
        }
        LoadMemoryState(pristine_.data());
        // The palette copy is derived from palette RAM and is rebuilt after the load, or it would
        // still hold the colours of the previous case.
        RebuildPaletteCopy();
        DmaSetFastLoops(fast);
        r.sad = sad;
        r.dad = dad;
        // DmaTransfer moves both addresses on through the pointers, so the Result ends up with the
        // final SAD and DAD.
        DmaTransfer(control, &r.sad, &r.dad, units);
        SaveMemoryState(r.memory.data());
        std::memcpy(r.paletteCopy.data(), PaletteCopy, sizeof PaletteCopy);
        DmaSetFastLoops(true);
    }
    std::vector<u8> pristine_;
};

TEST_F(DmaCopyTest, FastLoopsGiveTheSlowLoopsResults) {
    struct Case {
        u32 sad, dad, units;
        const char* what;
    };
    // The cases aim at places where a block copy could differ from a unit-by-unit one. With the
    // destination 8 bytes ahead, the third word is read from 0x02000108, which the first has
    // already overwritten, so the result repeats early data. A copy that preserved the source
    // would give something else. The others cover mirrors, region borders, alignment and regions
    // without plain memory behind them.
    const Case cases[] = {
        {0x02000100, 0x03000200, 24, "EWRAM to IWRAM"},
        {0x02000100, 0x02000108, 24, "overlapping, destination ahead"},
        {0x02000108, 0x02000100, 24, "overlapping, destination behind"},
        {0x0203FFF0, 0x03000000, 8, "source wraps at the EWRAM mirror"},
        {0x03000004, 0x02000000, 6, "source at the start of IWRAM"},
        {0x02000010, 0x03000008, 6, "destination at the start of IWRAM"},
        {0x02000003, 0x03000101, 9, "unaligned addresses"},
        {0x08000100, 0x06000040, 16, "ROM to VRAM"},
        {0x0800FFF0, 0x06000000, 16, "source runs past the end of the ROM image"},
        {0x02000000, 0x0601FFF8, 8, "destination wraps at the VRAM mirror"},
        {0x02000000, 0x05000010, 8, "to palette RAM"},
        {0x05000000, 0x07000000, 8, "palette to OAM"},
        {0x02000040, 0x02040040, 8, "EWRAM onto its own mirror"},
        {0x02000000, 0x040000A0, 4, "to an I/O register"},
        {0x00000000, 0x02000000, 4, "from the BIOS"},
        {0x02000000, 0x08000000, 4, "to the cartridge"},
        {0x01000000, 0x02000000, 4, "from unmapped memory"},
    };
    Result slow, fast;
    // Two widths, four source modes, four destination modes and 17 cases make 544 comparisons,
    // each from a fresh memory image.
    for (u32 words = 0; words < 2; ++words)
        for (u32 src = 0; src < 4; ++src)
            for (u32 dst = 0; dst < 4; ++dst)
                for (const Case& c : cases) {
                    // No enable or timing bits are needed, since DmaTransfer is called directly
                    // and here gets just the width and the two modes.
                    const u16 control = static_cast<u16>(DmaSourceMode(src) | DmaDestMode(dst) | (words ? kDmaWords : 0));
                    Run(false, control, c.sad, c.dad, c.units, slow);
                    Run(true, control, c.sad, c.dad, c.units, fast);
                    const std::string where = std::string(c.what) + " src " + std::to_string(src) + " dst " +
                                              std::to_string(dst) + (words ? " 32" : " 16");
                    ASSERT_EQ(fast.sad, slow.sad) << where;
                    ASSERT_EQ(fast.dad, slow.dad) << where;
                    // The whole memory block is compared, not just the destination, so a stray
                    // write elsewhere fails the case too.
                    ASSERT_TRUE(fast.memory == slow.memory) << where;
                    ASSERT_TRUE(fast.paletteCopy == slow.paletteCopy) << where;
                }
}

TEST_F(DmaCopyTest, AddressingModes) {
    Pattern();
    struct Row {
        u16 control;
        u32 sad, dad, units;
        u32 sadAfter, dadAfter;
    };
    // Four halfwords move an address by 8 bytes and four words by 16. Destination mode 3 advances
    // here like mode 0, because the reload belongs to the repeat handling outside the copy loop.
    // Source mode 3 leaves both addresses where they were.
    const Row rows[] = {
        {DmaSourceMode(0) | DmaDestMode(0), 0x02000000, 0x03000000, 4, 0x02000008, 0x03000008},
        {DmaSourceMode(1) | DmaDestMode(0), 0x02000000, 0x03000000, 4, 0x01FFFFF8, 0x03000008},
        {DmaSourceMode(2) | DmaDestMode(1), 0x02000000, 0x03000000, 4, 0x02000000, 0x02FFFFF8},
        {DmaSourceMode(0) | DmaDestMode(3), 0x02000000, 0x03000000, 4, 0x02000008, 0x03000008},
        {DmaSourceMode(3) | DmaDestMode(0), 0x02000000, 0x03000000, 4, 0x02000000, 0x03000000},
        {kDmaWords | DmaSourceMode(0) | DmaDestMode(2), 0x02000000, 0x03000000, 4, 0x02000010, 0x03000000},
        {kDmaWords | DmaSourceMode(1) | DmaDestMode(1), 0x02000010, 0x03000010, 4, 0x02000000, 0x03000000},
    };
    for (const Row& r : rows) {
        u32 sad = r.sad, dad = r.dad;
        DmaTransfer(r.control, &sad, &dad, r.units);
        EXPECT_EQ(sad, r.sadAfter) << std::hex << r.control;
        EXPECT_EQ(dad, r.dadAfter) << std::hex << r.control;
    }
}

TEST_F(DmaCopyTest, EdgeCasesOfTheCopyLoops) {
    // Both sets of loops are held to fixed expectations here, which also catches an error the two
    // have in common.
    for (const bool fast : {false, true}) {
        DmaSetFastLoops(fast);
        Pattern();
        // 32-bit units from 0x0203FFF8 wrap at the EWRAM mirror.
        u32 sad = 0x0203FFF8, dad = 0x03000000;
        // The words come from offsets 0x3FFF8 and 0x3FFFC, and after the wrap from 0 and 4.
        DmaTransfer(kDmaWords, &sad, &dad, 4);
        EXPECT_EQ(LoadLe32(Iwram + 0), LoadLe32(Ewram + 0x3FFF8));
        EXPECT_EQ(LoadLe32(Iwram + 4), LoadLe32(Ewram + 0x3FFFC));
        EXPECT_EQ(LoadLe32(Iwram + 8), LoadLe32(Ewram + 0));
        EXPECT_EQ(LoadLe32(Iwram + 12), LoadLe32(Ewram + 4));

        // Eight halfwords to a fixed destination leave the eighth there.
        Pattern();
        sad = 0x02000100;
        dad = 0x02000800;
        DmaTransfer(DmaDestMode(2), &sad, &dad, 8);
        // The eighth halfword is read at 0x100 + 7 * 2 = 0x10E.
        EXPECT_EQ(LoadLe16(Ewram + 0x800), LoadLe16(Ewram + 0x10E));
        EXPECT_EQ(sad, 0x02000110u);
        EXPECT_EQ(dad, 0x02000800u);

        // A decrementing source that starts at the front of IWRAM goes on
        // below it, into the end of EWRAM's last mirror.
        Pattern();
        const u32 e3ffc = LoadLe32(Ewram + 0x3FFFC);
        const u32 e3ff8 = LoadLe32(Ewram + 0x3FFF8);
        const u32 i4 = LoadLe32(Iwram + 4);
        const u32 i0 = LoadLe32(Iwram + 0);
        sad = 0x03000004;
        dad = 0x02001000;
        // The source goes 0x03000004, 0x03000000, 0x02FFFFFC, 0x02FFFFF8. The last two are EWRAM
        // offsets 0x3FFFC and 0x3FFF8, because EWRAM repeats every 0x40000 bytes.
        DmaTransfer(kDmaWords | DmaSourceMode(1), &sad, &dad, 4);
        EXPECT_EQ(LoadLe32(Ewram + 0x1000), i4);
        EXPECT_EQ(LoadLe32(Ewram + 0x1004), i0);
        EXPECT_EQ(LoadLe32(Ewram + 0x1008), e3ffc);
        EXPECT_EQ(LoadLe32(Ewram + 0x100C), e3ff8);

        // A decrementing destination likewise.
        Pattern();
        const u32 s0 = LoadLe32(Ewram + 0x2000);
        sad = 0x02002000;
        dad = 0x03000000;
        // The source is fixed, so one word is written three times: at 0x03000000 and then at
        // 0x02FFFFFC and 0x02FFFFF8, the top of EWRAM.
        DmaTransfer(kDmaWords | DmaSourceMode(2) | DmaDestMode(1), &sad, &dad, 3);
        EXPECT_EQ(LoadLe32(Iwram + 0), s0);
        EXPECT_EQ(LoadLe32(Ewram + 0x3FFFC), s0);
        EXPECT_EQ(LoadLe32(Ewram + 0x3FFF8), s0);

        // Source mode 3 moves nothing.
        Pattern();
        std::vector<u8> before(Iwram, Iwram + kIwramSize);
        sad = 0x02000000;
        dad = 0x03000000;
        DmaTransfer(kDmaWords | DmaSourceMode(3), &sad, &dad, 16);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), Iwram));
    }
    DmaSetFastLoops(true);
}

TEST_F(DmaCopyTest, SourceModeThreeRunsTheCountDown) {
    Pattern();
    const u32 v = LoadLe32(Iwram);
    // Started through the registers, unlike the direct DmaTransfer calls, because the count and
    // the interrupt are handled outside the copy loop. Both have to complete although no data
    // moves, or the channel would stay active.
    SetDma(3, 0x02000000, 0x03000000, 16, kDmaEnable | kDmaWords | DmaSourceMode(3) | kDmaIrq);
    Drain();
    EXPECT_EQ(CntL(3), 0);
    EXPECT_EQ(LoadLe32(Iwram), v);
    EXPECT_NE(IoGet16(kRegIf) & 0x800, 0);
}

// ---- Savestate block -----------------------------------------------------

TEST_F(DmaTest, BlockLayoutRoundTripAndValidation) {
    // The values differ by channel and field, so a swapped offset cannot pass. Active flags and
    // unit costs stay within what CheckDmaState accepts, while 0xFFFFFFFF as a source shows that
    // an address is not range-checked.
    const DmaChannelState states[4] = {{0x11111111, 0x21111111, 0x3111, 0, 10},
                                       {0x12222222, 0x22222222, 0x3222, 1, 7},
                                       {0xFFFFFFFF, 0x23333333, 0x3333, 0, 2},
                                       {0x14444444, 0x24444444, 0x3444, 1, 12}};
    std::memcpy(Dma.Channels, states, sizeof states);
    std::array<u8, kDmaStateSize> block;
    // The filler makes a byte that SaveDmaState leaves unwritten visible, above all in the
    // reserved bytes that must come out as 0.
    block.fill(0xEE);
    SaveDmaState(block.data());
    // The block is grouped by field, not by channel: sources from 0, destinations from 16, counts
    // from 32, four reserved bytes from 40, active flags from 44 and unit costs from 48. Channel
    // 1's cost is therefore at 52.
    for (u32 n = 0; n < 4; ++n) {
        EXPECT_EQ(LoadLe32(&block[4 * n]), states[n].ReloadSrc);
        EXPECT_EQ(LoadLe32(&block[16 + 4 * n]), states[n].ReloadDst);
        EXPECT_EQ(LoadLe16(&block[32 + 2 * n]), states[n].ReloadCount);
        EXPECT_EQ(block[44 + n], states[n].Active);
        EXPECT_EQ(LoadLe32(&block[48 + 4 * n]), states[n].CyclesPerUnit);
    }
    for (u32 i = 40; i < 44; ++i) EXPECT_EQ(block[i], 0) << "reserved byte " << i;

    // Clears the record, so the values compared afterwards can have come from the load alone.
    DmaReset();
    block[41] = 0x5A;  // reserved: ignored on load
    ASSERT_TRUE(CheckDmaState(block.data()));
    LoadDmaState(block.data());
    for (u32 n = 0; n < 4; ++n) {
        EXPECT_EQ(Dma.Channels[n].ReloadSrc, states[n].ReloadSrc);
        EXPECT_EQ(Dma.Channels[n].ReloadDst, states[n].ReloadDst);
        EXPECT_EQ(Dma.Channels[n].ReloadCount, states[n].ReloadCount);
        EXPECT_EQ(Dma.Channels[n].Active, states[n].Active);
        EXPECT_EQ(Dma.Channels[n].CyclesPerUnit, states[n].CyclesPerUnit);
    }

    auto bad = block;
    // Byte 45 is the active flag of channel 1, which may be 0 or 1.
    bad[45] = 2;
    EXPECT_FALSE(CheckDmaState(bad.data())) << "active flag out of range";
    // Starting again from the good block leaves one wrong field at a time, so each rejection has a
    // single cause.
    bad = block;
    // Offset 48 is the cost of channel 0, which is inactive in this block; the upper limit applies
    // to it all the same.
    StoreLe32(&bad[48], 1000);
    EXPECT_FALSE(CheckDmaState(bad.data())) << "a unit cost no start can set";
    bad = block;
    // Offset 52 is the cost of channel 1, which is active. With a cost of 0 its transfer would
    // move data without the clock advancing.
    StoreLe32(&bad[52], 0);
    EXPECT_FALSE(CheckDmaState(bad.data())) << "an active channel that costs nothing";
    // Channels 1 and 3 are still marked active with made-up addresses, so the record is cleared
    // before the fixture is torn down.
    DmaReset();
}

}  // namespace
