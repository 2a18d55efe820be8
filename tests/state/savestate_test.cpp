// Savestate files: the byte map of the image, round trips, the header and
// payload checks, all-or-nothing loading and the atomic save.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/cpu/cpu_state.h"
#include "core/machine/io.h"
#include "core/machine/irq.h"
#include "core/machine/lcd.h"
#include "core/machine/log.h"
#include "core/machine/lzpack.h"
#include "core/machine/machine.h"
#include "core/machine/memory.h"
#include "core/machine/renderer.h"
#include "core/machine/savestate.h"
#include "core/machine/scheduler.h"
#include "tests/state/state_support.h"
#include "tests/support/files.h"
#include "tests/support/frame_output.h"
#include "tests/support/machine_fixture.h"

using namespace state_support;
using testing_support::ReadBytes;
using testing_support::Words;
using testing_support::WriteBytes;

namespace {

struct Lcg {
    u32 state;
    u32 Next() {
        state = state * 1664525u + 1013904223u;
        return state;
    }
};

// Event passes with the CPU asleep until an LCD event leaves the LCD at the
// line, in or out of its horizontal blank, with the event's cycles still to
// run.
void AdvanceLcdTo(u16 line, bool hblank) {
    for (u32 guard = 0; guard < 2000; ++guard) {
        if (Scheduler.LcdCountdown != 0) {
            Scheduler.CpuCycles = Scheduler.LcdCountdown;
            EventPassOnce();
        }
        Scheduler.CpuCycles = 0;
        EventPassOnce();
        if (IoGet16(kRegVCount) == line && ((IoGet16(kRegDispStat) & 2) != 0) == hblank) {
            Lcd.FrameDone = 0;
            return;
        }
    }
    FAIL() << "the LCD never reached line " << line;
}

class SavestateTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // ARM: mov r0, r0 (x4), then b . ; THUMB code follows at +0x14.
        Insert(Words({0xE1A00000, 0xE1A00000, 0xE1A00000, 0xE1A00000, 0xEAFFFFFE, 0x46C046C0, 0x46C046C0}));
    }

    // A machine with something everywhere: random memories, registers in
    // every bank, THUMB code running from IWRAM, the LCD in line 100's
    // horizontal blank and scheduler counters under way.
    void FillMachine(u32 seed) {
        Lcg rng{seed};
        for (u8* area : {Ewram, Iwram, Vram, Oam, PaletteRam, DebugPrintBuffer}) {
            const u32 size = area == Ewram ? kEwramSize : area == Iwram ? kIwramSize : area == Vram ? kVramSize : 0x400;
            for (u32 i = 0; i < size; ++i) area[i] = static_cast<u8>(rng.Next() >> 24);
        }
        for (u32 reg = 0x40; reg < 0x60; ++reg) IoRam[reg] = static_cast<u8>(rng.Next() >> 24);
        AdvanceLcdTo(100, true);
        for (u32 b = 0; b < 6; ++b)
            for (u32 r = 0; r < 15; ++r) RegBanks[b][r] = rng.Next();
        // Status registers never hold bits 8-23.
        for (u32 b = 1; b < 6; ++b) Spsr[b] = rng.Next() & 0xFF0000FF;
        SetCpuMode(0x6000003F);  // system mode, THUMB
        CurBank[15] = 0x03000100;
        RefillPipeline();
        ThumbFetchNext();
        Scheduler.CpuCycles = 3;
        Scheduler.TimerCountdown = 0x7FFFFFFF;
        Scheduler.LcdCountdown = 200;
        Scheduler.EventMask = EventCpu;
        Irq.Pending = 0x21;
        Irq.IfCopy = 0x4;
        UpdateEventLimit();
        RebuildPaletteCopy();
    }

    // The machine somewhere else entirely.
    void Scramble() {
        GbaReset();
        RunFrame();
        std::memset(Vram, 0x77, kVramSize);
        std::memset(PaletteCopy, 0x11, sizeof PaletteCopy);
    }

    testing_support::TempDir tmp_;
};

