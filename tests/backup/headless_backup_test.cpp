// The headless runner deletes the cartridge at the end like the program
// does, so backup memory reaches the .sav file, and a failed save is
// reported with exit code 2.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/backup/backup_support.h"

namespace {

using backup_test::ReadBytes;

struct Result {
    int status;
    std::string out;
};

Result RunHeadless(const std::string& args) {
    const std::string command = std::string(MIRELO_BIN_DIR) + "/mirelo-headless " + args + " 2>&1";
    Result r{-1, ""};
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return r;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) r.out += buffer;
    const int raw = ::pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

TEST(HeadlessBackup, BackupMemoryIsSavedAtTheEnd) {
    backup_test::TempDir temp;
    const std::string cart = temp.Path("game.gba");
    std::filesystem::copy_file(testing_support::CartPath("eeprom_64k.gba"), cart);
    Result r = RunHeadless(cart + " --frames 3 --peek 0x02000000");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("02000000=00000000\n"), std::string::npos) << r.out;
    ASSERT_EQ(ReadBytes(temp.Path("game.sav")).size(), 8192u);

    r = RunHeadless(cart + " --frames 3 --peek 0x02000000");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("02000000=01234567\n"), std::string::npos) << "the second run reads the first one's write\n"
                                                                      << r.out;
}

TEST(HeadlessBackup, FailedSaveEndsWithAnError) {
    backup_test::TempDir temp;
    const std::string cart = temp.Path("game.gba");
    std::filesystem::copy_file(testing_support::CartPath("sram_counter.gba"), cart);
    backup_test::WriteBytes(temp.Path("game.sav"), backup_test::Pattern(1000, 1));
    const Result r = RunHeadless(cart + " --frames 3");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("mirelo-headless: SRAM not saved to " + temp.Path("game.sav") +
                         ": the file holds 1000 bytes that this cartridge did not load\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(ReadBytes(temp.Path("game.sav")), backup_test::Pattern(1000, 1));
}

}  // namespace
