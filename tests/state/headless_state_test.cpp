// A state saved by one process and loaded by a fresh one continues exactly
// as the machine would have run on.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/cpu/cpu_state.h"
#include "core/machine/savestate.h"
#include "tests/state/state_support.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"

namespace {

using testing_support::RunHeadless;
using testing_support::RunResult;

// Everything after the frame count: registers and peeked words.
std::string Report(const std::string& out) {
    // The first line differs between runs of different lengths (frames=60 against frames=160), so
    // it is dropped before two outputs are compared. Output without a line break comes back whole.
    const size_t nl = out.find('\n');
    return nl == std::string::npos ? out : out.substr(nl + 1);
}

class HeadlessStateTest : public ::testing::TestWithParam<const char*> {};

// Each run is its own process, so the state file is all that passes from the first to the second.
// The third never saves or loads and gives the reference at frame 160.
TEST_P(HeadlessStateTest, HundredFramesSavedThenSixtyLoadedEqualsHundredSixty) {
    const std::string cart = testing_support::CartPath(GetParam());
    const std::string bios = testing_support::CartPath("state_bios.gba");
    testing_support::TempDir tmp;
    const std::string state = tmp.Path("100.sta");
    // The same list goes to all three runs, because the reports are compared as text. The last two
    // addresses are I/O registers (LCD status with the line counter, and timer 0), so timing is
    // compared as well as IWRAM.
    const std::string peeks = " --bios " + bios + " --regs --peek 0x03000000 --peek 0x03000004 --peek 0x03000008"
                              " --peek 0x0300000C --peek 0x03000010 --peek 0x04000004 --peek 0x04000100";

    const RunResult first = RunHeadless(cart + " --frames 100 --state-out " + state + peeks);
    ASSERT_EQ(first.exitCode, 0) << first.out;
    // The count is of frames run after the load: 60 on top of the saved 100 gives the 160 of the
    // straight run.
    const RunResult second =
        RunHeadless(cart + " --frames 60 --state-in " + state + " --png " + tmp.Path("b.png") + peeks);
    ASSERT_EQ(second.exitCode, 0) << second.out;
    const RunResult straight = RunHeadless(cart + " --frames 160 --png " + tmp.Path("s.png") + peeks);
    ASSERT_EQ(straight.exitCode, 0) << straight.out;

    EXPECT_EQ(second.out.substr(0, second.out.find('\n')), "frames=60");
    EXPECT_EQ(Report(second.out), Report(straight.out));
    // Guards the comparison above: a program that had come to rest by frame 100 would give equal
    // reports even if the load restored too little.
    EXPECT_NE(Report(first.out), Report(straight.out)) << "the machine moved on between frames 100 and 160";
    EXPECT_EQ(testing_support::ReadBytes(tmp.Path("b.png")), testing_support::ReadBytes(tmp.Path("s.png")));
}

INSTANTIATE_TEST_SUITE_P(Carts, HeadlessStateTest, ::testing::Values("state_busy.gba"));

// States that only a running program leads to: mode bits outside the seven
// modes (MSR wrote 0 to the control byte), and an odd r15 in ARM state (a
// write-back into r15, which does not branch). A state saved after two
// frames and loaded, run one frame, equals three frames run straight: the
// registers, the words the program keeps and the next state, byte for byte.
struct Reachable {
    // File name for CartPath, from which the test's name is also made.
    const char* cart;
    const char* what;
    // Tells from the saved CPSR and r15 whether the program really reached the state this case is
    // about.
    bool (*holds)(u32 cpsr, u32 pc);
};

// GoogleTest finds this by argument lookup; without it a parameter would be printed as raw bytes,
// pointers included.
void PrintTo(const Reachable& r, std::ostream* out) { *out << r.cart; }

class HeadlessReachableStateTest : public ::testing::TestWithParam<Reachable> {};

TEST_P(HeadlessReachableStateTest, TwoFramesSavedThenOneLoadedEqualsThree) {
    const Reachable& p = GetParam();
    const std::string cart = testing_support::CartPath(p.cart);
    testing_support::TempDir tmp;
    const std::string saved = tmp.Path("2.sta"), loadedNext = tmp.Path("loaded.sta"), straightNext = tmp.Path("3.sta");
    const std::string peeks = " --regs --peek 0x03000000 --peek 0x03000004 --peek 0x03000008 --peek 0x0300000C";

    const RunResult first = RunHeadless(cart + " --frames 2 --state-out " + saved);
    ASSERT_EQ(first.exitCode, 0) << first.out;
    const state_support::Bytes image = state_support::ReadStateImage(saved);
    ASSERT_FALSE(image.empty());
    // Six banks of 16 registers take 6 * 16 * 4 = 384 bytes at the start of the CPU block, and the
    // CPSR follows them.
    const u32 cpsr = LoadLe32(&image[kCpuBlockOffset + 384]);
    // r15 is the last word of the current mode's bank, so the CPSR has to be read first. In bank 5
    // it lies at (5 * 16 + 15) * 4 = 380, just below the CPSR.
    const u32 pc = LoadLe32(&image[kCpuBlockOffset + (BankOfMode(cpsr) * 16 + 15) * 4]);
    // If the cartridge stopped reaching the state, the comparisons below could still pass while
    // testing only an ordinary one.
    ASSERT_TRUE(p.holds(cpsr, pc)) << "the state after two frames holds no " << p.what << ": cpsr " << std::hex << cpsr
                                   << ", r15 " << pc;

    const RunResult loaded = RunHeadless(cart + " --frames 1 --state-in " + saved + " --state-out " + loadedNext + peeks);
    ASSERT_EQ(loaded.exitCode, 0) << loaded.out;
    const RunResult straight = RunHeadless(cart + " --frames 3 --state-out " + straightNext + peeks);
    ASSERT_EQ(straight.exitCode, 0) << straight.out;

    EXPECT_EQ(Report(loaded.out), Report(straight.out));
    EXPECT_EQ(state_support::ImageDifference(state_support::ReadStateImage(loadedNext),
                                             state_support::ReadStateImage(straightNext)),
              "");
    // Stricter than comparing images: the header and the packed stream must match too, so packing
    // has to give the same bytes in both processes.
    EXPECT_EQ(testing_support::ReadBytes(loadedNext), testing_support::ReadBytes(straightNext));
    EXPECT_NE(state_support::ReadStateImage(straightNext), image) << "the machine moved on in the third frame";
}

INSTANTIATE_TEST_SUITE_P(
    Carts, HeadlessReachableStateTest,
    ::testing::Values(Reachable{"state_mode_zero.gba", "mode bits 0",
                                [](u32 cpsr, u32) { return (cpsr & kModeMask) == 0; }},
                      Reachable{"state_pc_low_bits.gba", "odd r15 in ARM state",
                                [](u32 cpsr, u32 pc) { return !(cpsr & kFlagT) && (pc & 1) != 0; }}),
    [](const ::testing::TestParamInfo<Reachable>& info) {
        // GoogleTest allows no dot in a test name, so the extension is cut off:
        // state_mode_zero.gba becomes statemodezero.
        std::string name = info.param.cart;
        name = name.substr(0, name.find('.'));
        std::erase(name, '_');
        return name;
    });

TEST(HeadlessState, BadStateFileIsReportedAndNothingRuns) {
    testing_support::TempDir tmp;
    // A full 11-byte header: magic, a zero byte, version 1, packing flag 1 and payload length 0.
    // The length would be refused as well, so the message expected below also shows that the
    // version is checked first.
    testing_support::WriteBytes(tmp.Path("bad.sta"), {'M', 'R', 'L', 'S', 0, 1, 1, 0, 0, 0, 0});
    const RunResult r = RunHeadless(testing_support::CartPath("state_busy.gba") + " --state-in " + tmp.Path("bad.sta"));
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.out.find("cannot load state " + tmp.Path("bad.sta") + ": the state was written in another format version: " +
                         "header: format version 1 (this program reads 2)"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("frames="), std::string::npos) << r.out;

    // The folder "no" does not exist, so the state file cannot be created. The system's own error
    // text must reach the output along with the path.
    const RunResult w =
        RunHeadless(testing_support::CartPath("state_busy.gba") + " --state-out " + tmp.Path("no/such.sta"));
    EXPECT_NE(w.exitCode, 0);
    EXPECT_NE(w.out.find("cannot save state " + tmp.Path("no/such.sta") + ": "), std::string::npos) << w.out;
    EXPECT_NE(w.out.find("No such file or directory"), std::string::npos) << w.out;
}

}  // namespace