TEST_F(SavestateTest, ImageByteMap) {
    Ewram[0] = 0xE0;
    Ewram[kEwramSize - 1] = 0xE1;
    Iwram[0] = 0x10;
    IoRam[0x208] = 0x01;  // IME
    PaletteRam[2] = 0x9A;
    Vram[0x17FFF] = 0x55;
    Oam[7] = 0x07;
    DebugPrintBuffer[0] = 'h';
    RegBanks[0][0] = 0x01020304;
    RegBanks[5][14] = 0xCAFEF00D;
    Spsr[4] = 0x60000012;
    ArmOpcode = 0xE3A00001;
    Lcd.SkipFrame = 1;
    Scheduler.CpuCycles = 0x11223344;
    Scheduler.TimerCountdown = 0x55667788;
    Scheduler.LcdCountdown = 0x3C0;
    Scheduler.EventMask = 5;
    Irq.Pending = 0x1234;
    Irq.IfCopy = 0xABCD;

    Bytes image(kStateImageSize);
    BuildStateImage(image.data());
    EXPECT_EQ(LoadLe32(&image[0]), 0x01020304u);
    EXPECT_EQ(LoadLe32(&image[(5 * 16 + 14) * 4]), 0xCAFEF00Du);
    EXPECT_EQ(LoadLe32(&image[384]), Cpsr);
    EXPECT_EQ(LoadLe32(&image[388 + 3 * 4]), 0x60000012u) << "SPSR of IRQ, the fourth";
    EXPECT_EQ(LoadLe32(&image[408]), 0xE3A00001u);
    EXPECT_EQ(image[422], 0xE0) << "EWRAM at 422";
    EXPECT_EQ(image[422 + kEwramSize - 1], 0xE1);
    EXPECT_EQ(image[262566], 0x10) << "IWRAM at 262566";
    EXPECT_EQ(image[295334 + 0x208], 0x01) << "I/O registers at 295334";
    EXPECT_EQ(image[296358 + 2], 0x9A) << "palette at 296358";
    EXPECT_EQ(image[297382 + 0x17FFF], 0x55) << "VRAM at 297382";
    EXPECT_EQ(image[428454 + 7], 0x07) << "OAM at 428454";
    EXPECT_EQ(image[429478], 'h') << "print buffer at 429478";
    EXPECT_EQ(image[430502], 1) << "SkipFrame at 430502";
    EXPECT_EQ(image[430503], Lcd.FrameDone);
    EXPECT_EQ(LoadLe32(&image[430571]), 0x11223344u) << "scheduler at 430571";
    EXPECT_EQ(LoadLe32(&image[430575]), 0x55667788u);
    EXPECT_EQ(LoadLe32(&image[430579]), 0x3C0u);
    EXPECT_EQ(image[430583], 5);
    EXPECT_EQ(LoadLe16(&image[430584]), 0x1234);
    EXPECT_EQ(LoadLe16(&image[430586]), 0xABCD);
}

TEST_F(SavestateTest, FileHeaderAndPackedPayload) {
    const std::string path = tmp_.Path("a.sta");
    Bytes expected(kStateImageSize);
    BuildStateImage(expected.data());
    ASSERT_EQ(SaveState(path.c_str()), 1);
    const Bytes file = ReadBytes(path);
    ASSERT_GE(file.size(), 11u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 7), (Bytes{'M', 'R', 'L', 'S', 0, 2, 1}));
    EXPECT_EQ(LoadLe32(&file[7]), file.size() - 11);
    EXPECT_LE(file.size(), 11u + 400u) << "a freshly reset machine is mostly zeros";
    EXPECT_EQ(ReadStateImage(path), expected);
}

TEST_F(SavestateTest, LoadBringsBackEverythingAndRebuildsDerivedState) {
    FillMachine(1);
    const Snapshot before = TakeSnapshot();
    const std::string path = tmp_.Path("full.sta");
    ASSERT_EQ(SaveState(path.c_str()), 1);
    Scramble();
    ASSERT_EQ(LoadState(path.c_str()), kStateLoaded);
    EXPECT_EQ(Difference(before, TakeSnapshot(), false), "");
    EXPECT_EQ(PaletteCopy[1], LoadLe16(PaletteRam + 2) & 0x7FFF) << "palette copy rebuilt from palette RAM";
    EXPECT_EQ(Lcd.EventFn, Lcd.NextLineFn) << "in line 100's horizontal blank the next event starts line 101";
    EXPECT_EQ(Scheduler.EventLimit, 200u);
}

