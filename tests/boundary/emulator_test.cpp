// The machine as the front end sees it: only the boundary header and the
// callbacks, driving a test cartridge built from our own assembly.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/machine/callbacks.h"
#include "core/machine/emulator.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"

namespace {

using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

// The counter cartridge's start-up code (tests/carts/common/crt0.s): the
// reset branch at the image start, the code after the header at 0xC0, and the
// first call (BL copy_words) at 0xCC.
constexpr u32 kCartStart = 0x08000000;
constexpr u32 kAfterHeader = 0x080000C0;
constexpr u32 kFirstCall = 0x080000CC;

// The log callback is a plain function pointer with no room for a context, so KeepLine collects
// into this file-wide list. SetUp empties it, which lets a test count lines from zero.
std::vector<std::string> LogLines;
void KeepLine(const char* line) { LogLines.emplace_back(line); }

// The machine is one set of state for the whole process, so every test here starts from the
// switches SetUp puts in place and TearDown undoes what would reach into the next test. rom_ owns
// the image; the machine is handed a bare pointer to it by InsertRom.
class EmulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        emu::CoreInit();
        EmuCallbacks = {};
        LogLines.clear();
        emu::InstallBuiltinBios();
        // With this off a reset starts at the cartridge's first instruction in SYS mode, which the
        // stepping tests count on. With it on, a reset starts at address 0 in SVC mode, as the end
        // of CpuViewAndItsEdits shows.
        emu::SetBootFromBios(false);
        emu::SetSoundEnabled(true);
        emu::SetLogCategories(0);
        emu::SetLogFifo(false);
        emu::SetSkipFrame(false);
        emu::ClearBreakpoint();
        emu::SelectFastMode();
    }
    void TearDown() override {
        // The machine lets go of the cartridge before its image is freed. Both happen while dir_
        // still exists, so the backup file beside the cartridge has a folder to go to.
        emu::RemoveRom();
        rom_.reset();
        emu::ClearBreakpoint();
        emu::SelectFastMode();
        emu::SetLogCategories(0);
        EmuCallbacks = {};
    }
    // The counter cartridge, copied into the test's folder so its backup
    // file stays there.
    void Start() {
        const std::string path = dir_.Path("counter.gba");
        std::filesystem::copy_file(testing_support::CartPath("counter.gba"), path);
        std::string why;
        rom_ = emu::LoadCartridge(path, &why);
        ASSERT_TRUE(rom_) << why;
        emu::InsertRom(rom_.get());
    }
    // Steps one instruction at a time until the CPU is about to run the one at address; if it is
    // there already, no step is taken. The limit of 100 steps turns a path that misses the address
    // into a failure instead of an endless loop, and any step that ends other than Done fails at
    // once.
    static void StepTo(u32 address) {
        for (int i = 0; i < 100 && emu::ReadCpu().currentInstruction != address; ++i)
            ASSERT_EQ(emu::DebugStep(emu::StepKind::Instruction), emu::StepResult::Done);
        ASSERT_EQ(emu::ReadCpu().currentInstruction, address);
    }

    // Declared before rom_ so that it is destroyed after it: the folder outlives the cartridge
    // loaded from it.
    TempDir dir_;
    emu::RomPtr rom_;
};

TEST_F(EmulatorTest, CartridgesThatCannotBeLoadedSayWhy) {
    WriteBytes(dir_.Path("empty.gba"), {});
    std::filesystem::create_directory(dir_.Path("folder.gba"));
    // Each reason is a fragment looked for in the message, so the wording around it may change
    // without breaking the test.
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir_.Path("missing.gba"), "cannot open"},
        {dir_.Path("folder.gba"), "folder"},
        {dir_.Path("empty.gba"), "empty"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(emu::LoadCartridge(c.path, &why)) << c.path;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.path << ": " << why;
    }
    std::string why;
    // The size is given in bits: 33 MB times 8 is 276824064, which still fits in 32 bits, so the
    // refusal comes from the 32 MB limit and not from a wrapped number.
    EXPECT_FALSE(emu::CreateBlankCartridge(33u * 1024 * 1024 * 8, &why));
    EXPECT_NE(why.find("32 MB"), std::string::npos) << why;
    EXPECT_FALSE(emu::HasCartridge());
}

