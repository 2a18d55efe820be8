// The .sav file: which object loads it, one owner per file, and saves that
// either replace the old file whole or leave it as it was and say why.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/machine/backup.h"
#include "core/machine/log.h"
#include "core/machine/machine.h"
#include "core/machine/memory.h"
#include "tests/backup/backup_support.h"

namespace {

using testing_support::CanCreateIn;
using testing_support::Pattern;
using testing_support::ReadBytes;
using testing_support::WithoutPermissionOverride;
using testing_support::WriteBytes;
namespace fs = std::filesystem;

class BackupFileTest : public BackupTest {
protected:
    bool LogHas(const std::string& text) const {
        for (const std::string& line : testing_support::RecordedLog())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

// The file's size decides which memory takes it; any other size is left
// alone by both.
TEST_F(BackupFileTest, TheFileSizeChoosesTheMemory) {
    const struct {
        u32 size;
        bool eeprom, sram, wide;
    } rows[] = {
        {512, true, false, false},   {8192, true, false, true},    {32768, false, true, false},
        {65536, false, true, true},  {1000, false, false, false},  {0, false, false, false},
        {32769, false, false, false},
    };
    const std::string sav = temp_.Path("game.sav");
    SelectDebugMode();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.size);
        WriteBytes(sav, Pattern(row.size, 1));
        testing_support::RecordedLog().clear();
        Eeprom e(sav);
        Sram s(sav);
        std::vector<std::string> lines;
        if (row.eeprom) lines.push_back("EEPROM loaded from " + sav);
        if (row.sram) lines.push_back("SRAM loaded from " + sav);
        EXPECT_EQ(testing_support::RecordedLog(), lines);
        EXPECT_EQ(e.OwnsFile, row.eeprom ? 1 : 0);
        EXPECT_EQ(s.OwnsFile, row.sram ? 1 : 0);
        EXPECT_EQ(e.Data[5], row.eeprom ? Pattern(8, 1)[5] : 0);
        EXPECT_EQ(s.Data[5], row.sram ? Pattern(8, 1)[5] : 0);
        EXPECT_EQ(e.Is64k, row.eeprom && row.wide ? 1 : 0);
        EXPECT_EQ(s.Is64k, row.sram && row.wide ? 1 : 0);
        EXPECT_EQ(e.Dirty | s.Dirty, 0);
    }
}

// A game that writes one memory while its .sav holds the other one, which
// it loaded: the loaded file stays, and the lost save is reported with what
// happened to the file.
TEST_F(BackupFileTest, AFileLoadedByOneMemoryIsNotReplacedByTheOther) {
    const struct {
        const char* cart;
        u32 fileSize;
        const char* why;
    } rows[] = {
        {"sram_counter.gba", 512, "SRAM not saved to %s: the file was loaded as EEPROM (512 bytes) and is kept"},
        {"eeprom_4k.gba", 32768, "EEPROM not saved to %s: the file was loaded as SRAM (32768 bytes) and is kept"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cart);
        const std::string sav = temp_.Path("game.sav");
        const std::vector<u8> loaded = Pattern(row.fileSize, 9);
        WriteBytes(sav, loaded);
        RomImage* rom = LoadCart(CopyCart(row.cart, "game.gba"));
        ASSERT_NE(rom, nullptr);
        ASSERT_TRUE(RunUntilDone());
        EXPECT_EQ(rom->sram->Dirty | rom->eeprom->Dirty, 1);
        DeleteCart();
        EXPECT_EQ(ReadBytes(sav), loaded);
        char why[256];
        std::snprintf(why, sizeof why, row.why, sav.c_str());
        EXPECT_EQ(TakeBackupSaveErrors(), std::vector<std::string>{why});
        EXPECT_TRUE(LogHas(why)) << "logged in fast mode too";
    }
}

// A .sav whose size fits neither memory, or that is no file, is reported
// as soon as the cartridge loads, and no save replaces it.
TEST_F(BackupFileTest, AFileNeitherMemoryTakesIsReportedAtLoad) {
    const std::string sav = temp_.Path("game.sav");
    const std::string cart = CopyCart("sram_counter.gba", "game.gba");
    WriteBytes(sav, Pattern(1000, 3));
    RomImage* rom = LoadCart(cart);
    ASSERT_NE(rom, nullptr);
    const std::string note =
        sav + " holds 1000 bytes, the size of no backup memory (512, 8192, 32768 or 65536): left untouched";
    EXPECT_EQ(rom->notes, std::vector<std::string>{note});
    EXPECT_TRUE(LogHas(note));
    DeleteCart();
    EXPECT_EQ(ReadBytes(sav), Pattern(1000, 3));
    TakeBackupSaveErrors();

    fs::remove(sav);
    fs::create_directory(sav);
    rom = LoadCart(cart);
    ASSERT_NE(rom, nullptr);
    EXPECT_EQ(rom->notes, std::vector<std::string>{sav + " is not a regular file: left untouched"});
    DeleteCart();
    TakeBackupSaveErrors();
    fs::remove(sav);

    for (u32 size : {512u, 32768u}) {
        WriteBytes(sav, Pattern(size, 3));
        rom = LoadCart(cart);
        ASSERT_NE(rom, nullptr);
        EXPECT_TRUE(rom->notes.empty()) << size;
        DeleteCart();
        TakeBackupSaveErrors();
    }
}

// Many programs that keep their save in the EEPROM store a byte in SRAM
// first, to see whether it is there. When both memories were written the
// file gets the EEPROM's data, whatever it held before unless neither memory
// loaded it; the SRAM's unsaved probe is a log line, not a failed save. A
// program that used its EEPROM without writing it keeps the EEPROM's file;
// with no file, nothing says where its save belongs and the SRAM is saved.
TEST_F(BackupFileTest, AnSramProbeNeverCostsTheEepromItsSave) {
    const std::vector<u8> kValue = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    const std::string sav = temp_.Path("game.sav");
    const std::string wroteBoth = "SRAM not saved to " + sav + ": the program wrote its EEPROM too, and the file is "
                                  "the EEPROM's";
    const std::string readEeprom = "SRAM not saved to " + sav + ": the file holds the EEPROM the program uses, "
                                   "and is kept";
    enum class After { EepromValue, Unchanged, SramProbe };
    const struct {
        const char* what;
        const char* cart;
        u32 before;  // the file's size before the run (0: no file)
        After after;
        const std::string* line;  // the SRAM's log line
        const char* error;        // the one failed save, or none
    } rows[] = {
        {"no file yet", "eeprom_4k_sram_probe.gba", 0, After::EepromValue, &wroteBoth, nullptr},
        {"the EEPROM's file", "eeprom_4k_sram_probe.gba", 512, After::EepromValue, &wroteBoth, nullptr},
        {"a file an SRAM probe left", "eeprom_4k_sram_probe.gba", 32768, After::EepromValue, &wroteBoth, nullptr},
        {"a file neither memory loaded", "eeprom_4k_sram_probe.gba", 1000, After::Unchanged, &wroteBoth,
         "EEPROM not saved to %s: the file holds 1000 bytes that this cartridge did not load"},
        {"the EEPROM's file, only read", "eeprom_4k_sram_probe_reader.gba", 512, After::Unchanged, &readEeprom,
         nullptr},
        {"no file, the EEPROM only read", "eeprom_4k_sram_probe_reader.gba", 0, After::SramProbe, nullptr, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove(sav);
        const std::vector<u8> old = Pattern(row.before, 7);
        if (row.before != 0) WriteBytes(sav, old);
        RomImage* rom = LoadCart(CopyCart(row.cart, "game.gba"));
        ASSERT_NE(rom, nullptr);
        ASSERT_TRUE(RunUntilDone());
        EXPECT_EQ(rom->sram->Dirty, 1);
        testing_support::RecordedLog().clear();
        DeleteCart();

        const std::vector<u8> file = ReadBytes(sav);
        if (row.after == After::EepromValue) {
            std::vector<u8> expected = row.before == 512 ? old : std::vector<u8>(512, 0);
            std::copy(kValue.begin(), kValue.end(), expected.begin() + 40);
            EXPECT_EQ(file, expected);
        } else if (row.after == After::Unchanged) {
            EXPECT_EQ(file, old);
        } else {
            ASSERT_EQ(file.size(), 32768u);
            EXPECT_EQ(file[0], 0x5A);
        }
        std::vector<std::string> errors;
        if (row.error) {
            char why[512];
            std::snprintf(why, sizeof why, row.error, sav.c_str());
            errors.push_back(why);
        }
        EXPECT_EQ(TakeBackupSaveErrors(), errors);
        if (row.line)
            EXPECT_TRUE(LogHas(*row.line)) << "logged, in fast mode too, after the EEPROM's save emptied the log";
        else
            EXPECT_FALSE(LogHas("SRAM not saved"));
    }
}

// Files that no memory loaded, and things that are not files, are never
// replaced.
TEST_F(BackupFileTest, ForeignFilesAreKept) {
    const std::string sav = temp_.Path("game.sav");
    const std::vector<u8> foreign = Pattern(1000, 4);
    WriteBytes(sav, foreign);
    {
        Sram s(sav);
        s.Data[0] = 1;
        s.Dirty = 1;
        EXPECT_EQ(s.Save(), -1);
        EXPECT_EQ(s.Dirty, 1) << "still unsaved";
        s.Dirty = 0;
    }
    EXPECT_EQ(ReadBytes(sav), foreign);
    EXPECT_EQ(TakeBackupSaveErrors(),
              std::vector<std::string>{"SRAM not saved to " + sav + ": the file holds 1000 bytes that this cartridge "
                                       "did not load"});

    const std::string folder = temp_.Path("folder.sav");
    fs::create_directory(folder);
    {
        Eeprom e(folder);
        e.Dirty = 1;
        EXPECT_EQ(e.SaveIfDirty(), -1);
        e.Dirty = 0;
    }
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(TakeBackupSaveErrors(),
              std::vector<std::string>{"EEPROM not saved to " + folder + ": it is not a regular file"});
}

// A save replaces the file whole: the old file's permissions stay, no
// temporary file is left, and a linked save stays linked.
TEST_F(BackupFileTest, SavesReplaceTheFileWhole) {
    const std::string sav = temp_.Path("game.sav");
    WriteBytes(sav, Pattern(32768, 2));
    ASSERT_EQ(::chmod(sav.c_str(), 0600), 0);
    {
        Sram s(sav);
        ASSERT_EQ(s.OwnsFile, 1);
        s.Data[10] = 0xEE;
        EXPECT_EQ(s.Save(), 0);
        EXPECT_EQ(s.Dirty, 0);
    }
    std::vector<u8> expected = Pattern(32768, 2);
    expected[10] = 0xEE;
    EXPECT_EQ(ReadBytes(sav), expected);
    EXPECT_EQ(fs::status(sav).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(temp_.List(), std::vector<std::string>{"game.sav"});

    fs::create_directory(temp_.Path("slots"));
    const std::string slot = temp_.Path("slots/one.sav");
    WriteBytes(slot, Pattern(512, 6));
    const std::string link = temp_.Path("linked.sav");
    fs::create_symlink(slot, link);
    {
        Eeprom e(link);
        ASSERT_EQ(e.OwnsFile, 1);
        e.Data[0] = 0xAA;
        EXPECT_EQ(e.Save(), 0);
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(slot)[0], 0xAA);
    EXPECT_TRUE(TakeBackupSaveErrors().empty());
}

// A link to a file that does not exist is kept: the save fails and says
// where the link leads, instead of putting a file in the link's place.
TEST_F(BackupFileTest, ALinkThatLeadsNowhereIsKept) {
    const std::string link = temp_.Path("game.sav");
    const std::string target = temp_.Path("gone/slot.sav");
    fs::create_symlink(target, link);
    {
        Sram s(link);
        s.Data[0] = 1;
        s.Dirty = 1;
        EXPECT_EQ(s.Save(), -1);
        s.Dirty = 0;
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), target);
    EXPECT_EQ(TakeBackupSaveErrors(), std::vector<std::string>{"SRAM not saved to " + link + ": it is a link to " +
                                                                target + ", which does not exist"});
}

// A save into a folder that cannot take a new file fails: the old file
// stays, the save returns -1, and the failure is logged and recorded.
TEST_F(BackupFileTest, FailedSaveInAReadOnlyFolderKeepsTheOldFile) {
    const std::string folder = temp_.Path("readonly");
    fs::create_directory(folder);
    const std::string sav = folder + "/game.sav";
    const std::vector<u8> old = Pattern(32768, 5);
    WriteBytes(sav, old);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    {
        WithoutPermissionOverride guard;
        if (CanCreateIn(folder)) {
            ::chmod(folder.c_str(), 0755);
            GTEST_SKIP() << "this process can write into a read-only folder; the failing save is covered by the "
                            "other failure tests";
        }
        Sram s(sav);
        ASSERT_EQ(s.OwnsFile, 1);
        s.Data[0] = ~old[0];
        s.Dirty = 1;
        EXPECT_EQ(s.Save(), -1);
        s.Dirty = 0;
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(ReadBytes(sav), old);
    EXPECT_EQ(fs::directory_iterator(folder)->path().filename(), "game.sav");
    const std::vector<std::string> errors = TakeBackupSaveErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "SRAM not saved to " + sav + ": cannot create a file in its folder (Permission denied)");
    EXPECT_TRUE(LogHas(errors[0]));
}

// Other ways a save fails: a folder that is a file, and a write that stops
// part way (the file size limit stands in for a full disk). The old file is
// never touched and nothing is left behind.
TEST_F(BackupFileTest, FailedSavesLeaveNothingBehind) {
    const std::string notAFolder = temp_.Path("file.txt");
    WriteBytes(notAFolder, {1, 2, 3});
    {
        Sram s(notAFolder + "/game.sav");
        s.Dirty = 1;
        EXPECT_EQ(s.Save(), -1);
        s.Dirty = 0;
    }
    EXPECT_EQ(ReadBytes(notAFolder), (std::vector<u8>{1, 2, 3}));
    EXPECT_EQ(TakeBackupSaveErrors(),
              std::vector<std::string>{"SRAM not saved to " + notAFolder +
                                       "/game.sav: cannot examine the file (Not a directory)"});

    const std::string sav = temp_.Path("game.sav");
    const std::vector<u8> old = Pattern(32768, 8);
    WriteBytes(sav, old);
    {
        Sram s(sav);
        ASSERT_EQ(s.OwnsFile, 1);
        s.Data[0] = ~old[0];
        s.Is64k = 1;
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 4096;
        auto* previous = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const int result = s.Save();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_EQ(result, -1);
    }
    EXPECT_EQ(ReadBytes(sav), old);
    EXPECT_EQ(temp_.List(), (std::vector<std::string>{"file.txt", "game.sav"}));
    EXPECT_EQ(TakeBackupSaveErrors(),
              std::vector<std::string>{"SRAM not saved to " + sav + ": cannot write the file (File too large)"});
}

// A cartridge whose name is too short for a backup name has none: nothing
// loads, and a save is refused with a reason.
TEST_F(BackupFileTest, NoBackupNameNoSave) {
    Sram s("");
    s.Dirty = 1;
    EXPECT_EQ(s.Save(), -1);
    s.Dirty = 0;
    EXPECT_EQ(TakeBackupSaveErrors(),
              std::vector<std::string>{"SRAM not saved: the cartridge has no backup file name"});
}

}  // namespace
