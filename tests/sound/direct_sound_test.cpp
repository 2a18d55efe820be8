// Direct sound through the registers: SOUNDCNT routing and FIFO resets,
// FIFO writes, timer 0 moving samples and asking for DMA, the mix, the rate
// changes that reach the front end, and the savestate block.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/machine/callbacks.h"
#include "core/machine/dma.h"
#include "core/machine/io.h"
#include "core/machine/log.h"
#include "core/machine/machine.h"
#include "core/machine/memory.h"
#include "core/machine/sound_fifo.h"
#include "tests/support/machine_fixture.h"

namespace {

using testing_support::RecordedLog;

constexpr u32 kSoundCntH = kIoBase + kRegSoundCntH;
constexpr u32 kSoundCntX = kIoBase + kRegSoundCntX;
constexpr u32 kFifoA = kIoBase + kRegFifoA;
constexpr u32 kFifoB = kIoBase + kRegFifoB;
constexpr u32 kTm0Cnt = kIoBase + kRegTm0CntL;

std::vector<std::pair<u32, u32>> RateCalls;
void RecordRate(u32 channel, u32 hz) { RateCalls.emplace_back(channel, hz); }

class DirectSoundTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        RateCalls.clear();
        EmuCallbacks.SetChannelRate = RecordRate;
        Sound.Enabled = 1;
    }
    void TearDown() override {
        Sound.Enabled = 1;
        MachineTest::TearDown();
    }
    static void MasterOn() { Write16(kSoundCntX, 0x80); }
    static std::vector<u8> Mix(u32 frames) {
        std::vector<u8> out(2 * frames, 0x55);
        MixSamples(out.data(), frames);
        return out;
    }
};

// Each side mixes the channels routed to it; two channels on one side are
// halved by their flags and the sum saturates.
TEST_F(DirectSoundTest, MixRoutesHalvesAndSaturates) {
    const struct {
        u16 cntH;
        int a, b;
        u8 left, right;
    } rows[] = {
        {0x330C, 0x40, 0x20, 0xB0, 0xB0},     // both sides, both halved
        {0x0200, 0x40, 0x20, 0xC0, 0x80},     // A left only
        {0x2100, 0x10, 0x20, 0xA0, 0x90},     // B left, A right
        {0x1000, -0x30, -0x20, 0x80, 0x60},   // B right only, unhalved
        {0x0000, 0x7F, 0x7F, 0x80, 0x80},     // nothing routed
        {0x3300, 0x7F, 0x7F, 0xFF, 0xFF},     // loud sums clip instead of wrapping
        {0x3300, -0x80, -0x80, 0x00, 0x00},
        {0x3300, 0x60, -0x70, 0x70, 0x70},
        {0x3304, 0x7F, 0x7F, 0xFF, 0xFF},     // A halved only: 63 + 127
        {0x330C, -0x80, -0x80, 0x00, 0x00},   // halved: -64 - 64
        {0x0304, 0x7F, 0x7F, 0xFF, 0xFF},     // one channel on a side is never halved
    };
    MasterOn();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cntH);
        Write16(kSoundCntH, row.cntH);
        Sound.OutA.PushByte(static_cast<u8>(row.a));
        Sound.OutB.PushByte(static_cast<u8>(row.b));
        EXPECT_EQ(Mix(1), (std::vector<u8>{row.left, row.right}));
        EXPECT_EQ(Sound.OutA.Count + Sound.OutB.Count, 0) << "both rings pop every frame";
    }
}

// Without the master enable, or with the front end's sound off, the mix is
// silence and the rings keep their samples.
TEST_F(DirectSoundTest, SilenceWhileSoundIsOff) {
    Write16(kSoundCntH, 0x3300);
    Sound.OutA.PushByte(0x40);
    Sound.OutB.PushByte(0x40);
    EXPECT_EQ(Mix(3), std::vector<u8>(6, 0x80));
    MixSamples(nullptr, 0);  // an empty request touches no buffer
    MasterOn();
    Sound.Enabled = 0;
    EXPECT_EQ(Mix(2), std::vector<u8>(4, 0x80));
    EXPECT_EQ(Sound.OutA.Count, 1);
    EXPECT_EQ(Sound.OutB.Count, 1);
    Sound.Enabled = 1;
    SelectDebugMode();
    SetLogFifo(1);
    RecordedLog().clear();
    EXPECT_EQ(Mix(2), (std::vector<u8>{0xFF, 0xFF, 0x80, 0x80}))
        << "turning the master enable on takes the routing written before";
    EXPECT_EQ(RecordedLog(), (std::vector<std::string>{"bufferLen 2", "Fifo empty", "Fifo empty"}));
}