TEST_F(EmulatorTest, RomHeaderOfAWholeImageAndOfAShortOne) {
    Start();
    const emu::RomHeader good = emu::ReadRomHeader(*rom_);
    EXPECT_TRUE(good.headerOk);
    EXPECT_TRUE(good.complete);
    EXPECT_EQ(good.fixedValue, 0x96);
    EXPECT_EQ(good.complement, 0x51);
    EXPECT_EQ(good.expectedComplement, 0x51);
    EXPECT_EQ(good.path, dir_.Path("counter.gba"));
    EXPECT_EQ(good.backupPath, dir_.Path("counter.sav"));
    EXPECT_EQ(emu::CartridgePath(*rom_), good.path);
    EXPECT_TRUE(emu::CartridgeLineTables(*rom_).empty());

    // A raw image must hold the whole header; one that ends inside it is
    // refused.
    WriteBytes(dir_.Path("short.gba"), std::vector<u8>(0xB1, 0));
    std::string why;
    EXPECT_FALSE(emu::LoadCartridge(dir_.Path("short.gba"), &why));
    EXPECT_EQ(why, "the file is too short for a cartridge (177 bytes, under the 192-byte header)");

    // An image that ends inside the header (a small ELF program's, or a
    // blank one) shows the bytes it has.
    const emu::RomPtr shortRom = emu::CreateBlankCartridge(0xB1 * 8, &why);
    ASSERT_TRUE(shortRom) << why;
    emu::InsertRom(shortRom.get());
    const std::string title = "MIRELO TEST!";
    // The title takes the 12 bytes 0xA0 to 0xAB, so the game code starts at 0xAC. The pokes reach
    // ROM, which a program's own stores could not change.
    for (size_t i = 0; i < title.size(); ++i) emu::Poke8(0x080000A0 + static_cast<u32>(i), static_cast<u8>(title[i]));
    emu::Poke8(0x080000AC, 'A');
    // An image of 0xB1 bytes ends with this byte. It is the low half of the maker code; the high
    // half is past the end and reads as 0, giving 0x0034.
    emu::Poke8(0x080000B0, 0x34);
    const emu::RomHeader h = emu::ReadRomHeader(*shortRom);
    EXPECT_FALSE(h.complete);
    EXPECT_FALSE(h.headerOk);
    EXPECT_EQ(std::string(h.title.begin(), h.title.end()), title);
    EXPECT_EQ(h.gameCode[0], 'A');
    EXPECT_EQ(h.makerCode, 0x0034) << "the byte at 0xB1 lies beyond the image";
    EXPECT_EQ(h.checksum, 0);
    EXPECT_EQ(h.size, 0xB1u);

    // 0x8000 bits are 4096 bytes. This cartridge is not inserted: ReadRomHeader works on the
    // cartridge it is given, whichever one the machine holds.
    const emu::RomPtr blank = emu::CreateBlankCartridge(0x8000, &why);
    ASSERT_TRUE(blank) << why;
    const emu::RomHeader b = emu::ReadRomHeader(*blank);
    EXPECT_EQ(b.size, 4096u);
    EXPECT_EQ(b.path, "New rom");
    EXPECT_EQ(b.backupPath, "New.sav");
    // The complement is 0 minus the sum of the bytes 0xA0 to 0xBC minus 0x19, kept to 8 bits. With
    // a sum of 0 that is 0x100 - 0x19 = 0xE7.
    EXPECT_EQ(b.expectedComplement, 0xE7);
}

// The machine never keeps a pointer into a cartridge the front end deleted:
// the sanitizer build reports any read of the freed image.
TEST_F(EmulatorTest, DeletingTheInsertedCartridgeLeavesNoCartridgeBehind) {
    Start();
    // A whole frame runs first so that the machine has fetched from the image and holds whatever
    // it derives from it when the image goes away.
    ASSERT_EQ(emu::RunFrameFn(), emu::FrameResult::Finished);
    ASSERT_TRUE(emu::HasCartridge());
    // Deleted without RemoveRom on purpose: the deletion itself has to empty the slot. The peek,
    // poke, step and reset that follow each give a leftover pointer a chance to be used.
    rom_.reset();
    EXPECT_FALSE(emu::HasCartridge());
    EXPECT_FALSE(emu::Peek32(kCartStart));
    EXPECT_FALSE(emu::Poke32(kCartStart, 0));
    emu::DebugStep(emu::StepKind::Instruction);
    emu::GbaReset();
    EXPECT_EQ(emu::ReadCpu().opcode, 0u) << "without a cartridge the machine holds no instruction";
}

