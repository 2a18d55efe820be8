// A state saved by one process and loaded by a fresh one continues exactly
// as the machine would have run on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/state/state_support.h"
#include "tests/support/machine_fixture.h"

namespace {

struct HeadlessRun {
    int status = -1;
    std::string out;
};

HeadlessRun Headless(const std::string& args) {
    HeadlessRun r;
    const std::string command = std::string(MIRELO_BIN_DIR) + "/mirelo-headless " + args + " 2>&1";
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) r.out += buffer;
    r.status = pclose(p);
    return r;
}

// Everything after the frame count: registers and peeked words.
std::string Report(const std::string& out) {
    const size_t nl = out.find('\n');
    return nl == std::string::npos ? out : out.substr(nl + 1);
}

class HeadlessStateTest : public ::testing::TestWithParam<const char*> {};

TEST_P(HeadlessStateTest, HundredFramesSavedThenSixtyLoadedEqualsHundredSixty) {
    const std::string cart = testing_support::CartPath(GetParam());
    const std::string bios = testing_support::CartPath("state_bios.gba");
    state_support::TempDir tmp;
    const std::string state = tmp.Path("100.sta");
    const std::string peeks = " --bios " + bios + " --regs --peek 0x03000000 --peek 0x03000004 --peek 0x03000008"
                              " --peek 0x0300000C --peek 0x03000010 --peek 0x04000004 --peek 0x04000100";

    const HeadlessRun first = Headless(cart + " --frames 100 --state-out " + state + peeks);
    ASSERT_EQ(first.status, 0) << first.out;
    const HeadlessRun second = Headless(cart + " --frames 60 --state-in " + state + " --png " + tmp.Path("b.png") + peeks);
    ASSERT_EQ(second.status, 0) << second.out;
    const HeadlessRun straight = Headless(cart + " --frames 160 --png " + tmp.Path("s.png") + peeks);
    ASSERT_EQ(straight.status, 0) << straight.out;

    EXPECT_EQ(second.out.substr(0, second.out.find('\n')), "frames=60");
    EXPECT_EQ(Report(second.out), Report(straight.out));
    EXPECT_NE(Report(first.out), Report(straight.out)) << "the machine moved on between frames 100 and 160";
    EXPECT_EQ(state_support::ReadFile(tmp.Path("b.png")), state_support::ReadFile(tmp.Path("s.png")));
}

INSTANTIATE_TEST_SUITE_P(Carts, HeadlessStateTest, ::testing::Values("state_busy.gba"));

TEST(HeadlessState, BadStateFileIsReportedAndNothingRuns) {
    state_support::TempDir tmp;
    state_support::WriteFile(tmp.Path("bad.sta"), {'M', 'R', 'L', 'S', 0, 1, 1, 0, 0, 0, 0});
    const HeadlessRun r = Headless(testing_support::CartPath("state_busy.gba") + " --state-in " + tmp.Path("bad.sta"));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("cannot load state " + tmp.Path("bad.sta") + " (code -3)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("frames="), std::string::npos) << r.out;

    const HeadlessRun w = Headless(testing_support::CartPath("state_busy.gba") + " --state-out " + tmp.Path("no/such.sta"));
    EXPECT_NE(w.status, 0);
    EXPECT_NE(w.out.find("cannot save state"), std::string::npos) << w.out;
}

}  // namespace