TEST_F(DirectSoundTest, SoundControlTakesEffectOnlyWithTheMasterEnable) {
    Write16(kSoundCntH, 0x3300);
    EXPECT_EQ(Sound.LeftA | Sound.RightA | Sound.LeftB | Sound.RightB, 0);
    MasterOn();
    Write16(kSoundCntH, 0x330C);
    EXPECT_EQ(Sound.LeftA & Sound.RightA & Sound.LeftB & Sound.RightB & Sound.HalveA & Sound.HalveB, 1);
}

// The FIFO reset bits empty their FIFO and read back clear; the output rings
// keep what they hold.
TEST_F(DirectSoundTest, FifoResetBits) {
    SelectDebugMode();
    SetLogFlags(0, 0, 0, 0, 0, 0, 1);
    MasterOn();
    Write32(kFifoA, 0x11111111);
    Write32(kFifoB, 0x22222222);
    Sound.OutA.PushByte(1);
    RecordedLog().clear();
    Write16(kSoundCntH, 0x0B00);
    EXPECT_EQ(Read16(kSoundCntH), 0x0300);
    EXPECT_EQ(Sound.FifoA.Count, 0);
    EXPECT_EQ(Sound.FifoB.Count, 4);
    Write16(kSoundCntH, 0x8800);
    EXPECT_EQ(Read16(kSoundCntH), 0x0000);
    EXPECT_EQ(Sound.FifoB.Count, 0);
    EXPECT_EQ(Sound.OutA.Count, 1);
    EXPECT_EQ(RecordedLog(), (std::vector<std::string>{"fifoA reset", "fifoA reset", "fifoB reset"}));
}

// Any write to a FIFO register pushes the whole register, once per write.
TEST_F(DirectSoundTest, FifoWritesPushTheWholeRegister) {
    Write32(kFifoA, 0x04030201);
    EXPECT_EQ(Sound.FifoA.Count, 0) << "master enable off";
    MasterOn();
    Write32(kFifoA, 0x04030201);
    Write8(kFifoA + 1, 0x22);
    Write16(kFifoB + 2, 0xBBAA);
    std::vector<int> a, b;
    while (Sound.FifoA.Count) a.push_back(Sound.FifoA.Pop());
    while (Sound.FifoB.Count) b.push_back(Sound.FifoB.Pop());
    EXPECT_EQ(a, (std::vector<int>{1, 2, 3, 4, 1, 0x22, 3, 4}));
    EXPECT_EQ(b, (std::vector<int>{0, 0, -0x56, -0x45}));

    // Eight words fill the 32 bytes; the ninth is dropped.
    for (u32 i = 0; i < 9; ++i) Write32(kFifoA, 0x01010101 * (i + 1));
    EXPECT_EQ(Sound.FifoA.Count, 32);
    EXPECT_EQ(Sound.FifoA.Pop(), 1);
}

// Each timer 0 overflow moves one byte per channel to its output ring; an
// empty FIFO gives a silent sample. A FIFO below 16 bytes asks its DMA
// channel once; the channel is not asked again while it still moves.
TEST_F(DirectSoundTest, TimerOverflowMovesSamplesAndAsksForDma) {
    MasterOn();
    for (u32 i = 0; i < 5; ++i) Write32(kFifoA, 0x7F7F7F7F);
    SoundTimerTick();
    EXPECT_EQ(Sound.OutA.Count, 1);
    EXPECT_EQ(Sound.OutB.Count, 1);
    EXPECT_EQ(Sound.OutA.Pop(), 0x7F);
    EXPECT_EQ(Sound.OutB.Pop(), 0) << "FIFO B was empty";
    EXPECT_EQ(Sound.FifoA.Count, 19);

    // DMA1 set up for sound: enable, special timing, repeat, 32-bit.
    SetLogFlags(0, 0, 0, 0, 0, 0, 1);
    auto requests = [] {
        int n = 0;
        for (const std::string& line : RecordedLog()) n += line.find("(DS DMA request)") != std::string::npos;
        return n;
    };
    Write32(0x040000BC, 0x02000000);
    Write32(0x040000C0, kFifoA);
    Write32(0x040000C4, 0xB6400004);
    for (u32 i = 0; i < 3; ++i) SoundTimerTick();
    EXPECT_EQ(Sound.FifoA.Count, 16);
    EXPECT_FALSE(DmaChannelActive(1));
    SoundTimerTick();
    EXPECT_EQ(Sound.FifoA.Count, 15);
    EXPECT_TRUE(DmaChannelActive(1)) << "below 16 bytes: a request";
    EXPECT_EQ(requests(), 1);
    SoundTimerTick();
    EXPECT_EQ(requests(), 1) << "a moving channel is not asked again";
    while (DmaChannelActive(1)) DmaStep(1);
    EXPECT_EQ(Sound.FifoA.Count, 30);
    EXPECT_EQ(Read16(0x040000C4), 4) << "the programmed count is back";

    // With sound off nothing moves.
    Sound.Enabled = 0;
    SoundTimerTick();
    EXPECT_EQ(Sound.FifoA.Count, 30);
}

