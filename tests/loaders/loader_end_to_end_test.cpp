// The same program as a raw image, inside a ZIP archive and linked as an ELF
// file runs to the same verdict through mirelo-headless.
#include <string>
#include <vector>

#include "tests/loaders/loader_test_util.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_fixture.h"

using loader_test::FixturePath;
using testing_support::CartPath;
using testing_support::RunResult;
using testing_support::TestRomPath;

namespace {

RunResult Headless(const std::string& cart, const std::string& options) {
    return testing_support::RunHeadless(testing_support::ShellQuote(cart) + " " + options);
}

// Runs every cartridge with the same options; each must print exactly what
// the first (the raw image) prints. Returns that output.
std::string ExpectSameOutput(const std::vector<std::string>& carts, const std::string& options) {
    const RunResult raw = Headless(carts[0], options);
    EXPECT_EQ(raw.exitCode, 0) << raw.out;
    for (size_t i = 1; i < carts.size(); ++i) {
        SCOPED_TRACE(carts[i]);
        const RunResult other = Headless(carts[i], options);
        EXPECT_EQ(other.exitCode, 0) << other.out;
        EXPECT_EQ(other.out, raw.out);
    }
    return raw.out;
}

// The frame count of a run with --until-idle: below the limit only when the
// program reached its idle loop.
u32 FramesRun(const std::string& output) {
    const size_t at = output.find("frames=");
    return at == std::string::npos ? ~0u : static_cast<u32>(std::stoul(output.substr(at + 7)));
}

}  // namespace

// arm.gba leaves 0 in r12 at its idle loop when every test passed.
TEST(LoaderEndToEnd, ArmTestCartridgeZippedAndLinkedAsElf) {
    const std::string raw = TestRomPath("arm.gba");
    if (raw.empty()) GTEST_SKIP() << "public test cartridges not found";
    const std::string output =
        ExpectSameOutput({raw, FixturePath("arm.zip"), CartPath("arm_linked.elf")}, "--until-idle --frames 300 --regs");
    EXPECT_LT(FramesRun(output), 300u) << output;
    EXPECT_NE(output.find("r12=00000000 "), std::string::npos) << output;
}

// The cartridge checks its own .ewram, .iwram, .data, .rodata and .bss and
// returns 0x600D in r0 when all hold.
TEST(LoaderEndToEnd, WorkRamDataCartridgeZippedAndAsElf) {
    const std::string output = ExpectSameOutput({CartPath("ramdata_dwarf4.gba"), FixturePath("text_then_game.zip"),
                                                 CartPath("ramdata_dwarf4.elf"), CartPath("ramdata_dwarf5.elf")},
                                                "--until-idle --frames 300 --regs --peek 0x02000000");
    EXPECT_LT(FramesRun(output), 300u) << output;
    EXPECT_NE(output.find("r0=0000600D "), std::string::npos) << output;
    EXPECT_NE(output.find("02000000=01234567"), std::string::npos) << output;
}

TEST(LoaderEndToEnd, UnloadableCartridgeIsReportedWithItsReason) {
    const RunResult run = Headless(FixturePath("bad_crc.zip"), "");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.out.find("cannot load cartridge"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("CRC"), std::string::npos) << run.out;
}

// A cartridge whose debug information crashes libdwarf runs, and the runner
// says why it has no line tables.
TEST(LoaderEndToEnd, CartridgeWithDamagedDebugInformationRuns) {
    const RunResult run = Headless(FixturePath("rnglists_garbage.elf"), "--until-idle --frames 300 --regs");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("r0=0000600D "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("mirelo-headless: " + FixturePath("rnglists_garbage.elf") +
                           ": line tables not read: the debug information reader crashed ("),
              std::string::npos)
        << run.out;
}
