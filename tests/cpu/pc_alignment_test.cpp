// Writes of r15 with low bits that do not fit the state: the processor
// ignores them when it fetches, so the prefetch always reads whole aligned
// instructions (and never past the end of a host array).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/machine/scheduler.h"
#include "tests/cpu/cpu_fixture.h"
#include "tools/headless/run_headless.h"

namespace {

class PcAlignmentTest : public CpuTest {};

// The pc_alignment cartridge stores, for each way of writing r15, what r15
// read at the landing place and what it should read there.
TEST_F(PcAlignmentTest, EveryWriteOfR15LandsOnTheAlignedAddress) {
    std::ifstream file(testing_support::CartPath("pc_alignment.gba"), std::ios::binary);
    ASSERT_TRUE(file) << "cartridge not built";
    Insert(std::vector<u8>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
    constexpr u32 kResults = 0x02000000;
    for (int frame = 0; frame < 10 && Word(kResults + 0x100) != 0x600D; ++frame) RunFrame();
    ASSERT_EQ(Word(kResults + 0x100), 0x600Du) << "the cartridge did not finish";

    const char* const cases[] = {
        "ARM MOV pc, Rm with bits 0 and 1 set",
        "ARM ADD pc with bit 1 set",
        "ARM LDR pc",
        "ARM LDM {pc}",
        "ARM BX into ARM with bit 1 set",
        "SUBS pc, lr returning to ARM",
        "SUBS pc, lr: the mode restored",
        "LDM {pc}^ returning to ARM",
        "LDM {pc}^: the mode restored",
        "MOVS pc, lr returning to THUMB",
        "THUMB MOV pc, Rm",
        "THUMB POP {pc}",
        "THUMB BX into ARM with bit 1 set",
    };
    for (u32 i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i]);
        const u32 read = Word(kResults + 8 * i), expected = Word(kResults + 8 * i + 4);
        EXPECT_NE(expected, 0u) << "the case stored nothing";
        EXPECT_EQ(read, expected);
    }
}

// An instruction that writes r15 without branching (a multiply here) leaves
// low bits in r15; the next branch is relative to them, and its target is
// aligned. The target chosen is the last word of IWRAM: a fetch from 2 bytes
// further would read past the end of the host array.
TEST_F(PcAlignmentTest, BranchAfterAnOrdinaryWriteOfR15FetchesAligned) {
    constexpr u32 kLastWord = 0x03007FFC;
    StoreLe32(HostPtr(kLastWord), 0xE3A0002A);  // mov r0, #42
    LoadArm(kIwramCode, {0xE00F0190 /* mul pc, r0, r1 */, 0xEA000000 /* b . + 8 */});
    R(0) = kLastWord - 2;  // + 4 by the sequential step: the branch's target is kLastWord + 2
    R(1) = 1;
    Step();
    EXPECT_EQ(R(15), kLastWord + 2) << "the multiply's result plus the sequential step";
    Step();
    EXPECT_EQ(CurrentInstructionAddress(), kLastWord);
    EXPECT_EQ(CodeBlock, Iwram + 0x7FFC);
    EXPECT_EQ(ArmOpcode, 0xE3A0002Au);
    Step();
    EXPECT_EQ(R(0), 42u);
}

// The debugger changes the state bit between two instructions: the fetch
// goes on at r15 aligned to the new state.
TEST_F(PcAlignmentTest, StateChangeFromOutsideRealignsTheFetch) {
    LoadThumb(kIwramCode + 2, {0x46C0, 0x46C0, 0x46C0, 0x46C0});
    ASSERT_EQ(R(15), kIwramCode + 6);
    SetCpsrBits(kFlagT, 0);
    EXPECT_EQ(R(15) & 3, 0u);
    EXPECT_EQ((FetchPtr - Iwram) & 3, 0);
    EXPECT_EQ(FetchPtr, Iwram + ((R(15) - 4) & 0x7FFF));
}

// Cartridges that once made the fast loop fetch across the end of video
// RAM's host array (changed bytes left r15 with low bits in ARM state): the
// runner goes through their frames.
TEST(PcAlignmentCartTest, DamagedCartridgesThatJumpIntoVideoRamRun) {
    for (const char* name : {"arm_fetch_past_vram_1.gba", "arm_fetch_past_vram_2.gba"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> args = {"mirelo-headless", std::string(MIRELO_SOURCE_DIR "/tests/fuzz/cart_run/") + name,
                                         "--frames", "60"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        std::ostringstream out, err;
        EXPECT_EQ(HeadlessMain(static_cast<int>(argv.size()), argv.data(), out, err), 0) << err.str();
        EXPECT_NE(out.str().find("frames=60"), std::string::npos) << out.str();
    }
}

}  // namespace