// Starting timer 0 sets both channels' rates: each change resizes the ring
// to a quarter second (a multiple of 16, never 0, never more than it holds)
// and tells the front end once per channel on the one stream, channel 0.
TEST_F(DirectSoundTest, RateChangesReachTheFrontEnd) {
    const struct {
        u32 control;
        u32 hz;
        u16 ring;
    } rows[] = {
        {0x0080FD45, 24000, 6000},
        {0x0080FF00, 65531, 16368},
        {0x0083FFF0, 1023, 240},
        {0x00830000, 0, kMinRingSize},  // slower than 1 Hz: no sound, ring still usable
        {0x00810000, 3, kMinRingSize},
        {0x0080FFFF, 16776000, 0xFFF0},
    };
    SelectDebugMode();
    SetLogFlags(0, 0, 0, 0, 0, 0, 1);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.hz);
        RateCalls.clear();
        Write32(kTm0Cnt, row.control);
        EXPECT_EQ(Sound.RateA, row.hz);
        EXPECT_EQ(Sound.RateB, row.hz);
        EXPECT_EQ(Sound.OutA.Size, row.ring);
        EXPECT_EQ(Sound.OutB.Size, row.ring);
        EXPECT_EQ(RateCalls, (std::vector<std::pair<u32, u32>>{{0, row.hz}, {0, row.hz}}));
    }

    // The same rate again: only the two frequency lines.
    Write32(kTm0Cnt, 0x00000000);
    Write32(kTm0Cnt, 0x0080FD45);
    RateCalls.clear();
    RecordedLog().clear();
    Write32(kTm0Cnt, 0x0080FD45);
    EXPECT_TRUE(RateCalls.empty());
    EXPECT_EQ(RecordedLog(), (std::vector<std::string>{"fifoA frequency: 24000hz ", "fifoB frequency: 24000hz "}));

    // Rates whose quarter second passes 16 bits keep the largest ring.
    FifoASetRate(262144);
    EXPECT_EQ(Sound.OutA.Size, 0xFFF0);

    // Without the callback a rate change still sizes the ring.
    EmuCallbacks.SetChannelRate = nullptr;
    FifoASetRate(8000);
    EXPECT_EQ(Sound.OutA.Size, 2000);
}

TEST_F(DirectSoundTest, StateBlockKeepsRatesAndRouting) {
    MasterOn();
    Write16(kSoundCntH, 0x2104);
    FifoASetRate(24000);
    FifoBSetRate(13100);
    u8 block[kSoundStateSize];
    SaveSoundState(block);
    EXPECT_EQ(std::vector<u8>(block, block + kSoundStateSize),
              (std::vector<u8>{0xC0, 0x5D, 0, 0, 0, 1, 1, 0x2C, 0x33, 0, 0, 1, 0, 0}));
    EXPECT_TRUE(CheckSoundState(block));

    GbaReset();
    RateCalls.clear();
    EXPECT_EQ(Sound.RateA, 0u);
    Sound.OutA.PushByte(5);
    LoadSoundState(block);
    EXPECT_EQ(Sound.RateA, 24000u);
    EXPECT_EQ(Sound.RateB, 13100u);
    EXPECT_EQ(Sound.OutA.Size, 6000);
    EXPECT_EQ(Sound.OutA.Count, 0);
    EXPECT_EQ(RateCalls, (std::vector<std::pair<u32, u32>>{{0, 24000}, {0, 13100}}));
    EXPECT_EQ(Sound.LeftA, 0);
    EXPECT_EQ(Sound.RightA, 1);
    EXPECT_EQ(Sound.HalveA, 1);
    EXPECT_EQ(Sound.LeftB, 1);
    EXPECT_EQ(Sound.RightB, 0);
    EXPECT_EQ(Sound.HalveB, 0);

    for (u32 offset : {4u, 5u, 6u, 11u, 12u, 13u}) {
        u8 bad[kSoundStateSize];
        std::copy(block, block + kSoundStateSize, bad);
        bad[offset] = 2;
        EXPECT_FALSE(CheckSoundState(bad)) << offset;
    }
}

}  // namespace