// A state holds no picture: the loaded machine's frame buffer is the
// picture its video memory and registers draw (the one the machine drew from
// them before it was saved), not what the machine before the load drew.
TEST_F(SavestateTest, LoadDrawsTheLoadedMachinesPicture) {
    const struct {
        const char* what;
        u16 dispcnt;
    } cases[] = {{"a bitmap", 0x0403}, {"a forced blank", 0x0483}};
    const std::string path = tmp_.Path("picture.sta");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (u32 i = 0; i < kVramSize; ++i) Vram[i] = static_cast<u8>(i * 7 + i / 480);
        IoSet16(kRegDispCnt, c.dispcnt);
        RunFrame();
        RunFrame();  // a whole frame: the first may end before line 0
        const std::vector<u16> drawn(&FrameBuffer[0][0], &FrameBuffer[0][0] + kScreenWidth * kScreenHeight);
        ASSERT_EQ(SaveState(path.c_str()), 1);
        Scramble();
        IoSet16(kRegDispCnt, 0x0403);
        RunFrame();
        ASSERT_EQ(LoadState(path.c_str()), kStateLoaded);
        EXPECT_TRUE(testing_support::SameFrame(&FrameBuffer[0][0], drawn.data(), "loaded"));
    }
}

TEST_F(SavestateTest, PlainImageLoads) {
    FillMachine(2);
    const Snapshot before = TakeSnapshot();
    const std::string path = tmp_.Path("plain.sta");
    WriteBytes(path, MakeStateFile(before.image, false));
    Scramble();
    ASSERT_EQ(LoadState(path.c_str()), kStateLoaded);
    EXPECT_EQ(Difference(before, TakeSnapshot(), false), "");
}

