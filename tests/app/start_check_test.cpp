// Mirelo started where it cannot show its window, as a user starts it
// (build/bin/Mirelo CART): with no display to open it says which display it
// tried in one line on standard error and ends with status 3, without a
// word from the toolkit; on a screen of fewer than 16 bits it still shows
// its box about the desktop's colours. Run on X servers with a screen of 15
// bits (the deepest too shallow) and of 8.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/real_program.h"

namespace {

using namespace std::chrono_literals;
using testing_support::RunningProgram;
using testing_support::RunProgram;
using testing_support::TempDir;

const std::string kMirelo = std::string(MIRELO_BIN_DIR) + "/Mirelo";
const std::string kCart = std::string(MIRELO_CART_DIR) + "/app_picture.gba";

TEST(RealProgramStart, WithoutADisplaySaysWhichAndEndsWithStatusThree) {
    TempDir dir;
    for (const testing_support::NoDisplayCase& c : testing_support::NoDisplayCases()) {
        SCOPED_TRACE(c.tried);
        std::vector<std::string> env = c.env;
        env.push_back("MIRELO_SETTINGS=" + dir.Path("mirelo.ini"));
        const auto r = RunProgram({"/usr/bin/timeout", "60", kMirelo, kCart}, env);
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_EQ(r.err, "mirelo: no display could be opened (" + c.tried + ")\n");
        EXPECT_EQ(r.out, "");
    }
}

// The server's default depth, from xdpyinfo; 0 when it cannot tell.
int ScreenDepth() {
    const auto r = RunProgram({"/usr/bin/xdpyinfo"});
    const std::string mark = "depth of root window:";
    const size_t at = r.out.find(mark);
    return at == std::string::npos ? 0 : std::atoi(r.out.c_str() + at + mark.size());
}

TEST(RealProgramStart, OnAScreenOfTooFewColoursShowsTheColourBoxAndEndsWhenItIsClosed) {
    const int depth = ScreenDepth();
    ASSERT_GT(depth, 0);
    ASSERT_LT(depth, 16) << "this test needs an X server with a screen of fewer than 16 bits";
    TempDir dir;
    RunningProgram mirelo({kMirelo, kCart}, dir.Path("mirelo.log"), {"MIRELO_SETTINGS=" + dir.Path("mirelo.ini")});
    ASSERT_TRUE(mirelo.Started());
    const std::string box = testing_support::WaitForWindow("^MIRELO ERROR$");
    ASSERT_FALSE(box.empty()) << "no box about the colours\n" << mirelo.Output();
    testing_support::SaveScreenForInspection("colour-depth-box-" + std::to_string(depth) + "bit.png");
    testing_support::ActivateWindow(box);
    testing_support::PressKeys({"Return"});
    const auto status = mirelo.WaitForExit(20s);
    ASSERT_TRUE(status) << "still running after its box was closed";
    // A failed start, but not for want of a display.
    EXPECT_NE(*status, 0);
    EXPECT_NE(*status, 3);
    EXPECT_EQ(testing_support::ToolkitComplaints(mirelo.Output()), std::vector<std::string>{}) << mirelo.Output();
}

}  // namespace
