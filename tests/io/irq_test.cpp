// The interrupt controller: requests show in IF at once, IRQs are taken
// between instructions whenever IME, the I bit and IE & IF allow, halt and
// stop end on requests, IF is acknowledged bit by bit, the keypad test.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/cpu/cpu_state.h"
#include "core/machine/dma.h"
#include "core/machine/io.h"
#include "core/machine/irq.h"
#include "core/machine/lcd.h"
#include "core/machine/log.h"
#include "core/machine/machine.h"
#include "core/machine/memory.h"
#include "core/machine/renderer.h"
#include "core/machine/savestate.h"
#include "core/machine/scheduler.h"
#include "tests/io/scripted_cpu.h"

using namespace scripted;

namespace {

// The constants here are full bus addresses for Read and Write calls, which behave as a program's
// access does. IoGet16 and IoSet16 take the bare register offset and touch the stored value, so
// IoSet16 on IF sets bits where Write16 to the same register acknowledges them.
constexpr u32 kIe = kIoBase + kRegIe;
constexpr u32 kIf = kIoBase + kRegIf;
constexpr u32 kIme = kIoBase + kRegIme;
constexpr u32 kHaltCnt = kIoBase + kRegHaltCnt;

// Tests script the CPU by address: Actions maps an instruction address to a callback, Spin() keeps
// the CPU on that address, and Trace records where it went. An address that repeats back to back
// counts as one trace entry, so a loop spinning for a whole frame appears once and the indices
// used below stay fixed.
class IrqTest : public ScriptedCpuTest {
protected:
    void SetUp() override {
        ScriptedCpuTest::SetUp();
        Restart();
    }
    // Reset, the reset frame (one instruction, then line 0 begins), and back
    // to the first word: the next instruction is the one at 0x08000000.
    void Restart() {
        // Old actions go before the reset frame so that a previous row's script cannot run in it.
        // JumpTo takes the pipelined PC, two ARM instructions ahead, so kRom + 8 makes kRom the
        // next one executed. The trace is cleared last, which drops the reset frame's own
        // instruction.
        GbaReset();
        Actions.clear();
        RunFrame();
        JumpTo(kRom + 8);
        Trace.clear();
        Executed = 0;
    }
    u32 Mode() const { return Cpsr & kModeMask; }
};

// The address after `pc` in the trace, or 0.
u32 NextAfter(u32 pc) {
    // Finds the first occurrence of `pc`. An address that is missing or is the last entry gives 0,
    // and writing the bound as i + 1 < size keeps an empty trace from wrapping around.
    const auto pcs = TracePcs();
    for (size_t i = 0; i + 1 < pcs.size(); ++i)
        if (pcs[i] == pc) return pcs[i + 1];
    return 0;
}

TEST_F(IrqTest, RequestShowsInIfAtOnceWhateverBlocksIt) {
    struct Row {
        const char* what;
        u16 ie, ime;
        bool iBit;
    };
    const Row rows[] = {
        {"nothing enabled", 0, 0, false},
        {"IME off", IrqVBlank, 0, false},
        {"IE off", 0, 1, false},
        {"I bit set", IrqVBlank, 1, true},
    };
    for (const Row& r : rows) {
        Restart();
        IoSet16(kRegIe, r.ie);
        IoSet16(kRegIme, r.ime);
        SetCpuMode(r.iBit ? (Cpsr | kFlagI) : (Cpsr & ~kFlagI));
        RaiseIrq(IrqVBlank);
        // Read before any instruction or event pass has run, so RaiseIrq itself must have updated
        // both IF and its internal copy.
        EXPECT_EQ(IoGet16(kRegIf), IrqVBlank) << r.what;
        EXPECT_EQ(Irq.IfCopy, IrqVBlank) << r.what;
        // The CPU runs two plain instructions and then stays at the third, giving a wrongly
        // allowed IRQ a full frame in which to show up as a mode change.
        Actions[kRom + 8] = [] { Spin(); };
        RunFrame();
        EXPECT_EQ(Mode(), ModeSystem) << r.what << ": no IRQ may be taken";
        EXPECT_EQ(IoGet16(kRegIf), IrqVBlank) << r.what << ": the request stays visible";
    }
}

// Each row blocks a waiting request one way and lifts the block with an
// ordinary write at 0x08000010; the IRQ must be taken right after that
// instruction, with LR_irq pointing past the next one.
TEST_F(IrqTest, LiftingABlockTakesTheWaitingRequestBeforeTheNextInstruction) {
    struct Row {
        const char* what;
        u16 ie, ime;
        bool iBit;
        void (*lift)();
    };
    // In the word row the low half, 0x0001, goes to IE and the high half, 0, goes to IF. Writing 0
    // acknowledges nothing, so the same store that enables the request must not lose it.
    const Row rows[] = {
        {"IME written to 1", IrqVBlank, 0, false, [] { Write16(kIme, 1); }},
        {"IME written as a byte", IrqVBlank, 0, false, [] { Write8(kIme, 1); }},
        {"IE written", 0, 1, false, [] { Write16(kIe, IrqVBlank); }},
        {"IE and IF written as one word", 0, 1, false, [] { Write32(kIe, IrqVBlank); }},
        {"CPSR I cleared", IrqVBlank, 1, true, [] { SetCpuMode(Cpsr & ~kFlagI); }},
    };
    for (const Row& r : rows) {
        Restart();
        IoSet16(kRegIe, r.ie);
        IoSet16(kRegIme, r.ime);
        SetCpuMode(r.iBit ? (Cpsr | kFlagI) : (Cpsr & ~kFlagI));
        // The request is raised from inside an instruction, with the block in place, and has to
        // survive four more instructions until the lift at kRom + 0x10.
        Actions[kRom] = [] { RaiseIrq(IrqVBlank); };
        Actions[kRom + 0x10] = r.lift;
        Actions[kIrqVector] = [] { Spin(); };
        RunFrame();
        EXPECT_EQ(NextAfter(kRom), kRom + 4) << r.what << ": blocked, the program goes on";
        EXPECT_EQ(NextAfter(kRom + 0x10), kIrqVector) << r.what;
        EXPECT_EQ(Mode(), ModeIrq) << r.what;
        // The lift runs at kRom + 0x10, so kRom + 0x14 is the instruction put off. IRQ entry
        // stores that address plus 4, and a handler returning through LR - 4 lands on it.
        EXPECT_EQ(RegBanks[BankIrq][14], kRom + 0x18) << r.what << ": returns to 0x08000014";
        EXPECT_EQ(Spsr[BankIrq] & kModeMask, ModeSystem) << r.what;
        EXPECT_TRUE(Cpsr & kFlagI) << r.what << ": entry masks further IRQs";
        EXPECT_EQ(IoGet16(kRegIf) & IrqVBlank, IrqVBlank) << r.what;
    }
}

TEST_F(IrqTest, RequestRaisedInsideTheHandlerIsTakenAfterReturn) {
    EnableIrqs(IrqVBlank | IrqHBlank);
    // Captureless lambdas can reach a static but not a local. It is set in a separate statement
    // because an initializer would run once per process and leave a stale count when the test is
    // repeated.
    static int entries;
    entries = 0;
    Actions[kRom] = [] { RaiseIrq(IrqVBlank); };
    Actions[kRom + 8] = [] { Spin(); };
    // The handler acknowledges what IF shows; during the first run a device
    // raises HBlank, which the I bit keeps waiting.
    Actions[kIrqVector] = [] {
        // Writing back the value just read clears exactly the bits that were set. This has to come
        // before the HBlank request is raised: in the opposite order the read would include
        // HBlank, the write would clear it, and there would be no second entry.
        Write16(kIf, Read16(kIf));
        if (++entries == 1) RaiseIrq(IrqHBlank);
    };
    Actions[kIrqVector + 4] = [] { ReturnFromIrq(); };
    RunFrame();
    // The second kIrqVector directly follows the return at kIrqVector + 4, so kRom + 4, the
    // instruction first interrupted, waits until both requests are handled.
    EXPECT_EQ(TracePcs(), (std::vector<u32>{kRom, kIrqVector, kIrqVector + 4, kIrqVector, kIrqVector + 4,
                                            kRom + 4, kRom + 8}));
    EXPECT_EQ(entries, 2);
    // Entries 1 and 3 are the two arrivals at the vector in the expected trace.
    EXPECT_EQ(Trace[1].mode, ModeIrq);
    EXPECT_EQ(Trace[3].mode, ModeIrq);
    EXPECT_EQ(Mode(), ModeSystem);
    EXPECT_EQ(IoGet16(kRegIf), 0) << "both requests acknowledged";
    EXPECT_FALSE(Cpsr & kFlagI);
}

TEST_F(IrqTest, RequestRaisedInIrqModeIsNotLost) {
    // Raised while the handler runs with I set; taken straight after its
    // return, before the interrupted instruction.
    EnableIrqs(IrqVBlank);
    EnterIrq();
    RaiseIrq(IrqVBlank);
    EXPECT_EQ(IoGet16(kRegIf), IrqVBlank);
    static int entries;
    entries = 0;
    Actions[kIrqVector] = [] {
        // The first run returns without acknowledging, so the request is still in IF. The second
        // run spins, which leaves the CPU in IRQ mode for the checks after the frame.
        if (++entries == 1)
            ReturnFromIrq();
        else
            Spin();
    };
    RunFrame();
    EXPECT_GE(entries, 2);
    // Both handler runs start at the same address with nothing in between, so they merge into one
    // trace entry. The count in `entries` is what proves there were two.
    EXPECT_EQ(TracePcs(), std::vector<u32>{kIrqVector}) << "0x08000000 never ran";
    EXPECT_EQ(Mode(), ModeIrq);
    // LR is the same as for the first entry, because the instruction at kRom is still the one
    // being put off.
    EXPECT_EQ(RegBanks[BankIrq][14], kRom + 4);
}

TEST_F(IrqTest, VBlankWakesAHaltedCpuWithoutAnInstructionInBetween) {
    // The CPU polls VCOUNT until line 10, halts there, and must run its next
    // instruction only when the VBlank request at line 160 ends the halt. Each
    // row sets IME and the I bit; the halt ends whatever they say, and only
    // the last row also takes the IRQ.
    struct Row {
        const char* what;
        u16 ime;
        bool iBit;
        bool taken;
    };
    const Row rows[] = {
        {"IME off", 0, false, false},
        {"I bit set", 1, true, false},
        {"both allow", 1, false, true},
    };
    for (const Row& r : rows) {
        Restart();
        IoSet16(kRegIe, IrqVBlank);
        IoSet16(kRegIme, r.ime);
        IoSet16(kRegDispStat, 0x0008);  // VBlank IRQ enable
        SetCpuMode(r.iBit ? (Cpsr | kFlagI) : (Cpsr & ~kFlagI));
        // A marker colour in every pixel lets the end of the test tell drawn lines from skipped
        // ones.
        for (auto& row : FrameBuffer)
            for (u16& px : row) px = 0x1234;
        // Reading VCOUNT in a spin loop places the halt on a known line. The trace then has the
        // loop at index 0, the halt at 1 and the first instruction after waking at 2.
        Actions[kRom] = [] {
            if (IoGet16(kRegVCount) != 10) Spin();
        };
        Actions[kRom + 4] = [] { Write8(kHaltCnt, 0); };
        Actions[kRom + 8] = [] { Spin(); };
        Actions[kIrqVector] = [] { Spin(); };
        RunFrame();
        const auto pcs = TracePcs();
        ASSERT_GE(pcs.size(), 3u) << r.what;
        EXPECT_EQ(pcs[1], kRom + 4) << r.what;
        EXPECT_EQ(Trace[1].vcount, 10) << r.what;
        // With the IRQ allowed, the vector comes straight after the halt and kRom + 8 is put off.
        // Otherwise the program simply goes on at kRom + 8.
        EXPECT_EQ(pcs[2], r.taken ? kIrqVector : kRom + 8) << r.what;
        EXPECT_EQ(Trace[2].vcount, 160) << r.what << ": nothing ran while halted";
        EXPECT_EQ(Trace[2].dispstat & 1, 1) << r.what;
        EXPECT_GE(Trace[2].lcdCountdown, kLcdLineCycles - 2u) << r.what << ": woken when the line began";
        EXPECT_EQ(Scheduler.PowerState, PowerNormal) << r.what;
        EXPECT_EQ(IoGet16(kRegIf), IrqVBlank) << r.what;
        bool drawn = true;
        // Column 0 stands for its whole line: a line that was skipped still has the marker there.
        for (u32 y = 0; y < kScreenHeight; ++y)
            if (FrameBuffer[y][0] == 0x1234) drawn = false;
        EXPECT_TRUE(drawn) << r.what << ": every line was drawn while the CPU slept";
    }
}

TEST_F(IrqTest, HaltWithARequestAlreadyWaitingEndsAtOnce) {
    // Messages are recorded in debug mode, so this test selects it and runs the frame with
    // RunFrameDebug.
    SetLogFlags(0, 0, 0, 0, 0, 1, 0);
    SelectDebugMode();
    IoSet16(kRegIe, IrqTimer0);
    RaiseIrq(IrqTimer0);  // IME is off: the request just waits in IF
    Actions[kRom] = [] { Write8(kHaltCnt, 0); };
    Actions[kRom + 4] = [] { Spin(); };
    RunFrameDebug();
    EXPECT_EQ(TracePcs(), (std::vector<u32>{kRom, kRom + 4}));
    EXPECT_EQ(Trace[1].vcount, 0);
    EXPECT_EQ(Scheduler.PowerState, PowerNormal);
    // The write is logged, but no "CPU: pwr halt" follows it as it does in HaltCntValues, because
    // a request enabled in IE was already waiting.
    EXPECT_EQ(testing_support::RecordedLog(), (std::vector<std::string>{"Code is playing with REG_PAUSE+1"}));
}

TEST_F(IrqTest, HaltCntValues) {
    struct Row {
        u32 width;
        u32 address;
        u32 value;
        u32 state;
    };
    // Of the byte values, 0x80 stops while 0x81 halts, so testing bit 7 alone would be wrong. A
    // halfword at 0x04000300 leaves the power state alone, even 0x8000, whose upper half is the
    // stop value.
    const Row rows[] = {
        {8, kHaltCnt, 0x80, PowerStop},   {8, kHaltCnt, 0x00, PowerHalt},  {8, kHaltCnt, 0x81, PowerHalt},
        {8, kHaltCnt, 0x40, PowerHalt},   {16, 0x04000300, 0x8000, PowerNormal},
        {16, 0x04000300, 0x0000, PowerNormal},
    };
    for (const Row& r : rows) {
        // The reset undoes the halt or stop of the previous row. Log flags and debug mode are set
        // again after it, and the log is emptied so that just this row's messages are compared.
        GbaReset();
        SetLogFlags(0, 0, 0, 0, 0, 1, 0);
        SelectDebugMode();
        testing_support::RecordedLog().clear();
        if (r.width == 8)
            Write8(r.address, static_cast<u8>(r.value));
        else
            Write16(r.address, static_cast<u16>(r.value));
        EXPECT_EQ(Scheduler.PowerState, r.state) << std::hex << r.value << " width " << std::dec << r.width;
        const std::vector<std::string> expected =
            r.width == 8 ? std::vector<std::string>{"Code is playing with REG_PAUSE+1",
                                                    r.state == PowerStop ? "CPU: pwr stop" : "CPU: pwr halt"}
                         : std::vector<std::string>{"Code is playing with REG_PAUSE"};
        EXPECT_EQ(testing_support::RecordedLog(), expected) << std::hex << r.value;
        EXPECT_EQ(Read8(0x04000300), 0) << "POSTFLG reads 0";
    }
}

TEST_F(IrqTest, StopEndsOnlyOnAnEnabledKeypadOrCartridgeRequest) {
    IoSet16(kRegIe, IrqVBlank | IrqCart);
    IoSet16(kRegDispStat, 0x0008);
    Actions[kRom] = [] { Write8(kHaltCnt, 0x80); };
    Actions[kRom + 4] = [] { Spin(); };
    RunFrame();
    EXPECT_EQ(Scheduler.PowerState, PowerStop);
    // The second frame carries the display through VBlank while the CPU is stopped. IF shows the
    // request although IE enables it, and the CPU still stays at kRom.
    RunFrame();
    EXPECT_EQ(Scheduler.PowerState, PowerStop) << "VBlank does not end a stop";
    EXPECT_EQ(IoGet16(kRegIf), IrqVBlank);
    EXPECT_EQ(TracePcs(), std::vector<u32>{kRom});

    // A cartridge request that IE does not enable leaves it stopped too.
    IoSet16(kRegIe, IrqVBlank);
    // The power state is checked right after the call, without running a frame: raising the
    // request is what decides whether the stop ends.
    RaiseCartIrq();
    EXPECT_EQ(Scheduler.PowerState, PowerStop);
    IoSet16(kRegIe, IrqVBlank | IrqCart);
    // The request is raised a second time now that IE allows it, and this one ends the stop. IME
    // is off, so the program continues at kRom + 4 and not at the vector.
    RaiseCartIrq();
    EXPECT_EQ(Scheduler.PowerState, PowerNormal);
    RunFrame();
    EXPECT_EQ(TracePcs(), (std::vector<u32>{kRom, kRom + 4}));
}

TEST_F(IrqTest, KeypadRequestEndsAStop) {
    IoSet16(kRegIe, IrqKeypad);
    // Bit 14 enables the keypad interrupt, bit 0 selects A, and bit 15 is clear, so a single
    // selected key is enough.
    IoSet16(kRegKeyCnt, 0x4001);  // A, any
    Write8(kHaltCnt, 0x80);
    ASSERT_EQ(Scheduler.PowerState, PowerStop);
    // A set bit in PressedKeys means the key is down, the opposite of KEYINPUT. The keypad check
    // is called directly, since a stopped CPU runs no code to poll the keys.
    testing_support::PressedKeys = 0x001;
    CheckKeypadIrq();
    EXPECT_EQ(Scheduler.PowerState, PowerNormal);
    EXPECT_EQ(IoGet16(kRegIf), IrqKeypad);
}

TEST_F(IrqTest, CartridgeIrqIsTakenBeforeTheFirstInstructionOfTheNextFrame) {
    EnableIrqs(IrqCart);
    Actions[kIrqVector] = [] { Spin(); };
    RaiseCartIrq();
    EXPECT_EQ(IoGet16(kRegIf), IrqCart);
    RunFrame();
    EXPECT_EQ(TracePcs().front(), kIrqVector);
    EXPECT_EQ(Mode(), ModeIrq);
    EXPECT_EQ(RegBanks[BankIrq][14], kRom + 4) << "the interrupted instruction comes back on return";
}

TEST_F(IrqTest, RequestDuringADmaStallIsTakenWhenTheTransferEnds) {
    EnableIrqs(IrqDma0);
    SetPowerState(PowerDma);
    RaiseIrq(IrqDma0);
    EventPassOnce();
    EXPECT_EQ(Mode(), ModeSystem) << "the stalled CPU takes nothing";
    SetPowerState(PowerNormal);  // the channel ends
    EXPECT_EQ(Scheduler.PowerState, PowerNormal);
    // Ending the stall does not enter the IRQ by itself. A zero limit forces an event pass, and
    // the mode changes in that pass.
    EXPECT_EQ(Scheduler.EventLimit, 0u) << "an event pass comes before the next instruction";
    EventPassOnce();
    EXPECT_EQ(Mode(), ModeIrq);
}

TEST_F(IrqTest, TransferDuringAHaltReturnsToTheHaltUnlessARequestEndedIt) {
    IoSet16(kRegIe, IrqVBlank);
    SetPowerState(PowerHalt);
    SetPowerState(PowerDma);
    // Asking for PowerNormal means the transfer is over, not that the CPU must run: the state from
    // before the transfer, the halt, comes back.
    SetPowerState(PowerNormal);
    EXPECT_EQ(Scheduler.PowerState, PowerHalt) << "nothing woke it";

    SetPowerState(PowerDma);
    // A request arriving during the transfer cannot change the current state, so it has to change
    // what the transfer's end returns to.
    RaiseIrq(IrqVBlank);
    EXPECT_EQ(Scheduler.PowerState, PowerDma) << "still stalled while the transfer runs";
    SetPowerState(PowerNormal);
    EXPECT_EQ(Scheduler.PowerState, PowerNormal) << "the request ended the halt";
}

// A long DMA3 transfer started while the CPU is halted, with an HBlank DMA0
// transfer that starts and ends inside it: the first channel to end must not
// end the halt, and the CPU is halted again when the last one ends.
TEST_F(IrqTest, OverlappingTransfersDuringAHaltReturnToTheHalt) {
    struct Row {
        const char* what;
        u16 ie;
        bool wakes;
    };
    // IrqDma0 is bit 8, so shifting it by 3 gives 0x0800, the DMA3 bit.
    for (const Row r : {Row{"no request enabled", 0, false}, Row{"DMA3 end request enabled", IrqDma0 << 3, true}}) {
        Restart();
        Actions[kRom] = [] { Write8(kHaltCnt, 0); };
        Actions[kRom + 4] = [] { Spin(); };
        RunFrame();
        ASSERT_EQ(Scheduler.PowerState, PowerHalt) << r.what;
        // IE is set after the CPU is halted and before the transfers start, so the request at
        // DMA3's end is the first it can respond to.
        IoSet16(kRegIe, r.ie);
        // The four source halfwords are 0x1111 to 0x4444. The last lands at 0x02031006, so finding
        // 0x4444 there shows that DMA0 copied its full count.
        for (u32 i = 0; i < 4; ++i) Write16(0x02030000 + 2 * i, static_cast<u16>(0x1111 * (i + 1)));
        Write32(0x040000B0, 0x02030000);        // DMA0: at the next HBlank, 4 halfwords
        Write32(0x040000B4, 0x02031000);
        // The low half is the count, 4. The high half, 0xA000, enables the channel with HBlank
        // timing and halfword units, so it waits while DMA3 starts.
        Write32(0x040000B8, 0xA0000004);
        Write32(0x040000D4, 0x02000000);        // DMA3: now, 8000 words, request at its end
        Write32(0x040000D8, 0x02010000);
        // 0xC400 enables the channel at once, in word units, with a request at the end. 8000 words
        // are 32000 bytes, far longer than one line, so an HBlank falls inside the transfer, and
        // the copied range stays below DMA0's data.
        Write32(0x040000DC, 0xC4000000 | 8000);
        ASSERT_EQ(Scheduler.PowerState, PowerDma) << r.what;
        // The halt must be remembered as the state to return to. DMA0 starting inside the stall
        // must not replace it with PowerDma, or the CPU would not get back to its halt.
        EXPECT_EQ(Scheduler.PrevPowerState, PowerHalt) << r.what;
        RunFrame();
        EXPECT_EQ(Read16(0x02031006), 0x4444) << r.what << ": DMA0 ran";
        EXPECT_FALSE(DmaChannelActive(0) || DmaChannelActive(3)) << r.what;
        if (r.wakes) {
            EXPECT_EQ(Scheduler.PowerState, PowerNormal) << r.what;
            EXPECT_EQ(TracePcs(), (std::vector<u32>{kRom, kRom + 4})) << r.what;
        } else {
            EXPECT_EQ(Scheduler.PowerState, PowerHalt) << r.what;
            EXPECT_EQ(TracePcs(), std::vector<u32>{kRom}) << r.what << ": no instruction ran";
        }
    }
}

TEST_F(IrqTest, SleepRestoredAfterATransferEndsAtOnceWhenARequestWaits) {
    // IE changed by the transfer itself (no request was raised meanwhile).
    SetPowerState(PowerHalt);
    // IF, its copy and IE are stored directly, so RaiseIrq never gets the chance to end the halt.
    // The end of the transfer has to compare IE with IF itself: 0x0001 & 0x0001 is nonzero, so the
    // CPU runs on.
    SetPowerState(PowerDma);
    IoSet16(kRegIf, IrqVBlank);
    Irq.IfCopy = IrqVBlank;
    IoSet16(kRegIe, IrqVBlank);
    SetPowerState(PowerNormal);
    EXPECT_EQ(Scheduler.PowerState, PowerNormal);
}

TEST_F(IrqTest, IfAcknowledge) {
    struct Row {
        const char* what;
        u16 ifBefore;
        u32 width, address, value;
        u16 ifAfter;
    };
    // The result is the old IF without the written bits: 0x0007 after 0x0001 is 0x0006. A byte at
    // kIf + 1 covers bits 8 to 15, so 0x01 there turns 0x0101 into 0x0001. In the word 0x00010004,
    // 0x0004 is stored in IE and 0x0001 acknowledges, turning 0x0003 into 0x0002.
    const Row rows[] = {
        {"halfword 0x0001 after VBlank", 0x0007, 16, kIf, 0x0001, 0x0006},
        {"halfword of all taken bits", 0x2105, 16, kIf, 0x2105, 0x0000},
        {"halfword of bits not set", 0x0001, 16, kIf, 0x0FF0, 0x0001},
        {"low byte acknowledges only low bits", 0x0101, 8, kIf, 0x01, 0x0100},
        {"high byte acknowledges only high bits", 0x0101, 8, kIf + 1, 0x01, 0x0001},
        {"low byte of 0 acknowledges nothing", 0x1001, 8, kIf, 0x00, 0x1001},
        {"word at IE: IE stored, IF acknowledged", 0x0003, 32, kIe, 0x00010004, 0x0002},
        {"word at IE acknowledges the high byte too", 0x1100, 32, kIe, 0x11000000, 0x0000},
    };
    for (const Row& r : rows) {
        GbaReset();
        IoSet16(kRegIe, 0);
        // Raising the bits one at a time fills IF and its copy together, which a direct store to
        // IF would not. There are 14 sources, so a row cannot use bits 14 and 15.
        for (u32 bit = 0; bit < 14; ++bit)
            if (r.ifBefore & (1u << bit)) RaiseIrq(static_cast<u16>(1u << bit));
        ASSERT_EQ(IoGet16(kRegIf), r.ifBefore) << r.what;
        if (r.width == 8)
            Write8(r.address, static_cast<u8>(r.value));
        else if (r.width == 16)
            Write16(r.address, static_cast<u16>(r.value));
        else
            Write32(r.address, r.value);
        // The stored register, the value a program reads and the internal copy must agree after
        // each write. If they drifted apart, an acknowledged request could come back.
        EXPECT_EQ(IoGet16(kRegIf), r.ifAfter) << r.what;
        EXPECT_EQ(Read16(kIf), r.ifAfter) << r.what;
        EXPECT_EQ(Irq.IfCopy, r.ifAfter) << r.what;
        if (r.width == 32) {
            EXPECT_EQ(IoGet16(kRegIe), r.value & 0xFFFF) << r.what;
        }
    }
}

TEST_F(IrqTest, PollingIfWithImeOffSeesTheFlag) {
    IoSet16(kRegDispStat, 0x0008);
    IoSet16(kRegIe, 0);
    static u32 seenAt;
    // No line has the number 0xFFFF, so this value left at the end means the poll did not see the
    // flag.
    seenAt = 0xFFFF;
    Actions[kRom] = [] {
        // Spin() runs the same poll again as the next instruction. Once the flag shows, the action
        // falls through, and the program moves on to kRom + 4.
        if (!(Read16(kIf) & IrqVBlank)) return Spin();
        seenAt = IoGet16(kRegVCount);
        Write16(kIf, IrqVBlank);
    };
    Actions[kRom + 4] = [] { Spin(); };
    RunFrame();
    EXPECT_EQ(seenAt, 160u);
    EXPECT_EQ(IoGet16(kRegIf), 0);
    EXPECT_EQ(Mode(), ModeSystem);
}

TEST_F(IrqTest, RaiseLogsTheRequestName) {
    SelectDebugMode();
    SetLogFlags(0, 0, 0, 1, 0, 0, 0);
    RaiseIrq(IrqVBlank);
    RaiseIrq(IrqCart);
    // The fourth log flag selects these messages, and they appear although IE enables neither
    // source.
    EXPECT_EQ(testing_support::RecordedLog(), (std::vector<std::string>{"VBLANK IRQ occured", "CART IRQ occured"}));
    SelectFastMode();
    RaiseIrq(IrqHBlank);
    EXPECT_EQ(testing_support::RecordedLog().size(), 2u) << "logging is off in fast mode";
}

TEST_F(IrqTest, IrqNames) {
    const std::array<const char*, 14> names = {"VBLANK", "HBLANK", "YTRIGGER", "TIMER0", "TIMER1",
                                               "TIMER2", "TIMER3", "COMMS",    "DMA0",   "DMA1",
                                               "DMA2",   "DMA3",   "KEYPAD",   "CART"};
    char out[16];
    for (u32 bit = 0; bit < 14; ++bit) {
        IrqName(static_cast<u16>(1u << bit), out);
        EXPECT_STREQ(out, names[bit]);
    }
    // Zero, two bits at once and the two bits above the last source have no name and must give an
    // empty string, overwriting what the previous call left in the buffer.
    for (u16 other : {0x0000, 0x0003, 0x4000, 0x8000, 0xFFFF}) {
        IrqName(other, out);
        EXPECT_STREQ(out, "") << other;
    }
}

// Each row: KEYCNT, then a sequence of key states; the expected number of
// keypad requests after each state.
TEST_F(IrqTest, KeypadTest) {
    struct Row {
        const char* what;
        u16 ie, keycnt;
        std::vector<u16> keys;
        std::vector<int> requests;
    };
    // In the first row A alone is not enough, A and B together give request 1, and holding them
    // adds none. Letting go of A re-arms the test, so pressing it again gives request 2. With
    // nothing selected, pressing 0x010 counts, releasing it does not, and pressing 0x020 counts
    // again.
    const Row rows[] = {
        {"all of A and B: once, when the second goes down", IrqKeypad, 0xC003,
         {0x001, 0x003, 0x003, 0x003, 0x002, 0x003}, {0, 1, 1, 1, 1, 2}},
        {"any of A and B", IrqKeypad, 0x4003, {0x001, 0x001, 0x000, 0x002, 0x010}, {1, 1, 1, 2, 2}},
        {"all with nothing selected: any key change", IrqKeypad, 0xC000, {0x010, 0x000, 0x020}, {1, 1, 2}},
        {"KEYCNT interrupt bit clear", IrqKeypad, 0x0003, {0x001, 0x003}, {0, 0}},
        {"IE bit clear", 0, 0x4003, {0x001, 0x003}, {0, 0}},
    };
    static int reads;
    for (const Row& r : rows) {
        GbaReset();
        testing_support::PressedKeys = 0;
        IoSet16(kRegIe, r.ie);
        IoSet16(kRegKeyCnt, r.keycnt);
        int requests = 0;
        reads = 0;
        // This replacement counts the reads and fills KEYINPUT, where a pressed key reads 0: keys
        // 0x003 become 0x3FC in the ten button bits.
        EmuCallbacks.ReadKeys = [] {
            ++reads;
            IoSet16(kRegKeyInput, static_cast<u16>(~testing_support::PressedKeys & 0x3FF));
        };
        for (size_t i = 0; i < r.keys.size(); ++i) {
            testing_support::PressedKeys = r.keys[i];
            CheckKeypadIrq();
            // IF and its copy are both cleared after a hit, so a request seen at the next step
            // must be a new one.
            if (IoGet16(kRegIf) & IrqKeypad) {
                ++requests;
                IoSet16(kRegIf, 0);
                Irq.IfCopy = 0;
            }
            EXPECT_EQ(requests, r.requests[i]) << r.what << " step " << i;
        }
        if (!r.ie) {
            EXPECT_EQ(reads, 0) << r.what << ": keys are not even read";
        }
        // The counting callback would otherwise stay installed for the next test.
        testing_support::InstallRecordingCallbacks();
    }
}

TEST_F(IrqTest, SavedStateWithARequestWaitingTakesItFirstAfterLoading) {
    EnableIrqs(IrqCart);
    RaiseCartIrq();
    std::vector<u8> image(kStateImageSize);
    BuildStateImage(image.data());
    // The block starts with two little-endian halfwords: IE & IF, then the copy of IF. They are
    // equal here because the one request raised is also enabled.
    EXPECT_EQ(LoadLe16(&image[kIrqBlockOffset]), IrqCart) << "pending: the enabled requests in IF";
    EXPECT_EQ(LoadLe16(&image[kIrqBlockOffset + 2]), IrqCart) << "the copy of IF";

    // The reset wipes the waiting request, so an IRQ taken after loading can come from nothing but
    // the image. The script is added afterwards because it belongs to the test and not to the
    // machine state.
    GbaReset();
    ASSERT_TRUE(CheckStateImage(image.data()));
    ApplyStateImage(image.data());
    Actions[kIrqVector] = [] { Spin(); };
    RunFrame();
    EXPECT_EQ(TracePcs().front(), kIrqVector);
    EXPECT_EQ(RegBanks[BankIrq][14], kRom + 4);
}

TEST_F(IrqTest, DebuggerEditOfIfIsTakenUpByTheNextEventPass) {
    RaiseIrq(IrqVBlank);
    // IF now says HBlank (0x0002) while the copy still says VBlank (0x0001). The event pass must
    // bring the edit into the copy, or a later acknowledgement worked out from the copy would put
    // VBlank back.
    IoSet16(kRegIf, IrqHBlank);  // written directly, as the I/O window does
    EventPassOnce();
    Write16(kIf, 0);  // acknowledges nothing: the edit stays
    EXPECT_EQ(IoGet16(kRegIf), IrqHBlank);
}

}  // namespace