TEST_F(SavestateTest, LogLinesFollowTheLoggingRule) {
    const std::string path = tmp_.Path("log.sta");
    SetLogFlags(1, 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(SaveState(path.c_str()), 1);
    ASSERT_EQ(LoadState(path.c_str()), 1);
    EXPECT_TRUE(testing_support::RecordedLog().empty()) << "fast mode: LogEnabled is off";
    SelectDebugMode();
    ASSERT_EQ(SaveState(path.c_str()), 1);
    ASSERT_EQ(LoadState(path.c_str()), 1);
    EXPECT_EQ(LoadState(tmp_.Path("missing.sta").c_str()), kStateCannotOpen);
    EXPECT_EQ(testing_support::RecordedLog(),
              (std::vector<std::string>{"savestate file saved : " + path, "savestate file loaded : " + path}));
}

TEST_F(SavestateTest, DebugModeIsNotPartOfAState) {
    SelectDebugMode();
    AdvanceLcdTo(20, true);
    const std::string path = tmp_.Path("debug.sta");
    ASSERT_EQ(SaveState(path.c_str()), 1);
    SelectFastMode();
    ASSERT_EQ(LoadState(path.c_str()), 1);
    EXPECT_EQ(Scheduler.RunFrameFn, RunFrame);
    EXPECT_EQ(Lcd.EventFn, LcdNextLine) << "the next-line handler of the current mode";
}

// Each file is refused with its code, and the machine stays exactly as it
// was: it runs on as if nothing had been tried.
TEST_F(SavestateTest, BadFilesAreRefusedAndChangeNothing) {
    FillMachine(3);
    Bytes good(kStateImageSize);
    BuildStateImage(good.data());
    const Bytes goodFile = MakeStateFile(good);
    Scramble();
    RebuildPaletteCopy();
    for (u32 i = 0; i < 10; ++i) RunFrame();

    auto patched = [&](u32 offset, std::initializer_list<u8> bytes) {
        Bytes image = good;
        std::copy(bytes.begin(), bytes.end(), image.begin() + offset);
        return MakeStateFile(image);
    };
    auto withHeader = [&](u32 offset, u8 value) {
        Bytes file = goodFile;
        file[offset] = value;
        return file;
    };
    auto withLength = [&](u32 length) {
        Bytes file = goodFile;
        StoreLe32(&file[7], length);
        return file;
    };
    Bytes shortStream = good;
    shortStream.resize(430000);
    Bytes shortStreamFile = MakeStateFile(shortStream);
    StoreLe32(&shortStreamFile[7], static_cast<u32>(shortStreamFile.size() - 11));
    Bytes plainShort = MakeStateFile(good, false);
    plainShort.resize(plainShort.size() - 1);
    Bytes plainWrongLength = MakeStateFile(good, false);
    StoreLe32(&plainWrongLength[7], kStateImageSize - 1);
    Bytes garbageStream = goodFile;
    std::memset(&garbageStream[11], 0xFF, 8);  // long near-copies of bytes before the start
    Bytes trailingFile = goodFile;
    trailingFile.push_back(0);
    Bytes plainTrailing = MakeStateFile(good, false);
    plainTrailing.insert(plainTrailing.end(), {1, 2, 3});
    // A byte inside the payload after the stream's end code, counted in the
    // header's length.
    Bytes streamTrailing = goodFile;
    streamTrailing.push_back(0);
    StoreLe32(&streamTrailing[7], static_cast<u32>(streamTrailing.size() - 11));

    const u32 io = kMemoryBlockOffset + kEwramSize + kIwramSize;
    const u32 pcOfSystemBank = kCpuBlockOffset + 15 * 4;
    Bytes transferUnderWay = good;  // channel 0 active, at a cost a start can set
    transferUnderWay[kDmaBlockOffset + 44] = 1;
    StoreLe32(&transferUnderWay[kDmaBlockOffset + 48], 4);
    const u32 cpsr = kCpuBlockOffset + 384;
    const u32 spsrOfIrq = kCpuBlockOffset + 388 + 3 * 4;
    // Each refusal names the place that is wrong: the reason must hold the
    // text given.
    struct Case {
        const char* what;
        Bytes file;
        int expected;
        const char* reason;
    };
    const Case cases[] = {
        {"header cut short", Bytes(goodFile.begin(), goodFile.begin() + 10), kStateBadHeader, "holds 10 bytes"},
        {"empty file", {}, kStateBadHeader, "holds 0 bytes"},
        {"wrong magic", withHeader(3, 'X'), kStateBadHeader, "no \"MRLS\""},
        {"version 1", withHeader(5, 1), kStateBadVersion, "format version 1"},
        {"byte 4 not 0", withHeader(4, 1), kStateBadVersion, "byte 4 is 1"},
        {"packing flag 7", withHeader(6, 7), kStateBadVersion, "packing flag 7"},
        {"packing flag 2", withHeader(6, 2), kStateBadVersion, "packing flag 2"},
        {"packed length 0", withLength(0), kStateBadPayload, "packed payload length 0"},
        {"packed length beyond the packer's bound", withLength(LzPackBound(kStateImageSize) + 1), kStateBadPayload,
         "packed payload length"},
        {"length beyond the file", withLength(static_cast<u32>(goodFile.size() - 11 + 1)), kStateBadPayload,
         "cut short"},
        {"length 0xFFFFFFFF", withLength(0xFFFFFFFF), kStateBadPayload, "packed payload length 4294967295"},
        {"file cut inside the payload", Bytes(goodFile.begin(), goodFile.end() - 5), kStateBadPayload, "cut short"},
        {"a byte after the payload", trailingFile, kStateBadPayload, "1 bytes follow the payload"},
        {"bytes after a plain image", plainTrailing, kStateBadPayload, "3 bytes follow the payload"},
        {"a byte after the stream's end inside the payload", streamTrailing, kStateBadPayload,
         "1 bytes follow the packed stream's end"},
        {"stream ending after 430000 bytes", shortStreamFile, kStateBadPayload, "unpacks to 430000 bytes"},
        {"damaged stream", garbageStream, kStateBadPayload, "damaged"},
        {"plain image one byte short", plainShort, kStateBadPayload, "cut short"},
        {"plain image with a wrong length", plainWrongLength, kStateBadPayload, "plain payload length 430665"},
        {"VCOUNT 228", patched(io + kRegVCount, {228, 0}), kStateBadMachine, "LCD block: VCOUNT 228"},
        {"power state 4", patched(414, {4, 0, 0, 0}), kStateBadMachine, "power block: power state 4"},
        {"return from DMA to DMA", patched(418, {3, 0, 0, 0}), kStateBadMachine, "power block: power state after DMA 3"},
        {"reserved CPSR bits", patched(cpsr + 1, {0x01}), kStateBadMachine, "CPU block: CPSR 0x"},
        {"reserved SPSR bits", patched(spsrOfIrq + 2, {0x80}), kStateBadMachine, "CPU block: SPSR of IRQ mode"},
        {"THUMB r15 at an odd address", patched(pcOfSystemBank, {0x05, 0x01, 0x00, 0x03}), kStateBadMachine,
         "CPU block: r15 0x03000105"},
        {"CPU stalled for DMA with no transfer", patched(414, {3, 0, 0, 0}), kStateBadMachine,
         "the CPU waits for DMA"},
        {"a transfer under way with the CPU running", MakeStateFile(transferUnderWay), kStateBadMachine,
         "DMA block: a transfer is active"},
        {"an active channel that costs nothing", patched(kDmaBlockOffset + 44, {1}), kStateBadMachine,
         "DMA block: channel 0 is active with a unit cost of 0"},
        {"LCD countdown past a line", patched(kSchedulerBlockOffset + 8, {0x00, 0x10, 0, 0}), kStateBadMachine,
         "scheduler block: LCD countdown 4096"},
        {"unknown event-mask bits", patched(kSchedulerBlockOffset + 12, {0x81}), kStateBadMachine,
         "scheduler block: event mask 0x81"},
        {"halving flag 2", patched(kSoundBlockOffset + 6, {2}), kStateBadMachine, "sound block: FIFO A halving flag 2"},
        {"timer 1 prescaler 3", patched(kTimerBlockOffset + 15, {3, 0, 0, 0}), kStateBadMachine,
         "timer block: timer 1 prescaler 3"},
        {"DMA unit cost no start can set", patched(kDmaBlockOffset + 48, {0xE8, 0x03, 0, 0}), kStateBadMachine,
         "DMA block: channel 0 unit cost 1000"},
    };
    const Snapshot before = TakeSnapshot();
    const std::string path = tmp_.Path("bad.sta");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(path, c.file);
        std::string why;
        EXPECT_EQ(LoadState(path.c_str(), &why), c.expected);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        ASSERT_EQ(Difference(before, TakeSnapshot()), "");
    }
    EXPECT_EQ(LoadState(tmp_.Path("none.sta").c_str()), kStateCannotOpen);
    EXPECT_EQ(LoadState(tmp_.Dir().c_str()), kStateCannotOpen) << "a folder is no state file";

    // The same machine, never offered a bad file, runs the same frames.
    const std::vector<Snapshot> after = RunFrames(3);
    WriteBytes(path, MakeStateFile(before.image));
    ASSERT_EQ(LoadState(path.c_str()), kStateLoaded);
    const std::vector<Snapshot> control = RunFrames(3);
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(Difference(after[i], control[i]), "") << "frame " << i;
}

