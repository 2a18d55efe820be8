// run_gui_test as the GUI tests run it, with stand-ins first on the path
// for Xvfb and openbox that fail their first starts or every start: a
// start that failed is tried again on a fresh server, at most three times,
// and the logs are printed when it gives up; a test program that fails is
// run once and its exit status returned; a run that is stopped ends with
// status 130. No try leaves a process or a folder behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/real_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;
using testing_support::ShellQuote;
using testing_support::TempDir;

constexpr int kAlways = 1000;

struct Case {
    const char* name;
    // How the first `xvfbBad` starts of Xvfb fail: "exits" at once, "deaf"
    // (it says it is ready but nobody can connect), or "stuck" (deaf, and
    // it ignores the signal to end).
    const char* xvfbMode;
    int xvfbBad;
    int openboxBad;  // openbox's first starts that fail
    bool windowManager;
    int programStatus;
    int expectedStatus;  // -1: any but 0
    int programRuns;
    int retries;  // at least, where the program runs in the end
    const char* said;  // in stderr: the reason or the log
};

const Case kCases[] = {
    {"XvfbStuckOnce", "stuck", 1, 0, false, 0, 0, 1, 1, "the X server did not answer on :"},
    {"OpenboxFailsOnce", "exits", 0, 1, true, 0, 0, 1, 1, "openbox did not start on :"},
    {"XvfbAlwaysExits", "exits", kAlways, 0, false, 0, -1, 0, 2, "Fatal server error: stand-in"},
    {"XvfbAlwaysDeaf", "deaf", kAlways, 0, true, 0, -1, 0, 2, "stand-in Xvfb listens nowhere"},
    {"OpenboxAlwaysFails", "exits", 0, kAlways, true, 0, -1, 0, 2, "Openbox-Message: stand-in cannot open"},
    {"ProgramFails", "exits", 0, 0, false, 3, 3, 1, 0, ""},
    {"ProgramFailsWithWindowManager", "exits", 0, 0, true, 3, 3, 1, 0, ""},
};

// Each stand-in notes its process id and display, one line a start; the
// first @N@ starts fail.
constexpr const char* kXvfb = R"(d=@DIR@
echo "$$ $1" >>"$d/xvfb.starts"
if [ $(wc -l <"$d/xvfb.starts") -le @N@ ]; then
    @FAIL@
fi
exec /usr/bin/Xvfb "$@")";

constexpr const char* kOpenbox = R"(d=@DIR@
echo "$$ $DISPLAY" >>"$d/openbox.starts"
if [ $(wc -l <"$d/openbox.starts") -le @N@ ]; then
    echo "Openbox-Message: stand-in cannot open $DISPLAY" >&2; exit 1
fi
exec /usr/bin/openbox "$@")";

// The test program: it needs the X server (and the window manager) and ends
// with status @N@.
constexpr const char* kProgram = R"(echo "$DISPLAY" >>@DIR@/program.runs
xdpyinfo >/dev/null 2>&1 || exit 99
exit @N@)";
constexpr const char* kProgramWithWm = R"(echo "$DISPLAY" >>@DIR@/program.runs
xdpyinfo >/dev/null 2>&1 || exit 99
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || exit 98
exit @N@)";

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

