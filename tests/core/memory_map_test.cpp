// The region tables: widths and alignment, the special regions, the memory
// block of the savestate, dumps and imports.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cpu/cpu_state.h"
#include "core/machine/backup.h"
#include "core/machine/bios.h"
#include "core/machine/callbacks.h"
#include "core/machine/emulator.h"
#include "core/machine/io.h"
#include "core/machine/memory.h"
#include "core/machine/renderer.h"
#include "core/machine/scheduler.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"

using testing_support::ReadBytes;
using testing_support::Words;
using testing_support::WriteBytes;

namespace {

// Checks how guest addresses map to the emulator's storage. Tests write through the guest
// accessors and read back through them, or through the backing arrays and HostPtr, so a wrong
// mask, alignment or copy shows as a mismatch between the two views. The backing arrays are
// globals, and a test that adds backup memory to rom_ must call AttachCartridge again before using
// it. Later tests cover the savestate block and the reset values. The file tests at the end derive
// from this fixture and add a temporary working folder for dumps and imports.
class MemoryMapTest : public MachineTest {};

// Plain RAM regions: every width, aligned down, little-endian, and masked to
// the region's size.
TEST_F(MemoryMapTest, RamWidthsAndAlignment) {
    struct Region {
        u32 base;
        u32 size;
    };
    // All four regions have to pass the same checks, so a region with its own access rules, such
    // as palette or SRAM, doesn't belong in this list.
    for (const Region r : {Region{0x02000000, kEwramSize}, Region{0x03000000, kIwramSize},
                           Region{0x06000000, kVramSize}, Region{0x07000000, kOamSize}}) {
        SCOPED_TRACE(testing::Message() << std::hex << r.base);
        Write32(r.base + 0x13, 0x44332211);  // aligned down to +0x10
        EXPECT_EQ(Read32(r.base + 0x10), 0x44332211u);
        // Halfword reads drop address bit 0, so +0x11 reads the low half at +0x10. The byte read
        // at +0x13 below isn't aligned and gets the top byte, 0x44.
        EXPECT_EQ(Read16(r.base + 0x11), 0x2211);
        EXPECT_EQ(Read16(r.base + 0x12), 0x4433);
        EXPECT_EQ(Read8(r.base + 0x13), 0x44);
        Write16(r.base + 0x21, 0xBEEF);  // aligned down to +0x20
        EXPECT_EQ(Read16(r.base + 0x20), 0xBEEF);
        // The mask repeats the region (VRAM is not mirrored, so use its size).
        EXPECT_EQ(Read32(r.base + r.size + 0x10), 0x44332211u);
    }
}

TEST_F(MemoryMapTest, ByteWritesPerRegion) {
    // Work RAM stores just the addressed byte: offset 1 is the high half of the halfword at 0,
    // which gives 0x5A00 with the low byte still 0.
    Write8(0x02000001, 0x5A);
    EXPECT_EQ(Read16(0x02000000), 0x5A00);
    Write8(0x06010001, 0xAB);
    EXPECT_EQ(Read16(0x06010000), 0xABAB) << "VRAM byte goes into both halves";
    // The halfword is stored first so that the ignored byte write has a known value to leave
    // intact.
    Write16(0x07000000, 0x1234);
    Write8(0x07000000, 0xFF);
    EXPECT_EQ(Read16(0x07000000), 0x1234) << "OAM ignores byte writes";
}

TEST_F(MemoryMapTest, PaletteKeepsTheRenderersCopy) {
    // A byte write fills both halves of its halfword, as in VRAM: offset 3 changes the halfword at
    // offset 2, which is entry 1 of the copy.
    Write8(0x05000003, 0x12);
    EXPECT_EQ(Read16(0x05000002), 0x1212);
    EXPECT_EQ(PaletteCopy[1], 0x1212);
    // Guest memory keeps all 16 bits, while the renderer's copy drops bit 15, so 0xFFFF is copied
    // as 0x7FFF.
    Write16(0x05000004, 0xFFFF);
    EXPECT_EQ(Read16(0x05000004), 0xFFFF);
    EXPECT_EQ(PaletteCopy[2], 0x7FFF);
    // The address is aligned down to 0x200, entry 256. The low half 0x7C00 goes there, and the
    // high half 0x8001 goes to entry 257 as 0x0001 once bit 15 is dropped.
    Write32(0x05000202, 0x80017C00);
    EXPECT_EQ(PaletteCopy[256], 0x7C00);
    EXPECT_EQ(PaletteCopy[257], 0x0001);
}

TEST_F(MemoryMapTest, VramUpperAreaIsTheLastThirtyTwoKilobytes) {
    // The order matters: if 0x06018000 were folded onto 0x06010000, the second write would replace
    // 0x1111 and the first read would show it.
    Write16(0x06018000, 0x1111);
    Write16(0x06010000, 0x2222);
    EXPECT_EQ(Read16(0x06018000), 0x1111);
    EXPECT_EQ(LoadLe16(Vram + 0x18000), 0x1111);
    EXPECT_EQ(Read16(0x06010000), 0x2222);
}

TEST_F(MemoryMapTest, BiosReadProtection) {
    // The image gets a value unlike the bus word, so each read below tells which of the two it
    // came from.
    StoreLe32(BiosImage.Image, 0x11223344);
    // Program counter in ROM: the BIOS bus word.
    EXPECT_EQ(Read32(0x00000000), 0xE129F000u);
    // A word read at address 3 takes the aligned word 0xE129F000 with its halves swapped, a
    // rotation by 16 bits and not by 24. The narrower reads pick their bytes from the unrotated
    // word.
    EXPECT_EQ(Read32(0x00000003), 0xF000E129u);
    EXPECT_EQ(Read8(0x00000003), 0xE1);
    EXPECT_EQ(Read8(0x00000001), 0xF0);
    EXPECT_EQ(Read16(0x00000001), 0xF000);
    EXPECT_EQ(Read16(0x00000002), 0xE129);
    // Code in the BIOS, privileged mode: the image.
    SetCpuMode(ModeSupervisor);
    // The program counter has to lie in the BIOS as well as the mode being privileged; the same
    // counter in user mode reads 0 below.
    CurBank[15] = 0x100;
    EXPECT_EQ(Read32(0x00000000), 0x11223344u);
    EXPECT_EQ(Read8(0x00000003), 0x11);
    // Code in the BIOS, user mode: zero.
    SetCpuMode(ModeUser);
    CurBank[15] = 0x100;
    EXPECT_EQ(Read32(0x00000000), 0u);
    // The host pointer always shows the image.
    EXPECT_EQ(LoadLe32(HostPtr(0)), 0x11223344u);
}

TEST_F(MemoryMapTest, OpenBusReadsTheFetchedInstruction) {
    // Four different words make an error in the prefetch distance visible: one word too few would
    // read 0xE1A01001, one too many 0x12345678.
    Insert(Words({0xE1A00000, 0xE1A01001, 0xE1A02002, 0x12345678}));
    // Executing 0x08000000: r15 = +8, the word two instructions ahead.
    EXPECT_EQ(Read32(0x01000000), 0xE1A02002u);
    // Open bus words have their halves swapped here too, so 0xE1A02002 becomes 0x2002E1A0.
    EXPECT_EQ(Read32(0x01000003), 0x2002E1A0u);
    EXPECT_EQ(Read16(0x01000002), 0xE1A0);
    EXPECT_EQ(Read8(0x01000001), 0x20);
    EXPECT_EQ(Read32(0x10000000), 0xE1A02002u) << "print buffer reads are open bus";
    EXPECT_EQ(Read32(0x00004000), 0xE1A02002u) << "BIOS region beyond the image";
    // While a DMA transfer holds the machine there is no fetched instruction to show, and open bus
    // reads give all ones.
    Scheduler.PowerState = PowerDma;
    EXPECT_EQ(Read32(0x01000000), 0xFFFFFFFFu);
    EXPECT_EQ(Read16(0x01000000), 0xFFFF);
    Scheduler.PowerState = PowerNormal;
}

TEST_F(MemoryMapTest, RomReadsBeyondTheImageAreZero) {
    // Six bytes end the image in the middle of a word: the word at offset 4 has 0x55 and 0x66 from
    // the image and two zero bytes above them.
    Insert({0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    EXPECT_EQ(Read32(0x08000004), 0x00006655u) << "bytes past the end read as 0";
    EXPECT_EQ(Read32(0x08000008), 0u);
    EXPECT_EQ(Read8(0x08000006), 0);
    // Host pointers stop at the exact byte: offset 5 is the last with one, although a guest read
    // at offset 6 still works and gives 0.
    EXPECT_EQ(HostPtr(0x08000006), nullptr);
    EXPECT_NE(HostPtr(0x08000005), nullptr);
    EXPECT_EQ(Read32(0x0A000000), 0x44332211u) << "mirrors 0x0A and 0x0C";
    EXPECT_EQ(Read32(0x0C000000), 0x44332211u);
    Write32(0x08000000, 0);
    EXPECT_EQ(Read32(0x08000000), 0x44332211u) << "ROM ignores writes";
}

TEST_F(MemoryMapTest, SramIsByteWide) {
    rom_->sram = new Sram("unused.sav");
    Sram& sram = *rom_->sram;
    AttachCartridge(rom_.get());  // the memory map takes up the cartridge's SRAM
    Write8(0x0E000010, 0x42);
    EXPECT_EQ(sram.Data[0x10], 0x42);
    EXPECT_EQ(sram.Dirty, 1);
    EXPECT_EQ(sram.Is64k, 0);
    EXPECT_EQ(Read8(0x0E000010), 0x42);
    // Offsets wrap at 64 KB, so 0x0F010010 comes down to 0x10.
    EXPECT_EQ(Read8(0x0F010010), 0x42) << "64 KB mirror";
    // Wider reads give 0 even though the byte there is 0x42, and the halfword write below is
    // dropped whole instead of storing its low byte.
    EXPECT_EQ(Read16(0x0E000010), 0);
    EXPECT_EQ(Read32(0x0E000010), 0u);
    Write16(0x0E000020, 0x1234);
    EXPECT_EQ(sram.Data[0x20], 0);
    // Offset 0x8000 is the first beyond 32 KB. A write there marks the chip as 64 KB, which the
    // earlier write at 0x10 did not.
    Write8(0x0E008000, 1);
    EXPECT_EQ(sram.Is64k, 1);
    EXPECT_EQ(HostPtr(0x0E000000), nullptr);
    sram.Dirty = 0;  // nothing to keep in a file
}

TEST_F(MemoryMapTest, PrintBufferStoresButReadsOpenBus) {
    Write32(0x10000400, 0x64636261);  // masked to offset 0
    // The word is checked in the array because a guest read at this address would return the open
    // bus.
    EXPECT_EQ(LoadLe32(DebugPrintBuffer), 0x64636261u);
    EXPECT_EQ(HostPtr(0x10000001), DebugPrintBuffer + 1);
}

TEST_F(MemoryMapTest, UnmappedRegionsIgnoreWrites) {
    for (u32 a : {0x01000000u, 0x11000000u, 0xFF000000u}) {
        Write32(a, 1);
        EXPECT_EQ(HostPtr(a), nullptr);
    }
}

// Peeks read what is stored: the BIOS image whoever runs, the I/O array
// without its read hooks, the ROM without the EEPROM line; 0 where there is
// no memory.
TEST_F(MemoryMapTest, PeeksReadStorageWithoutSideEffects) {
    Insert(Words({0x44332211, 0x88776655}));
    StoreLe32(BiosImage.Image + 0x10, 0xA1B2C3D4);
    Write32(0x03000100, 0xCAFEF00D);
    IoSet16(kRegKeyInput, 0x0123);
    int keyReads = 0;
    // A lambda without captures can't reach the local keyReads, so it counts through this static
    // pointer, which is set afresh on each run.
    static int* counter;
    counter = &keyReads;
    EmuCallbacks.ReadKeys = [] { ++*counter; };
    rom_->sram = new Sram("unused.sav");
    rom_->eeprom = new Eeprom("unused.sav");
    AttachCartridge(rom_.get());  // the memory map takes up the cartridge's backup memory
    Sram& sram = *rom_->sram;
    sram.Data[0x10] = 0x5A;
    sram.Data[0x11] = 0xA5;
    Eeprom& eeprom = *rom_->eeprom;
    // The EEPROM is put in the middle of a transfer, where a read that clocked its line would move
    // the state or the counter checked at the end.
    eeprom.State = Eeprom::kDataBits;
    eeprom.BitCounter = 5;
    SetCpuMode(ModeUser);  // BIOS reads from here would be protected

    // A peek aligns its address down to its own width and does not rotate: 0x00000013 gives the
    // whole word at 0x10 but the halfword at 0x12, 0xA1B2.
    struct Case {
        u32 address;
        u32 word;  // PeekMemory32
        u16 half;  // PeekMemory16
    };
    // SRAM peeks join neighbouring bytes, so 0x5A and 0xA5 read as 0xA55A where a guest halfword
    // read gives 0. The EEPROM address 0x0D000000 peeks as 0.
    const Case cases[] = {
        {0x00000010, 0xA1B2C3D4, 0xC3D4}, {0x00000013, 0xA1B2C3D4, 0xA1B2},
        {0x03000102, 0xCAFEF00D, 0xCAFE}, {0x03000101, 0xCAFEF00D, 0xF00D},
        {0x04000130, 0x00000123, 0x0123}, {0x08000006, 0x88776655, 0x8877},
        {0x0A000004, 0x88776655, 0x6655}, {0x0D000000, 0, 0},
        {0x0E000010, 0x0000A55A, 0xA55A}, {0x08000008, 0, 0},
        {0x01000000, 0, 0},               {0x11000000, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PeekMemory32(c.address), c.word) << std::hex << c.address;
        EXPECT_EQ(PeekMemory16(c.address), c.half) << std::hex << c.address;
    }
    EXPECT_EQ(keyReads, 0);
    EXPECT_EQ(eeprom.State, Eeprom::kDataBits);
    EXPECT_EQ(eeprom.BitCounter, 5u);
}

TEST_F(MemoryMapTest, RegionNamesAndIndexes) {
    struct Row {
        u32 address;
        const char* name;
        u32 index;
    };
    // An address past the end of a region mostly keeps the region's index and gets an "i" before
    // its name. The exceptions are the areas after the BIOS and after the I/O registers, which
    // have index 1, as the print buffer does.
    const Row rows[] = {
        {0x00000000, "bios", 0},    {0x00004000, "unused", 1},  {0x02000000, "extram", 2},
        {0x02040000, "iextram", 2}, {0x03000000, "intram", 3},  {0x03008000, "iintram", 3},
        {0x04000000, "ioram", 4},   {0x04000400, "iioram", 1},  {0x05000000, "pal", 5},
        {0x06017FFE, "vram", 6},    {0x06018000, "ivram", 6},   {0x07000000, "oam", 7},
        {0x08000000, "grom0", 8},   {0x0A000000, "grom1", 9},   {0x0C000000, "grom2", 10},
        {0x0E000000, "gram", 11},   {0x0E010000, "igram", 11},  {0x10000000, "nias", 1},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(RegionName(row.address), row.name) << std::hex << row.address;
        EXPECT_EQ(RegionIndex(row.address), row.index) << std::hex << row.address;
    }
}

TEST_F(MemoryMapTest, MemoryBlockLayout) {
    // Each area gets its own marker, so two areas stored in the wrong order can't pass.
    Ewram[0] = 1;
    Iwram[0] = 2;
    IoRam[0x10] = 3;
    PaletteRam[0] = 4;
    Vram[0] = 5;
    Oam[0] = 6;
    DebugPrintBuffer[0x3FF] = 7;
    std::vector<u8> block(kMemoryStateSize);
    SaveMemoryState(block.data());
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[0x40000], 2);
    EXPECT_EQ(block[0x48010], 3);
    EXPECT_EQ(block[0x48400], 4);
    EXPECT_EQ(block[0x48800], 5);
    EXPECT_EQ(block[0x68800], 6);
    // The marker is the print buffer's last byte, so the buffer starts at 0x68C00, right after
    // 0x400 bytes of OAM.
    EXPECT_EQ(block[0x68FFF], 7);
    // Memory is cleared between saving and loading, so the VRAM marker can only come back from the
    // block.
    ClearMemory();
    LoadMemoryState(block.data());
    EXPECT_EQ(Vram[0], 5);
    EXPECT_EQ(DebugPrintBuffer[0x3FF], 7);
}

TEST_F(MemoryMapTest, ClearMemoryResetsRamAndRegisters) {
    Write32(0x02000000, 1);
    Write32(0x06000000, 1);
    Write16(0x05000000, 0x1F);
    IoSet16(kRegDispCnt, 0x1234);
    ClearMemory();
    EXPECT_EQ(Read32(0x02000000), 0u);
    EXPECT_EQ(Read32(0x06000000), 0u);
    EXPECT_EQ(PaletteCopy[0], 0);
    // The registers don't all reset to 0: the display starts in forced blank, the background scale
    // is 1.0 in 8.8 fixed point, and all ten key bits are 1, meaning released.
    EXPECT_EQ(IoGet16(kRegDispCnt), 0x0080);
    EXPECT_EQ(IoGet16(kRegBg2Pa), 0x0100);
    EXPECT_EQ(IoGet16(kRegKeyInput), 0x03FF);
}

// Dumps go to a fixed relative file name, so each test runs inside its own temporary folder.
class MemoryFileTest : public MemoryMapTest {
protected:
    void SetUp() override {
        MemoryMapTest::SetUp();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.Dir());
    }
    void TearDown() override {
        // The working directory belongs to the whole process and has to be restored while dir_
        // still exists; later tests would otherwise start in this test's folder.
        std::filesystem::current_path(old_);
        MemoryMapTest::TearDown();
    }
    testing_support::TempDir dir_;
    std::filesystem::path old_;
};

TEST_F(MemoryFileTest, DumpWritesTheRangeAndSaysWhenItWasClipped) {
    // This is the last word of the 32 KB region, so a dump of 4 bytes just fits and any longer one
    // is clipped.
    Write32(0x03007FFC, 0xDDCCBBAA);
    const emu::TransferResult whole = emu::DumpMemory(0x03007FFC, 4);
    EXPECT_EQ(whole.status, emu::TransferStatus::Complete) << whole.why;
    EXPECT_EQ(whole.bytes, 4u);
    EXPECT_EQ(ReadBytes("mirelo_dump.raw"), (std::vector<u8>{0xAA, 0xBB, 0xCC, 0xDD}));
    // Of the 4096 bytes asked for, 4 remain before the region's end. A clipped dump still counts
    // as succeeded, so callers have to look at the status to notice it.
    const emu::TransferResult clipped = emu::DumpMemory(0x03007FFC, 0x1000);
    EXPECT_EQ(clipped.status, emu::TransferStatus::Clipped);
    EXPECT_TRUE(clipped.Succeeded());
    EXPECT_EQ(clipped.bytes, 4u);
    EXPECT_NE(clipped.why.find("4 of 4096 bytes"), std::string::npos) << clipped.why;
    // The second dump replaced the file; appending would have left 8 bytes.
    EXPECT_EQ(ReadBytes("mirelo_dump.raw").size(), 4u);
    for (u32 address : {0x01000000u, 0x0E000000u}) {
        const emu::TransferResult none = emu::DumpMemory(address, 4);
        EXPECT_EQ(none.status, emu::TransferStatus::Failed) << std::hex << address;
        EXPECT_NE(none.why.find("no memory"), std::string::npos) << none.why;
    }
}

// The dump's data is buffered, so a full disk shows only when the file is
// closed; that is still a failed dump.
TEST_F(MemoryFileTest, DumpThatCannotBeWrittenFails) {
    // Opening the dump file follows the link to /dev/full, where writes fail with a disk-full
    // error.
    std::filesystem::create_symlink("/dev/full", "mirelo_dump.raw");
    // Four bytes fit in the usual stream buffer and fail at the close, while 64 KB is enough to
    // fail during the write itself.
    for (u32 count : {4u, 0x10000u}) {
        const emu::TransferResult r = emu::DumpMemory(0x02000000, count);
        EXPECT_EQ(r.status, emu::TransferStatus::Failed) << count;
        EXPECT_FALSE(r.why.empty());
    }
}

TEST_F(MemoryFileTest, ImportReadsTheWholeFileOrTheGivenSize) {
    WriteBytes("in.bin", {1, 2, 3, 4, 5});
    // A size of 0 means the whole file.
    EXPECT_EQ(emu::LoadMemoryFile("in.bin", 0x02000000, 0).status, emu::TransferStatus::Complete);
    EXPECT_EQ(Read32(0x02000000), 0x04030201u);
    EXPECT_EQ(Read8(0x02000004), 5);
    const emu::TransferResult two = emu::LoadMemoryFile("in.bin", 0x02000100, 2);
    EXPECT_EQ(two.status, emu::TransferStatus::Complete);
    EXPECT_EQ(two.bytes, 2u);
    // Only bytes 1 and 2 were copied, so the upper half of the word is still 0.
    EXPECT_EQ(Read32(0x02000100), 0x00000201u);
    const emu::TransferResult missing = emu::LoadMemoryFile("missing.bin", 0x02000000, 0);
    EXPECT_EQ(missing.status, emu::TransferStatus::Failed);
    EXPECT_NE(missing.why.find("missing.bin"), std::string::npos) << missing.why;
    EXPECT_EQ(emu::LoadMemoryFile("in.bin", 0x01000000, 0).status, emu::TransferStatus::Failed);
}

TEST_F(MemoryFileTest, ImportStopsAtTheRegionEndAndAShortFileChangesNothing) {
    WriteBytes("big.bin", std::vector<u8>(64, 0x77));
    // The import starts 8 bytes before the end of OAM, so 8 of the file's 64 bytes are stored.
    const emu::TransferResult clipped = emu::LoadMemoryFile("big.bin", 0x07000000 + kOamSize - 8, 0);
    EXPECT_EQ(clipped.status, emu::TransferStatus::Clipped);
    EXPECT_EQ(clipped.bytes, 8u);
    EXPECT_EQ(Read32(0x07000000 + kOamSize - 4), 0x77777777u);
    EXPECT_EQ(Read32(0x07000000), 0u) << "nothing wrapped to the start";
    EXPECT_EQ(LoadLe32(Oam + kOamSize), kGuardWord) << "the guard tail is untouched";
    // Asking for 100 bytes of a 64-byte file is refused before anything is stored, unlike a region
    // that is too small, which gets the part that fits.
    const emu::TransferResult shortFile = emu::LoadMemoryFile("big.bin", 0x02000000, 100);
    EXPECT_EQ(shortFile.status, emu::TransferStatus::Short) << "asked for more than the file holds";
    EXPECT_FALSE(shortFile.Succeeded());
    EXPECT_EQ(shortFile.bytes, 0u);
    EXPECT_EQ(Read32(0x02000000), 0u);
}

}  // namespace
