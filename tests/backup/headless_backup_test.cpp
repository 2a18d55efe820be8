// The headless runner deletes the cartridge at the end like the program
// does, so backup memory reaches the .sav file, and a failed save is
// reported with exit code 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/backup/backup_support.h"
#include "tests/support/child_process.h"

namespace {

using testing_support::ReadBytes;

using testing_support::RunHeadless;
using testing_support::RunResult;

TEST(HeadlessBackup, BackupMemoryIsSavedAtTheEnd) {
    testing_support::TempDir temp;
    const std::string cart = temp.Path("game.gba");
    std::filesystem::copy_file(testing_support::CartPath("eeprom_64k.gba"), cart);
    RunResult r = RunHeadless(cart + " --frames 3 --peek 0x02000000");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("02000000=00000000\n"), std::string::npos) << r.out;
    ASSERT_EQ(ReadBytes(temp.Path("game.sav")).size(), 8192u);

    r = RunHeadless(cart + " --frames 3 --peek 0x02000000");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("02000000=01234567\n"), std::string::npos) << "the second run reads the first one's write\n"
                                                                      << r.out;
}

// A game that stores a byte in SRAM to probe its save type and keeps its
// save in the EEPROM: every run ends well and the .sav holds the EEPROM.
TEST(HeadlessBackup, AnSramProbeLeavesTheEepromSave) {
    testing_support::TempDir temp;
    const std::string cart = temp.Path("game.gba");
    std::filesystem::copy_file(testing_support::CartPath("eeprom_4k_sram_probe.gba"), cart);
    const std::vector<u8> value = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    for (const char* before : {"00000000", "01234567"}) {
        SCOPED_TRACE(before);
        const RunResult r = RunHeadless(cart + " --frames 3 --peek 0x02000000");
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_NE(r.out.find(std::string("02000000=") + before + "\n"), std::string::npos)
            << "what the run found at EEPROM address 5\n"
            << r.out;
        EXPECT_EQ(r.out.find("not saved"), std::string::npos) << r.out;
        const std::vector<u8> file = ReadBytes(temp.Path("game.sav"));
        ASSERT_EQ(file.size(), 512u);
        EXPECT_EQ(std::vector<u8>(file.begin() + 40, file.begin() + 48), value);
    }
}

TEST(HeadlessBackup, FailedSaveEndsWithAnError) {
    testing_support::TempDir temp;
    const std::string cart = temp.Path("game.gba");
    std::filesystem::copy_file(testing_support::CartPath("sram_counter.gba"), cart);
    testing_support::WriteBytes(temp.Path("game.sav"), testing_support::Pattern(1000, 1));
    const RunResult r = RunHeadless(cart + " --frames 3");
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.out.find("mirelo-headless: SRAM not saved to " + temp.Path("game.sav") +
                         ": the file holds 1000 bytes that this cartridge did not load\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(ReadBytes(temp.Path("game.sav")), testing_support::Pattern(1000, 1));
}

}  // namespace
