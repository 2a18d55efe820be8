// The shipped programs' answer to a failed toolkit assertion: one line on
// standard error, from any thread, and the code goes on (no dialog, no
// trap).
#include "platform/asserts/toolkit_asserts.h"

#include <gtest/gtest.h>
#include <wx/debug.h>

#include <algorithm>
#include <thread>

namespace {

TEST(ToolkitAssertions, GoToStandardErrorAndTheProgramGoesOn) {
    LogToolkitAssertions("tester");
    bool wentOn = false;
    ::testing::internal::CaptureStderr();
    wxFAIL_MSG("the checked state is wrong");
    // Joined before the capture ends, so the thread's line is in the captured text and comes after
    // the first one.
    std::thread([] { wxASSERT_MSG(1 + 1 == 3, "on another thread"); }).join();
    wentOn = true;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(wentOn);
    // The assertion macros report the path as the compiler was given it, and __FILE__ here has the
    // same spelling.
    const std::string file = __FILE__;
    EXPECT_NE(err.find("tester: toolkit assertion failed at " + file + ":"), std::string::npos) << err;
    EXPECT_NE(err.find(": the checked state is wrong\n"), std::string::npos) << err;
    EXPECT_NE(err.find(": 1 + 1 == 3: on another thread\n"), std::string::npos) << err;
    // Two newlines for two assertions: each gives exactly one line, and nothing else is printed.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

TEST(ToolkitAssertions, OneLineNamesThePlaceTheConditionAndTheMessage) {
    EXPECT_EQ(ToolkitAssertionLine("src/gtk/dataobj.cpp", 408, "DoConvertToPng()", "handler != nullptr",
                                   "You must add a handler"),
              "toolkit assertion failed at src/gtk/dataobj.cpp:408 in DoConvertToPng(): handler != nullptr: "
              "You must add a handler");
    // An empty function name or message is left out together with its separator, so no " in " and
    // no trailing colon remain.
    EXPECT_EQ(ToolkitAssertionLine("a.cpp", 1, "", "false", ""), "toolkit assertion failed at a.cpp:1: false");
}

}  // namespace
