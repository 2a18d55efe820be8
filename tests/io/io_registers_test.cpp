// The I/O register file: write masks, hooks and group tags of every byte,
// the masked write paths, the tag rule for halfword and word writes, reset
// values, the KEYINPUT read hook and the background reference-point hooks.
#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "core/cpu/cpu_state.h"
#include "core/machine/dma.h"
#include "core/machine/emulator.h"
#include "core/machine/io.h"
#include "core/machine/irq.h"
#include "core/machine/log.h"
#include "core/machine/machine.h"
#include "core/machine/memory.h"
#include "core/machine/render_internal.h"
#include "core/machine/scheduler.h"
#include "core/machine/sound_fifo.h"
#include "core/machine/timers.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"

namespace {

class IoTest : public MachineTest {
protected:
    void TearDown() override {
        // The tables are global, so recording hooks left in them would run in later tests.
        InitIoTables();  // some tests put recording hooks into the tables
        MachineTest::TearDown();
    }
};

// Returns a pointer into the table, or null for an unknown name, which is why callers assert the
// result before using it.
const emu::IoRegisterInfo* Find(const char* name) {
    for (const emu::IoRegisterInfo& r : IoRegisterInfoTable())
        if (std::string(r.name) == name) return &r;
    return nullptr;
}

// The registers that react once with the register before them: a write that
// covers both runs one hook (a timer's reload and control, a DMA control
// word, the sound control, POSTFLG and HALTCNT).
bool ReactsWithPrevious(const std::string& name) {
    // The length is tested first because substr throws when its start lies past the end of a short
    // name such as "IF". In "DMA0CNT_H" the part after the channel digit starts at 4, in
    // "TM0CNT_H" at 3.
    return name == "SOUNDCNT_H" || name == "SOUNDCNT_X" || name == "HALTCNT" ||
           (name.size() == 9 && name.rfind("DMA", 0) == 0 && name.substr(4) == "CNT_H") ||
           (name.size() == 8 && name.rfind("TM", 0) == 0 && name.substr(3) == "CNT_H");
}

// The table reaches every byte of its registers: one mask per register, one
// write and read hook and one group per register (IF, acknowledged a byte
// at a time, has one per byte), a group different from the neighbour's
// unless the two react together, and bytes outside every register plain.
TEST_F(IoTest, EveryRegisterReachesEachOfItsBytes) {
    std::vector<bool> covered(kIoSize, false);
    // Neighbours are compared in table order, so a register is checked against the entry listed
    // just before it.
    const emu::IoRegisterInfo* previous = nullptr;
    for (const emu::IoRegisterInfo& r : IoRegisterInfoTable()) {
        SCOPED_TRACE(r.name);
        const bool byteWise = std::string(r.name) == "IF";
        for (u32 b = 0; b < r.size; ++b) {
            const u32 o = r.offset + b;
            covered[o] = true;
            // The register's mask is split low byte first: DISPSTAT's 0xFFF8 gives 0xF8 for byte 0
            // and 0xFF for byte 1.
            EXPECT_EQ(IoWriteMask[o], static_cast<u8>(r.writeMask >> (8 * b)));
            // Tag 0 is kept for plain bytes, so a register byte carrying it would look as if it
            // belonged to no register.
            EXPECT_NE(IoGroupTag[o], 0) << "byte " << b;
            EXPECT_EQ(IoReadHook[o], IoReadHook[r.offset]) << "byte " << b;
            // IF leaves here because its two bytes differ in tag and write hook; its read hook has
            // already been compared above.
            if (byteWise) continue;
            EXPECT_EQ(IoGroupTag[o], IoGroupTag[r.offset]) << "byte " << b;
            EXPECT_EQ(IoWriteHook[o], IoWriteHook[r.offset]) << "byte " << b;
        }
        if (byteWise) {
            EXPECT_NE(IoGroupTag[r.offset], IoGroupTag[r.offset + 1]);
            EXPECT_NE(IoWriteHook[r.offset], IoWriteHook[r.offset + 1]);
        }
        // Registers with a gap between them are skipped. For adjacent ones the last byte of the
        // earlier register is compared with the first byte of this one.
        if (previous && previous->offset + previous->size == r.offset) {
            const bool together = IoGroupTag[r.offset] == IoGroupTag[r.offset - 1];
            EXPECT_EQ(together, ReactsWithPrevious(r.name)) << "after " << previous->name;
        }
        previous = &r;
    }
    // Plain bytes behave as simple storage: every bit can be written and nothing reacts.
    for (u32 o = 0; o < kIoSize; ++o) {
        if (covered[o]) continue;
        EXPECT_EQ(IoWriteMask[o], 0xFF) << "plain byte " << o;
        EXPECT_EQ(IoGroupTag[o], 0) << "plain byte " << o;
        EXPECT_EQ(IoWriteHook[o], NoOp) << "plain byte " << o;
        EXPECT_EQ(IoReadHook[o], NoOp) << "plain byte " << o;
    }
    // Registers a program reads but cannot write, and the reacting ones.
    for (const char* name : {"VCOUNT", "KEYINPUT"}) {
        ASSERT_TRUE(Find(name)) << name;
        EXPECT_EQ(Find(name)->writeMask, 0u) << name;
    }
    EXPECT_EQ(Find("DISPSTAT")->writeMask, 0xFFF8u) << "the LCD's flags are read-only";
    // Checking the first byte is enough, as the loop over the table has shown that the other bytes
    // share its hook, or, for IF, have another one.
    for (const char* name : {"BG2X", "BG2Y", "BG3X", "BG3Y", "SOUNDCNT_H", "FIFO_A", "FIFO_B", "DMA0SAD_L", "DMA3CNT_H",
                             "TM0CNT_L", "TM3CNT_H", "IE", "IF", "IME", "POSTFLG", "HALTCNT"}) {
        ASSERT_TRUE(Find(name)) << name;
        EXPECT_NE(IoWriteHook[Find(name)->offset], NoOp) << name;
    }
    for (const char* name : {"DMA0SAD_L", "DMA2DAD_L", "TM1CNT_L", "KEYINPUT"})
        EXPECT_NE(IoReadHook[Find(name)->offset], NoOp) << name;
}

// Recording hooks for the write-path tests, installed on the unused bytes
// 0x3F0-0x3F3.
std::vector<int> Calls;
// A hook takes no arguments and cannot tell which byte it was called for, so each byte gets its
// own instance with the number built in.
template <int N>
void Record() {
    Calls.push_back(N);
}

// Gives the four scratch bytes their tags, masks and recording hooks, then zeroes them and empties
// Calls. Pass exactly four values in each list: more would spill into the following bytes, fewer
// would leave old settings in place.
void InstallScratch(std::initializer_list<u16> tags, std::initializer_list<u8> masks = {0xFF, 0xFF, 0xFF, 0xFF}) {
    static const IoHook hooks[4] = {Record<0>, Record<1>, Record<2>, Record<3>};
    u32 i = 0;
    for (u16 tag : tags) IoGroupTag[0x3F0 + i++] = tag;
    i = 0;
    for (u8 mask : masks) IoWriteMask[0x3F0 + i++] = mask;
    for (i = 0; i < 4; ++i) {
        IoWriteHook[0x3F0 + i] = hooks[i];
        // Reads and writes record the same number, so a test must look at Calls before mixing the
        // two.
        IoReadHook[0x3F0 + i] = hooks[i];
        IoRam[0x3F0 + i] = 0;
    }
    Calls.clear();
}

// The expected hooks follow one rule: the first byte of the aligned unit runs its hook, and so
// does each later byte whose tag differs from that of the byte before it. Tags 1, 1, 1, 2 in a
// word therefore give hooks 0 and 3.
TEST_F(IoTest, HalfwordAndWordWritesRunAHookPerGroupTheyCover) {
    struct Case {
        const char* what;
        std::initializer_list<u16> tags;
        u32 width;
        u32 offset;
        std::vector<int> hooks;
    };
    // Addresses are rounded down to the width, so the halfword at 0x3F1 and the word at 0x3F2 both
    // start at 0x3F0. A change to tag 0 counts as a change of group too, which is why the plain
    // upper half runs hook 2.
    const Case cases[] = {
        {"byte", {1, 1, 1, 1}, 8, 0x3F1, {1}},
        {"halfword, one group", {1, 1, 2, 2}, 16, 0x3F0, {0}},
        {"halfword, two groups", {1, 2, 2, 2}, 16, 0x3F0, {0, 1}},
        {"halfword at an odd address acts on its aligned unit", {1, 2, 2, 2}, 16, 0x3F1, {0, 1}},
        {"word, one group", {1, 1, 1, 1}, 32, 0x3F0, {0}},
        {"word, two registers of two bytes", {1, 1, 2, 2}, 32, 0x3F0, {0, 2}},
        {"word, plain upper half", {5, 5, 0, 0}, 32, 0x3F0, {0, 2}},
        {"word, four one-byte groups", {1, 2, 3, 4}, 32, 0x3F2, {0, 1, 2, 3}},
        {"word, group change in the upper half", {1, 1, 1, 2}, 32, 0x3F0, {0, 3}},
    };
    for (const Case& c : cases) {
        // Installing again for each case also clears the calls recorded by the previous one.
        InstallScratch(c.tags);
        if (c.width == 8)
            Write8(kIoBase + c.offset, 0x5A);
        else if (c.width == 16)
            Write16(kIoBase + c.offset, 0x5A5A);
        else
            Write32(kIoBase + c.offset, 0x5A5A5A5A);
        EXPECT_EQ(Calls, c.hooks) << c.what;
    }
}

TEST_F(IoTest, MasksMergeAndAByteWriteToAReadOnlyByteIsDropped) {
    // The bytes are in turn read-only, writable in the high four bits, fully writable, and
    // writable in the low four bits.
    InstallScratch({1, 1, 2, 2}, {0x00, 0xF0, 0xFF, 0x0F});
    IoRam[0x3F0] = 0x11;
    IoRam[0x3F1] = 0x22;
    IoRam[0x3F3] = 0x44;
    Write8(kIoBase + 0x3F0, 0xFF);
    EXPECT_EQ(IoRam[0x3F0], 0x11);
    EXPECT_TRUE(Calls.empty()) << "a dropped byte write runs no hook";
    // Low byte first, 0xCD goes to 0x3F0 and is masked away, and 0xAB goes to 0x3F1: 0x22 keeps
    // its low 2 and takes the high A, giving 0xA2.
    Write16(kIoBase + 0x3F0, 0xABCD);
    EXPECT_EQ(IoRam[0x3F0], 0x11) << "read-only byte kept";
    EXPECT_EQ(IoRam[0x3F1], 0xA2) << "only the mask's bits change";
    EXPECT_EQ(Calls, std::vector<int>{0}) << "a halfword write still runs the hook";
    // The top byte 0x98 meets mask 0x0F: 0x44 keeps its high 4 and takes the low 8, giving 0x48.
    Write32(kIoBase + 0x3F0, 0x9876FFFF);
    EXPECT_EQ(IoRam[0x3F2], 0x76);
    EXPECT_EQ(IoRam[0x3F3], 0x48);
}

TEST_F(IoTest, ReadsRunTheHookOfTheUnitsFirstByteOnly) {
    InstallScratch({1, 2, 3, 4});
    Read8(kIoBase + 0x3F3);
    Read16(kIoBase + 0x3F3);
    Read32(kIoBase + 0x3F3);
    // All four tags differ, yet each read runs one hook: byte 3 itself, then 0x3F2 for the
    // halfword and 0x3F0 for the word, after rounding down.
    EXPECT_EQ(Calls, (std::vector<int>{3, 2, 0}));
}

TEST_F(IoTest, VcountIsReadOnlyAtEveryWidth) {
    // IoSet16 stores past the write masks, which is how a test gives a read-only register its
    // value.
    IoSet16(kRegVCount, 42);
    IoSet16(kRegDispStat, 0x0005);
    Write8(kIoBase + 0x006, 0xFF);
    Write8(kIoBase + 0x007, 0xFF);
    Write16(kIoBase + 0x006, 0xFFFF);
    EXPECT_EQ(IoGet16(kRegVCount), 42);
    // This word covers DISPSTAT in its low half and VCOUNT in its high half, so one write must
    // obey two different masks.
    Write32(kIoBase + 0x004, 0xFFFFFFFF);
    EXPECT_EQ(IoGet16(kRegVCount), 42);
    EXPECT_EQ(IoGet16(kRegDispStat), 0xFFFD) << "flags 0-2 kept, bits 3-15 written";
}

TEST_F(IoTest, DispstatFlagsAreReadOnly) {
    IoSet16(kRegDispStat, 0x0002);
    Write16(kIoBase + 0x004, 0xFFFF);
    // The mask 0xFFF8 lets bits 3-15 through and the stored flag 2 remains: 0xFFF8 | 0x0002 =
    // 0xFFFA.
    EXPECT_EQ(IoGet16(kRegDispStat), 0xFFFA);
    Write16(kIoBase + 0x004, 0x0000);
    EXPECT_EQ(IoGet16(kRegDispStat), 0x0002);
    // Bits 0-2 are all that is set in 0x07, and the mask removes them, so the flag survives a byte
    // write too.
    Write8(kIoBase + 0x004, 0x07);
    EXPECT_EQ(IoGet16(kRegDispStat), 0x0002);
}

TEST_F(IoTest, KeyinputIsWrittenOnlyByReadKeysAndEveryReadFetchesIt) {
    // The callback is a lambda without captures, so the counter it changes has to be static, and
    // it is set back to 0 in case the test is repeated.
    static int reads;
    reads = 0;
    EmuCallbacks.ReadKeys = [] {
        ++reads;
        IoSet16(kRegKeyInput, static_cast<u16>(~testing_support::PressedKeys & 0x3FF));
    };
    // A pressed key reads as 0: ~0x009 & 0x3FF = 0x3F6, whose low byte is 0xF6.
    testing_support::PressedKeys = 0x009;  // A and Start
    EXPECT_EQ(Read8(kIoBase + 0x130), 0xF6);
    EXPECT_EQ(Read16(kIoBase + 0x130), 0x3F6);
    // KEYCNT sits in the upper half of the same word, so it shows up in the word read below.
    Write16(kIoBase + 0x132, 0x1234);
    EXPECT_EQ(Read32(kIoBase + 0x130), 0x123403F6u);
    // One callback for each of the three reads, whatever their width.
    EXPECT_EQ(reads, 3);
    Write8(kIoBase + 0x130, 0);
    Write16(kIoBase + 0x130, 0);
    // The low half is dropped while the high half still reaches KEYCNT.
    Write32(kIoBase + 0x130, 0x43210000);
    EXPECT_EQ(IoGet16(kRegKeyInput), 0x3F6) << "a program cannot write the keys";
    EXPECT_EQ(IoGet16(kRegKeyCnt), 0x4321);
    EmuCallbacks.ReadKeys = nullptr;
    IoSet16(kRegKeyInput, 0x3FF);
    EXPECT_EQ(Read16(kIoBase + 0x130), 0x3FF) << "no callback: the stored value";
}

TEST_F(IoTest, HostPointerRunsNoHook) {
    static int reads;
    reads = 0;
    EmuCallbacks.ReadKeys = [] { ++reads; };
    // Each hook that must stay quiet would leave a trace: a changed power state, a cleared IF bit
    // or a counted key read.
    RaiseIrq(IrqVBlank);
    IoSet8(kRegHaltCnt, 0);
    u8* haltcnt = HostPtr(kIoBase + 0x301);
    u8* iflags = HostPtr(kIoBase + 0x202);
    u8* keys = HostPtr(kIoBase + 0x130);
    EXPECT_EQ(haltcnt, IoRam + 0x301);
    EXPECT_EQ(iflags, IoRam + 0x202);
    EXPECT_EQ(keys, IoRam + 0x130);
    EXPECT_EQ(Scheduler.PowerState, PowerNormal) << "HALTCNT's hook did not run";
    EXPECT_EQ(IoGet16(kRegIf), IrqVBlank) << "IF's acknowledge did not run";
    EXPECT_EQ(reads, 0);
    const testing_support::TempDir dir;
    // The dump covers the whole register file, HALTCNT and IF included, so it too must copy the
    // bytes without setting off their hooks.
    EXPECT_EQ(emu::DumpMemory(kIoBase, 0x400, dir.Path("dump.raw")).status, emu::TransferStatus::Complete);
    EXPECT_EQ(Scheduler.PowerState, PowerNormal);
    EXPECT_EQ(IoGet16(kRegIf), IrqVBlank);
}

TEST_F(IoTest, RegisterFileRepeatsThroughTheRegion) {
    IoSet16(kRegVCount, 99);
    // The file repeats every 0x400 bytes, so the low ten bits of the address choose the register:
    // 0x406 and 0xFFFC06 both give 0x006, and 0xA00 gives 0x200.
    EXPECT_EQ(Read16(kIoBase + 0x406), 99);
    EXPECT_EQ(Read16(kIoBase + 0xFFFC06), 99);
    Write16(kIoBase + 0x800 + 0x200, IrqHBlank);
    EXPECT_EQ(IoGet16(kRegIe), IrqHBlank);
}

TEST_F(IoTest, ReferencePointWriteDuringHBlankReloadsTheNextLine) {
    struct Case {
        u32 reg;
        u32 flag;  // index in AffineRefRunning: BG2X, BG3X, BG2Y, BG3Y
    };
    // The flags are ordered both X points first, then both Y points, unlike the registers, so
    // 0x02C (BG2Y) belongs to flag 2 and 0x038 (BG3X) to flag 1.
    for (const Case c : {Case{0x028, 0}, Case{0x02C, 2}, Case{0x038, 1}, Case{0x03C, 3}}) {
        for (const bool hblank : {true, false}) {
            // All flags start at 1, so the one cleared by the write stands out and a wrongly
            // cleared neighbour is noticed.
            for (u8& f : AffineRefRunning) f = 1;
            // Bit 1 of DISPSTAT is the HBlank flag; it is stored directly because a program's
            // write could not set it.
            IoSet16(kRegDispStat, hblank ? 0x0002 : 0x0000);
            Write32(kIoBase + c.reg, 0x00012345);
            // The value is stored in both cases; HBlank decides only whether the running point's
            // flag is cleared.
            EXPECT_EQ(IoGet32(c.reg), 0x00012345u);
            for (u32 i = 0; i < 4; ++i)
                EXPECT_EQ(AffineRefRunning[i], (hblank && i == c.flag) ? 0 : 1)
                    << "register " << c.reg << " hblank " << hblank << " flag " << i;
        }
    }
    // A halfword write to either half counts as a write to the point.
    for (u8& f : AffineRefRunning) f = 1;
    IoSet16(kRegDispStat, 0x0002);
    Write16(kIoBase + 0x02A, 0x0001);
    EXPECT_EQ(AffineRefRunning[0], 0);
}

TEST_F(IoTest, PostflgReadsZeroAndLogs) {
    SelectDebugMode();
    // Logging has to be set up before the write, or the message would not be recorded.
    SetLogFlags(0, 0, 0, 0, 0, 1, 0);
    Write8(kIoBase + 0x300, 1);
    EXPECT_EQ(Read8(kIoBase + 0x300), 0);
    // Comparing the whole log also shows that the read added no line of its own.
    EXPECT_EQ(testing_support::RecordedLog(), std::vector<std::string>{"Code is playing with REG_PAUSE"});
}

TEST_F(IoTest, ResetValues) {
    // The filler 0xA5A5 equals none of the expected values, so a register that the reset skips is
    // found.
    for (u32 o = 0; o < kIoSize; ++o) IoRam[o] = 0xA5;
    GbaReset();
    for (u32 o = 0; o < kIoSize; o += 2) {
        u16 expected = 0;
        switch (o) {
            case kRegDispCnt: expected = 0x0080; break;
            case kRegBg2Pa:
            case kRegBg2Pd:
            case kRegBg3Pa:
            // In the 8.8 fixed-point format of these parameters 0x0100 is 1.0, so the backgrounds
            // start unscaled and unrotated.
            case kRegBg3Pd: expected = 0x0100; break;
            // All ten key bits set means that no key is pressed.
            case kRegKeyInput: expected = 0x03FF; break;
            case kRegRCnt: expected = 0x8000; break;  // the cartridge start's RCNT store
            default: break;
        }
        EXPECT_EQ(IoGet16(o), expected) << "offset " << o;
    }
    EXPECT_EQ(Scheduler.PowerState, PowerNormal) << "no hook ran during the reset";
}

}  // namespace