// MSR writes any mode bits, and the machine runs on in the values outside
// the seven modes with the undefined mode's bank: a state holds any of them.
TEST_F(SavestateTest, EveryModeValueLoads) {
    AdvanceLcdTo(100, true);
    for (u32 b = 0; b < 6; ++b)
        for (u32 r = 0; r < 15; ++r) RegBanks[b][r] = b << 8 | r;
    std::vector<Snapshot> saved;
    for (u32 mode = 0; mode < 32; ++mode) {
        SetCpuMode(0x600000C0 | mode);  // ARM state, I and F set
        ThumbOpcode = 0;
        CurBank[15] = 0x03000108;
        RebuildFetchPosition();
        saved.push_back(TakeSnapshot());
        ASSERT_EQ(SaveState(tmp_.Path("mode" + std::to_string(mode) + ".sta").c_str()), 1);
    }
    Scramble();
    for (u32 mode = 0; mode < 32; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode bits 0x" << std::hex << mode);
        std::string why;
        ASSERT_EQ(LoadState(tmp_.Path("mode" + std::to_string(mode) + ".sta").c_str(), &why), kStateLoaded) << why;
        EXPECT_EQ(CpuMode(), mode);
        EXPECT_EQ(CurBank, RegBanks[BankOfMode(mode)]);
        EXPECT_EQ(Difference(saved[mode], TakeSnapshot(), false), "");
    }
}