void WriteScript(const fs::path& path, const std::string& text) {
    const std::string body = "#!/bin/sh\n" + text + "\n";
    testing_support::WriteBytes(path.string(), std::vector<u8>(body.begin(), body.end()));
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A folder with the stand-ins and the test program, and what they noted.
class StandIns {
public:
    StandIns(const Case& c, const std::string& programText) {
        fs::create_directories(dir_.Dir() / "stubs");
        fs::create_directories(dir_.Dir() / "tmp");
        // A deaf server tells xvfb-run (its parent) that it is ready, as
        // Xvfb does, and never listens.
        const std::string mode = c.xvfbMode;
        const std::string deaf = R"(echo "stand-in Xvfb listens nowhere for $1"; sleep 0.3; kill -USR1 $PPID; )"
                                 R"(exec sleep 60)";
        const std::string exits = R"(echo "Fatal server error: stand-in refuses $1" >&2; exit 1)";
        const std::string xvfbFails = mode == "exits" ? exits : mode == "stuck" ? "trap '' TERM; " + deaf : deaf;
        WriteScript(dir_.Dir() / "stubs" / "Xvfb", Fill(kXvfb, c.xvfbBad, xvfbFails));
        WriteScript(dir_.Dir() / "stubs" / "openbox", Fill(kOpenbox, c.openboxBad, ""));
        WriteScript(dir_.Dir() / "program", Fill(programText, c.programStatus, ""));
    }

    std::string Path(const std::string& name) const { return dir_.Path(name); }

    // run_gui_test's command line, and the environment that puts the
    // stand-ins first on the path and the temporary folders in tmp.
    std::vector<std::string> Command(bool windowManager) const {
        std::vector<std::string> argv = {std::string(MIRELO_SOURCE_DIR) + "/tests/support/gui/run_gui_test"};
        if (windowManager) argv.push_back("--window-manager");
        argv.push_back(dir_.Path("program"));
        return argv;
    }
    std::vector<std::string> Environment() const {
        return {"PATH=" + dir_.Path("stubs") + ":" + getenv("PATH"), "TMPDIR=" + dir_.Path("tmp")};
    }

    // The process ids and displays the stand-in noted, one pair a start.
    std::vector<std::pair<int, std::string>> Starts(const std::string& name) const {
        std::vector<std::pair<int, std::string>> starts;
        for (const std::string& line : Lines(dir_.Path(name))) {
            std::istringstream fields(line);
            int pid = 0;
            std::string display;
            fields >> pid >> display;
            starts.emplace_back(pid, display);
        }
        return starts;
    }

    // No server, window manager or folder of any try is left behind.
    void ExpectNothingLeft() const {
        std::vector<std::pair<int, std::string>> started = Starts("xvfb.starts");
        for (const auto& start : Starts("openbox.starts")) started.push_back(start);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (const auto& [pid, display] : started) {
            while (!testing_support::ProcessEnded(pid) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_TRUE(testing_support::ProcessEnded(pid)) << "process " << pid << " on " << display;
        }
        EXPECT_EQ(testing_support::ListFolder(dir_.Path("tmp")), std::vector<std::string>{});
    }

private:
    // The text with @DIR@ (this test's folder), @N@ and @FAIL@ filled in.
    std::string Fill(std::string text, int n, const std::string& fail) const {
        const std::pair<std::string, std::string> fields[] = {
            {"@DIR@", ShellQuote(dir_.Dir().string())}, {"@N@", std::to_string(n)}, {"@FAIL@", fail}};
        for (const auto& [name, value] : fields)
            for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
                text.replace(at, name.size(), value);
        return text;
    }

    TempDir dir_;
};

class RunGuiTest : public ::testing::TestWithParam<Case> {};

TEST_P(RunGuiTest, OnlyAStartThatFailedIsTriedAgain) {
    const Case& c = GetParam();
    const StandIns run(c, c.windowManager ? kProgramWithWm : kProgram);
    const auto result = RunProgram(run.Command(c.windowManager), run.Environment());
    const std::string what = result.err;

    if (c.expectedStatus >= 0)
        EXPECT_EQ(result.exitCode, c.expectedStatus) << what;
    else
        EXPECT_NE(result.exitCode, 0) << what;
    EXPECT_EQ(Lines(run.Path("program.runs")).size(), static_cast<size_t>(c.programRuns)) << what;
    // On a busy machine a real start may fail too: where the program runs
    // in the end, tries beyond the stand-ins' failures are allowed.
    const bool givesUp = c.programRuns == 0;
    const int retries = Count(result.err, "; trying again on a fresh X server");
    if (givesUp)
        EXPECT_EQ(retries, c.retries) << what;
    else
        EXPECT_GE(retries, c.retries) << what;
    EXPECT_EQ(Count(result.err, "; giving up"), givesUp ? 1 : 0) << what;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << what;
    if (givesUp) {
        EXPECT_NE(result.err.find("(try 3 of 3)"), std::string::npos) << what;
        EXPECT_NE(result.err.find("Xvfb's log, try 3"), std::string::npos) << what;
    }

    // Every try on a display number of its own.
    std::set<std::string> displays;
    for (const auto& start : run.Starts("xvfb.starts")) displays.insert(start.second);
    EXPECT_EQ(displays.size(), run.Starts("xvfb.starts").size()) << what;
    EXPECT_GE(displays.size(), static_cast<size_t>(c.retries + 1)) << what;

    run.ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Start, RunGuiTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Stopped as ctest stops a test at its time limit (the signal to the
// whole process group) while the program runs, with openbox.
TEST(RunGuiTestStopped, EndsWithStatus130AndLeavesNothingBehind) {
    const Case c = {"Stopped", "exits", 0, 0, true, 0, 130, 1, 0, ""};
    const StandIns run(c, R"(: >@DIR@/started
exec sleep 60)");
    std::vector<std::string> argv = {"/usr/bin/setsid"};
    for (const std::string& arg : run.Command(true)) argv.push_back(arg);
    testing_support::RunningProgram program(argv, run.Path("log"), run.Environment());
    ASSERT_TRUE(program.Started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(run.Path("started")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(run.Path("started"))) << program.Output();

    // setsid made run_gui_test the leader of a group of its own.
    kill(-program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(20)), std::optional<int>(130)) << program.Output();
    run.ExpectNothingLeft();
}

}  // namespace