TEST_F(EmulatorTest, FramesAndStepsSayHowTheyEnded) {
    Start();
    emu::SelectDebugMode();
    ASSERT_TRUE(emu::InDebugMode());
    EXPECT_EQ(emu::ReadCpu().currentInstruction, kCartStart);
    EXPECT_EQ(emu::DebugStep(emu::StepKind::Instruction), emu::StepResult::Done);
    EXPECT_EQ(emu::ReadCpu().currentInstruction, kAfterHeader) << "the reset branch was taken";

    StepTo(kFirstCall);
    EXPECT_EQ(emu::DebugStep(emu::StepKind::Over), emu::StepResult::Done);
    EXPECT_EQ(emu::ReadCpu().currentInstruction, kFirstCall + 4) << "the call ran to its return";

    // A line start the machine has seen already ends the first line step
    // after one instruction; the next one runs to the next line.
    EXPECT_EQ(emu::DebugStep(emu::StepKind::Line), emu::StepResult::Done);
    // The step before ended at a line start early in the frame, so the next line is this one plus
    // 1, with no wrap from the last line to 0.
    const u32 line = emu::ReadCpu().lcdLine;
    EXPECT_EQ(emu::DebugStep(emu::StepKind::Line), emu::StepResult::Done);
    EXPECT_EQ(emu::ReadCpu().lcdLine, line + 1);

    // The breakpoint stops a debug frame before the instruction there.
    emu::GbaReset();
    emu::SetBreakpoint(kFirstCall);
    EXPECT_EQ(emu::Breakpoint(), kFirstCall);
    emu::FrameResult result = emu::FrameResult::Finished;
    // Three frames are ample for start-up code to reach its first call; the bound keeps a
    // breakpoint that is missed from looping for ever.
    for (int frame = 0; frame < 3 && result == emu::FrameResult::Finished; ++frame) result = emu::RunFrameFn();
    EXPECT_EQ(result, emu::FrameResult::Stopped);
    EXPECT_EQ(emu::ReadCpu().currentInstruction, kFirstCall);
    // The CPU stands on the breakpoint here. If resuming checked it before running that
    // instruction, the step would end again at once without moving.
    EXPECT_EQ(emu::DebugStep(emu::StepKind::Frame), emu::StepResult::Done) << "the stop is passed once resumed";
    emu::ClearBreakpoint();
    EXPECT_FALSE(emu::Breakpoint());

    // Fast mode has no breakpoint.
    emu::GbaReset();
    emu::SelectFastMode();
    emu::SetBreakpoint(kFirstCall);
    EXPECT_FALSE(emu::InDebugMode());
    EXPECT_EQ(emu::RunFrameFn(), emu::FrameResult::Finished);

    u64 instructions = 0;
    EXPECT_EQ(emu::RunFrameCounted(&instructions), emu::FrameResult::Finished);
    EXPECT_GT(instructions, 0u);
}

TEST_F(EmulatorTest, CpuViewAndItsEdits) {
    Start();
    // A copy taken at this moment: edits made afterwards do not show in it, so the view is read
    // again after each group of them.
    emu::CpuView cpu = emu::ReadCpu();
    EXPECT_EQ(cpu.modeName, "SYS");
    EXPECT_EQ(cpu.mode, 0x1Fu);
    EXPECT_FALSE(cpu.spsr) << "user and system modes have no SPSR";
    EXPECT_FALSE(cpu.thumb);
    EXPECT_EQ(cpu.r[15], cpu.currentInstruction + 8);

    emu::WriteRegister(3, 0x12345678);
    // The first argument selects the bits to change and the second gives their values. Every bit
    // is selected here, yet the mode stays 0x1F.
    emu::WriteCpsrBits(0xFFFFFFFF, emu::kCpsrN | emu::kCpsrC | emu::kCpsrT);
    cpu = emu::ReadCpu();
    EXPECT_EQ(cpu.r[3], 0x12345678u);
    EXPECT_EQ(cpu.cpsr, emu::kCpsrN | emu::kCpsrC | emu::kCpsrT | 0x1F) << "the mode bits never change";
    EXPECT_TRUE(cpu.thumb);
    // Back to ARM state before the PC is set: r15 runs 8 bytes ahead there but 4 in Thumb state,
    // and the check below needs 8 - 8 = 0.
    emu::WriteCpsrBits(emu::kCpsrT, 0);

    // The PC as the CPU window shows it: r15 = 8 runs the instruction at 0.
    emu::SetPc(8);
    cpu = emu::ReadCpu();
    EXPECT_EQ(cpu.currentInstruction, 0u);
    EXPECT_EQ(cpu.r[15], 8u);
    EXPECT_EQ(cpu.opcode, emu::Peek32(0));

    emu::SetBootFromBios(true);
    emu::GbaReset();
    cpu = emu::ReadCpu();
    EXPECT_EQ(cpu.modeName, "SVC");
    EXPECT_EQ(cpu.spsr, 0u);
    EXPECT_EQ(cpu.currentInstruction, 0u);
}