// ARM code can leave low bits in r15 (a write-back into r15, a byte or
// halfword load into it: neither branches), and the machine fetches on from
// the aligned address. A state with such an r15 at the very end of a host
// array, or where no memory is, loads and runs as safely as the machine
// that wrote it: r15 keeps its bits, the instruction held runs next, and the
// fetch after it comes from the aligned address - 4 (none of it reads past
// a host array; the sanitizer build watches). Where there is no memory the
// fetch restarts at BIOS address 0.
TEST_F(SavestateTest, ArmR15WithLowBitsLoadsAndRunsSafely) {
    struct Case {
        u32 pc;
        bool restarts;
    };
    const Case cases[] = {
        {0x0601FFFF, false}, {0x0601FFFE, false}, {0x0601FFFD, false}, {0x06000002, false}, {0x03007FFF, false},
        {0x03FFFFFE, false}, {0x0203FFFD, false}, {0x02FFFFFF, false}, {0x0500041F, false}, {0x070003FF, false},
        {0x040003FE, false}, {0x00003FFF, false}, {0x0800001F, false}, {0x00000005, false}, {0x00000001, true},
        {0x01000003, false}, {0x0100000B, true},  {0x0E000002, true},  {0x0800FFFF, true},
    };
    const std::string path = tmp_.Path("pc.sta");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "r15 0x" << std::hex << c.pc);
        FillMachine(6);
        SetCpuMode(0x6000001F);  // system mode, ARM state
        CurBank[15] = c.pc;
        ArmOpcode = 0xE1A00000;  // mov r0, r0
        ASSERT_EQ(SaveState(path.c_str()), 1);
        Scramble();
        std::string why;
        ASSERT_EQ(LoadState(path.c_str(), &why), kStateLoaded) << why;
        if (c.restarts) {
            EXPECT_EQ(CpuPc(), 8u);
            EXPECT_EQ(HeldOpcode(), PeekMemory32(0));
        } else {
            EXPECT_EQ(CpuPc(), c.pc);
            EXPECT_EQ(HeldOpcode(), 0xE1A00000u);
            CpuStepFast();
            EXPECT_EQ(CpuPc(), c.pc + 4);
            EXPECT_EQ(HeldOpcode(), LoadLe32(HostPtr((c.pc & ~3u) - 4)));
        }
        for (u32 i = 0; i < 3; ++i) RunFrame();
    }
}

TEST_F(SavestateTest, SaveReplacesTheFileOnlyWhenComplete) {
    const std::string path = tmp_.Path("slot.sta");
    ASSERT_EQ(SaveState(path.c_str()), 1);
    const Bytes first = ReadBytes(path);
    namespace fs = std::filesystem;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    FillMachine(4);
    ASSERT_EQ(SaveState(path.c_str()), 1);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "a replaced state keeps its permissions";
    const Bytes second = ReadBytes(path);
    EXPECT_NE(first, second);
    Bytes image(kStateImageSize);
    BuildStateImage(image.data());
    EXPECT_EQ(ReadStateImage(path), image);

    // A name that cannot be replaced (a folder) or created (no such folder)
    // fails, leaves what was there and no temporary file behind.
    const std::string folder = tmp_.Path("folder.sta");
    std::filesystem::create_directory(folder);
    EXPECT_EQ(SaveState(folder.c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(SaveState(tmp_.Path("missing/x.sta").c_str()), 0);
    u32 entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp_.Dir())) {
        ++entries;
        EXPECT_TRUE(e.path().filename() == "slot.sta" || e.path().filename() == "folder.sta") << e.path();
    }
    EXPECT_EQ(entries, 2u);
    EXPECT_EQ(ReadBytes(path), second);
}

