// The same program as a raw image, inside a ZIP archive and linked as an ELF
// file runs to the same verdict through mirelo-headless.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/loaders/loader_test_util.h"
#include "tests/support/machine_fixture.h"

using loader_test::FixturePath;
using testing_support::CartPath;
using testing_support::TestRomPath;

namespace {

struct HeadlessRun {
    int status = -1;
    std::string output;
};

HeadlessRun Headless(const std::string& cart, const std::string& options) {
    const std::string command =
        std::string("'") + MIRELO_BIN_DIR + "/mirelo-headless' '" + cart + "' " + options + " 2>&1";
    HeadlessRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Runs every cartridge with the same options; each must print exactly what
// the first (the raw image) prints. Returns that output.
std::string ExpectSameOutput(const std::vector<std::string>& carts, const std::string& options) {
    const HeadlessRun raw = Headless(carts[0], options);
    EXPECT_EQ(raw.status, 0) << raw.output;
    for (size_t i = 1; i < carts.size(); ++i) {
        SCOPED_TRACE(carts[i]);
        const HeadlessRun other = Headless(carts[i], options);
        EXPECT_EQ(other.status, 0) << other.output;
        EXPECT_EQ(other.output, raw.output);
    }
    return raw.output;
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
    const HeadlessRun run = Headless(FixturePath("bad_crc.zip"), "");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("cannot load cartridge"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("CRC"), std::string::npos) << run.output;
}