TEST_F(EmulatorTest, PeeksAndPokesRunNoHooksAndKeepWhatDependsOnMemory) {
    Start();
    // The first and last addresses lie outside the memory map; the middle two are in the ROM area,
    // about 16 MB into it and past the end of this small cartridge.
    for (u32 address : {0x01000000u, 0x08FFFFFCu, 0x0D000000u, 0x11000000u}) {
        EXPECT_FALSE(emu::Peek8(address)) << std::hex << address;
        EXPECT_FALSE(emu::Poke8(address, 1)) << std::hex << address;
    }
    EXPECT_EQ(emu::Peek32(0x03000002), emu::Peek32(0x03000000)) << "the aligned word";

    // I/O registers are stored without masks or hooks: IF keeps what is
    // written, VCOUNT takes a value, HALTCNT halts nothing.
    ASSERT_TRUE(emu::Poke16(0x04000202, 0x0001));
    EXPECT_EQ(emu::Peek16(0x04000202), 0x0001);
    ASSERT_TRUE(emu::Poke16(0x04000006, 0x0033));
    EXPECT_EQ(emu::ReadCpu().lcdLine, 0x33u);
    ASSERT_TRUE(emu::Poke16(0x04000006, 0));
    ASSERT_TRUE(emu::Poke8(0x04000301, 0));
    EXPECT_EQ(emu::DebugStep(emu::StepKind::Instruction), emu::StepResult::Done);

    // Palette RAM and the renderer's copy of it: the backdrop of a composed
    // line has the colour just poked.
    ASSERT_TRUE(emu::Poke16(0x05000000, 0x001F));
    // Filled with a value other than the expected colour, so a pixel the composer leaves unwritten
    // cannot pass.
    std::vector<u16> line(emu::kScreenWidth, 0xFFFF);
    {
        emu::ScopedRendererState keep;
        emu::ComposeTiledLine(line.data(), 0, 0);
    }
    EXPECT_EQ(line[0] & emu::kPixelColourMask, 0x001F);
    EXPECT_EQ(emu::PaletteRam()[0], 0x1F);

    // The instruction the CPU holds follows a poke over it.
    const u32 next = emu::ReadCpu().currentInstruction;
    ASSERT_TRUE(emu::Poke32(next, 0xE1A00000));
    EXPECT_EQ(emu::ReadCpu().opcode, 0xE1A00000u);
    EXPECT_EQ(emu::Peek32(next), 0xE1A00000u);

    // SRAM is memory too; a poke there is saved like a program's write.
    ASSERT_TRUE(emu::Poke8(0x0E000010, 0x5A));
    EXPECT_EQ(emu::Peek8(0x0E000010), 0x5A);
    // 0x0E000011 is rounded down to 0x0E000010, then the bytes 0x5A and 0x00 are joined low byte
    // first. A program's halfword read of the 8-bit SRAM would repeat one byte instead, as 0x5A5A.
    EXPECT_EQ(emu::Peek16(0x0E000011), 0x005A) << "the aligned halfword, a byte at a time";
    // The cartridge is taken out and freed before its file is read, so the poked byte has been
    // written by then. SRAM offset 0x10 is also offset 0x10 in the file.
    emu::RemoveRom();
    rom_.reset();
    const std::vector<u8> saved = ReadBytes(dir_.Path("counter.sav"));
    ASSERT_EQ(saved.size(), 32768u);
    EXPECT_EQ(saved[0x10], 0x5A);
    EXPECT_FALSE(emu::Peek8(0x0E000010)) << "no cartridge, no SRAM";
}

