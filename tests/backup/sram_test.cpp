// SRAM as programs use it: a cartridge that counts its runs in SRAM keeps
// the count across runs through the .sav file, and a session that only reads
// SRAM leaves the file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/machine/backup.h"
#include "core/machine/machine.h"
#include "core/machine/memory.h"
#include "tests/backup/backup_support.h"

namespace {

using testing_support::ReadBytes;

struct FileStamp {
    ino_t inode;
    timespec modified;
    std::vector<u8> bytes;
};

FileStamp Stamp(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return {st.st_ino, st.st_mtim, ReadBytes(path)};
}

void ExpectSameFile(const FileStamp& a, const FileStamp& b) {
    EXPECT_EQ(a.inode, b.inode) << "the file was replaced";
    EXPECT_EQ(a.modified.tv_sec, b.modified.tv_sec);
    EXPECT_EQ(a.modified.tv_nsec, b.modified.tv_nsec);
    EXPECT_EQ(a.bytes, b.bytes);
}

class SramTest : public BackupTest {};

TEST_F(SramTest, CounterPersistsAcrossRunsAndAReadingSessionLeavesTheFile) {
    const std::string cart = CopyCart("sram_counter.gba", "game.gba");
    const std::string sav = temp_.Path("game.sav");
    for (u32 run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        RomImage* rom = LoadCart(cart);
        ASSERT_NE(rom, nullptr);
        EXPECT_EQ(rom->sram->OwnsFile, run > 0 ? 1 : 0);
        ASSERT_TRUE(RunUntilDone());
        EXPECT_EQ(PeekMemory32(0x02000000), run) << "the count the program found";
        EXPECT_EQ(rom->sram->Dirty, 1);
        DeleteCart();

        const std::vector<u8> file = ReadBytes(sav);
        ASSERT_EQ(file.size(), 32768u);
        EXPECT_EQ(file[0], run + 1);
        for (u32 i = 0; i < 16; ++i) EXPECT_EQ(file[0x100 + i], i + 1);
        EXPECT_EQ(file[0x7FFF], 0x5A);
    }
    EXPECT_EQ(temp_.List(), (std::vector<std::string>{"game.gba", "game.sav"})) << "no temporary file is left";

    // The same cartridge name, now a program that only reads SRAM.
    const FileStamp before = Stamp(sav);
    CopyCart("sram_reader.gba", "game.gba");
    RomImage* rom = LoadCart(cart);
    ASSERT_NE(rom, nullptr);
    ASSERT_TRUE(RunUntilDone());
    EXPECT_EQ(PeekMemory32(0x02000000), 3u);
    EXPECT_EQ(PeekMemory32(0x02000004), 3u + (16 * 17 / 2) + 0x5A) << "the sum of every SRAM byte";
    EXPECT_EQ(rom->sram->Dirty, 0);
    const int clears = testing_support::ClearLogCalls();
    DeleteCart();
    ExpectSameFile(before, Stamp(sav));
    EXPECT_EQ(testing_support::ClearLogCalls(), clears) << "nothing was saved, so the log stays";
}

TEST_F(SramTest, ReadingWithoutAFileCreatesNone) {
    const std::string cart = CopyCart("sram_reader.gba", "game.gba");
    ASSERT_NE(LoadCart(cart), nullptr);
    ASSERT_TRUE(RunUntilDone());
    EXPECT_EQ(PeekMemory32(0x02000004), 0u);
    DeleteCart();
    EXPECT_EQ(temp_.List(), std::vector<std::string>{"game.gba"});
}

// A write at 0x8000 or above makes the SRAM a 64 KB one; both halves come
// back on the next load.
TEST_F(SramTest, HighWriteSavesSixtyFourKilobytes) {
    const std::string cart = CopyCart("sram_counter.gba", "game.gba");
    ASSERT_NE(LoadCart(cart), nullptr);
    Write8(0x0E000001, 0x11);
    Write8(0x0E008000, 0x22);
    Write8(0x0F00FFFF, 0x33);  // the region repeats every 64 KB
    DeleteCart();
    const std::vector<u8> file = ReadBytes(temp_.Path("game.sav"));
    ASSERT_EQ(file.size(), 65536u);
    EXPECT_EQ(file[1], 0x11);
    EXPECT_EQ(file[0x8000], 0x22);
    EXPECT_EQ(file[0xFFFF], 0x33);

    RomImage* rom = LoadCart(cart);
    ASSERT_NE(rom, nullptr);
    EXPECT_EQ(rom->sram->Is64k, 1);
    EXPECT_EQ(Read8(0x0E000001), 0x11);
    EXPECT_EQ(Read8(0x0E008000), 0x22);
    EXPECT_EQ(Read8(0x0E00FFFF), 0x33);
    EXPECT_EQ(rom->eeprom->OwnsFile, 0);
}

// Saving empties the log first, then says where the memory went; the next
// cartridge load does not empty the log again.
TEST_F(SramTest, SaveEmptiesTheLogThenReports) {
    const std::string cart = CopyCart("sram_counter.gba", "game.gba");
    ASSERT_NE(LoadCart(cart), nullptr);
    Write8(0x0E000000, 1);
    SelectDebugMode();
    SetClearLogOnLoad(1);
    testing_support::RecordedLog().push_back("older line");
    const int clears = testing_support::ClearLogCalls();
    DeleteCart();
    EXPECT_EQ(testing_support::ClearLogCalls(), clears + 1);
    EXPECT_EQ(testing_support::RecordedLog(), std::vector<std::string>{"SRAM saved to " + temp_.Path("game.sav")});
    EXPECT_EQ(ClearLogOnLoad, 0);
}

}  // namespace