// A write that stops part way (the file size limit stands in for a full
// disk) fails the save; the older state stays whole and nothing is left.
TEST_F(SavestateTest, SaveThatCannotBeWrittenKeepsTheOlderState) {
    const std::string path = tmp_.Path("slot.sta");
    ASSERT_EQ(SaveState(path.c_str()), 1);
    const Bytes older = ReadBytes(path);
    FillMachine(6);  // random memories: a packed image far beyond the limit

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = SaveState(path.c_str());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadBytes(path), older);
    u32 entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp_.Dir())) {
        ++entries;
        EXPECT_EQ(e.path().filename(), "slot.sta");
    }
    EXPECT_EQ(entries, 1u);
}

// A state saved through a symbolic link replaces the link's target, so a
// linked slot stays linked.
TEST_F(SavestateTest, SaveThroughALinkReplacesItsTarget) {
    namespace fs = std::filesystem;
    fs::create_directory(tmp_.Path("slots"));
    const std::string slot = tmp_.Path("slots/one.sta");
    WriteBytes(slot, Bytes(16, 0x55));
    const std::string link = tmp_.Path("linked.sta");
    fs::create_symlink(slot, link);
    ASSERT_EQ(SaveState(link.c_str()), 1);
    EXPECT_TRUE(fs::is_symlink(link));
    Bytes image(kStateImageSize);
    BuildStateImage(image.data());
    EXPECT_EQ(ReadStateImage(slot), image);
    EXPECT_EQ(LoadState(link.c_str()), kStateLoaded);
}

TEST_F(SavestateTest, StateSavedInLine100HBlankResumesThere) {
    RunFrame();
    AdvanceLcdTo(100, true);
    const u32 countdown = Scheduler.LcdCountdown;
    const std::string path = tmp_.Path("hblank.sta");
    ASSERT_EQ(SaveState(path.c_str()), 1);
    RunFrame();
    RunFrame();
    ASSERT_EQ(LoadState(path.c_str()), 1);
    EXPECT_EQ(IoGet16(kRegVCount), 100);
    EXPECT_EQ(IoGet16(kRegDispStat) & 3, 2) << "in HBlank, not VBlank";
    EXPECT_EQ(Scheduler.LcdCountdown, countdown);
    EXPECT_EQ(Lcd.EventFn, Lcd.NextLineFn);
    Scheduler.CpuCycles = countdown;
    EventPassOnce();
    EXPECT_EQ(IoGet16(kRegVCount), 100) << "the HBlank runs out first";
    Scheduler.CpuCycles = 0;
    EventPassOnce();
    EXPECT_EQ(IoGet16(kRegVCount), 101);
}

TEST_F(SavestateTest, LoadedStateReproducesTheNextFrames) {
    for (u32 i = 0; i < 5; ++i) RunFrame();
    FillMachine(5);
    for (u32 i = 0; i < 2; ++i) RunFrame();
    AdvanceLcdTo(40, false);
    const std::string path = tmp_.Path("run.sta");
    ASSERT_EQ(SaveState(path.c_str()), 1);
    const std::vector<Snapshot> straight = RunFrames(60);
    Scramble();
    ASSERT_EQ(LoadState(path.c_str()), 1);
    const std::vector<Snapshot> loaded = RunFrames(60);
    for (size_t i = 0; i < straight.size(); ++i)
        ASSERT_EQ(Difference(straight[i], loaded[i], DrawnWhole(straight, i)), "") << "frame " << i;
}

}  // namespace

namespace {

// A state saved while the CPU loops on the very last word of a short image:
// the address after the held instruction has no host memory, yet the load
// must resume the loop, not restart at the BIOS.
TEST_F(SavestateTest, StateOnTheLastWordOfTheImageResumesThere) {
    Insert(Words({0xE1A00000, 0xEAFFFFFE}));  // mov r0, r0 ; b .
    RunFrame();
    ASSERT_EQ(CurBank[15], 0x0800000Cu) << "looping on the image's last word";
    const Snapshot before = TakeSnapshot();
    const std::string path = tmp_.Path("last.sta");
    ASSERT_EQ(SaveState(path.c_str()), 1);
    Scramble();
    ASSERT_EQ(LoadState(path.c_str()), kStateLoaded);
    EXPECT_EQ(Difference(before, TakeSnapshot(), false), "");
    EXPECT_EQ(ArmOpcode, 0xEAFFFFFEu);
    RunFrame();
    EXPECT_EQ(CurBank[15], 0x0800000Cu) << "still in the loop a frame later";
}

}  // namespace