TEST_F(EmulatorTest, IoRegisterTableDescribesTheRegisterFile) {
    const std::span<const emu::IoRegisterInfo> table = emu::IoRegisterTable();
    ASSERT_FALSE(table.empty());
    std::set<std::string> names;
    // The end of the register before. Entries must rise in offset and may leave gaps: one of 2
    // bytes at 0x202 sets this to 0x204, and the next may start there or later.
    u32 end = 0;
    for (const emu::IoRegisterInfo& r : table) {
        EXPECT_GE(r.offset, end) << r.name << " overlaps the register before it";
        EXPECT_TRUE(r.size == 1 || r.size == 2 || r.size == 4) << r.name;
        EXPECT_LE(r.offset + r.size, 0x400u) << r.name;
        EXPECT_TRUE(names.insert(r.name).second) << r.name << " twice";
        u32 mask = 0;
        // Joins the byte masks low byte first: 0xFF followed by 0x03 would make 0x03FF for a
        // 2-byte register.
        for (u32 b = 0; b < r.size; ++b) mask |= u32{emu::IoWriteMaskAt(r.offset + b)} << (8 * b);
        EXPECT_EQ(r.writeMask, mask) << r.name;
        end = r.offset + r.size;
    }
    // Gives null for a name not in the table, so each lookup is asserted before its result is
    // followed.
    auto find = [&](const std::string& name) -> const emu::IoRegisterInfo* {
        for (const emu::IoRegisterInfo& r : table)
            if (name == r.name) return &r;
        return nullptr;
    };
    ASSERT_TRUE(find("DISPCNT"));
    EXPECT_EQ(find("DISPCNT")->offset, 0u);
    ASSERT_TRUE(find("VCOUNT") && find("KEYINPUT"));
    EXPECT_EQ(find("VCOUNT")->writeMask, 0u);
    EXPECT_EQ(find("KEYINPUT")->writeMask, 0u);

    // The registers window's write is a plain store: IF keeps the ones that
    // a program's write would acknowledge.
    emu::IoRegWrite16(0x202, 0xFFFF);
    EXPECT_EQ(emu::IoRegRead16(0x202), 0xFFFF);
    EXPECT_EQ(emu::IoRegisters()[0x202], 0xFF);
    emu::IoRegWrite16(0x202, 0);

    // Key bits are 0 while pressed. 0xFFFE holds the key of bit 0 down, and cut to ten bits it is
    // 0x3FE.
    emu::SetKeyInput(0xFFFE);
    EXPECT_EQ(emu::IoRegRead16(0x130), 0x3FE) << "KEYINPUT keeps its ten key bits";
    // SetUp has no line for the keys, so they are released here for the tests that follow.
    emu::SetKeyInput(emu::kNoKeysPressed);
}

TEST_F(EmulatorTest, SwitchesReachTheMachine) {
    Start();
    emu::SetLogCategories(emu::kLogDma | emu::kLogSnd);
    EXPECT_EQ(emu::GetLogCategories(), emu::kLogDma | emu::kLogSnd);
    emu::SetLogFifo(true);
    EXPECT_TRUE(emu::GetLogFifo());

    // The reset line is an information line of debug mode.
    EmuCallbacks.LogMessage = KeepLine;
    emu::SelectDebugMode();
    // The DMA and sound categories are still on at this reset, so the empty list shows that the
    // line belongs to the information category and not to logging as a whole.
    emu::GbaReset();
    EXPECT_TRUE(LogLines.empty());
    emu::SetLogCategories(emu::kLogInf);
    emu::GbaReset();
    ASSERT_EQ(LogLines.size(), 1u);
    EXPECT_EQ(LogLines[0].rfind("GBA initialised", 0), 0u) << LogLines[0];

    emu::SetSkipFrame(true);
    EXPECT_TRUE(emu::SkipFrame());
    emu::SetSkipFrame(false);

    emu::SetSoundEnabled(false);
    EXPECT_FALSE(emu::SoundEnabled());
    u8 samples[8] = {};
    // Four stereo samples of one byte per channel fill the 8 bytes. Samples are unsigned, so
    // silence is the midpoint 0x80, and the zeros put there first would reveal a byte left
    // unwritten.
    emu::MixSamples(samples, 4);
    for (u8 s : samples) EXPECT_EQ(s, 0x80);
    EXPECT_EQ(emu::SoundRate(), 0u) << "timer 0 has not run";

    // The top two bits of each value count: shape 1 (wide) from the first and size 2 from the
    // second, which is 32 by 16 pixels.
    EXPECT_EQ(emu::SpriteSizeOf(0x4000, 0x8000).width, 32u);
    EXPECT_EQ(emu::SpriteSizeOf(0x4000, 0x8000).height, 16u);
    EXPECT_EQ(emu::SpriteSizeOf(0xC000, 0x4000).width, emu::SpriteSizeOf(0xC000, 0x4000).height)
        << "the prohibited shape counts as square";
}

TEST_F(EmulatorTest, StatesAndBiosFilesSayWhyTheyWereRefused) {
    Start();
    ASSERT_EQ(emu::RunFrameFn(), emu::FrameResult::Finished);
    std::string why;
    ASSERT_TRUE(emu::SaveState(dir_.Path("a.sta"), &why)) << why;
    EXPECT_FALSE(emu::SaveState(dir_.Path("no/such/folder/a.sta"), &why));
    EXPECT_FALSE(why.empty());

    WriteBytes(dir_.Path("text.sta"), {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'});
    const struct {
        std::string path;
        emu::StateLoad result;
        std::string why;
    } states[] = {
        {dir_.Path("a.sta"), emu::StateLoad::Loaded, ""},
        {dir_.Path("missing.sta"), emu::StateLoad::CannotOpen, "cannot open the file (No such file or directory)"},
        {dir_.Path("text.sta"), emu::StateLoad::BadHeader,
         "the file is not a machine state: header: no \"MRLS\" at the start"},
    };
    for (const auto& s : states) {
        // A mark that no case expects: a load that succeeds has to clear it, and one that is
        // refused has to replace it with the whole message.
        why = "?";
        EXPECT_EQ(emu::LoadState(s.path, &why), s.result) << s.path;
        EXPECT_EQ(why, s.why) << s.path;
    }

    // One byte over the limit. The limit is an upper one: the 100-byte file below is accepted.
    WriteBytes(dir_.Path("big.bin"), std::vector<u8>(emu::kBiosSize + 1));
    WriteBytes(dir_.Path("small.bin"), std::vector<u8>(100));
    std::filesystem::create_directory(dir_.Path("folder.bin"));
    const struct {
        std::string path;
        const char* reason;
    } bios[] = {
        {dir_.Path("missing.bin"), "No such file or directory"},
        {dir_.Path("folder.bin"), "folder"},
        {dir_.Path("big.bin"), "larger than 16384"},
    };
    for (const auto& b : bios) {
        why.clear();
        EXPECT_FALSE(emu::CheckBiosFile(b.path, &why)) << b.path;
        EXPECT_NE(why.find(b.reason), std::string::npos) << b.path << ": " << why;
        EXPECT_FALSE(emu::LoadBiosFile(b.path, &why)) << b.path;
        EXPECT_TRUE(emu::BiosIsBuiltin()) << "a refused file leaves the BIOS as it was";
    }
    EXPECT_TRUE(emu::CheckBiosFile(dir_.Path("small.bin"), &why)) << why;
    EXPECT_TRUE(emu::LoadBiosFile(dir_.Path("small.bin"), &why)) << why;
    EXPECT_FALSE(emu::BiosIsBuiltin());
    emu::InstallBuiltinBios();
}

TEST(EmulationLockTest, IsTheOneLockOfTheMachine) {
    {
        const emu::EmulationLock lock;
        // The attempt has to come from a second thread, since a thread trying a mutex it already
        // holds would prove nothing about keeping others out.
        std::thread other([] { EXPECT_FALSE(emu::EmulationMutex().try_lock()); });
        other.join();
    }
    // The scope above has ended, so the mutex must be free again. Taken by hand here, it has to be
    // given back by hand.
    ASSERT_TRUE(emu::EmulationMutex().try_lock());
    emu::EmulationMutex().unlock();
}

}  // namespace
