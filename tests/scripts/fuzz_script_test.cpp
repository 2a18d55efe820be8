// scripts/fuzz run from a copy of the checkout's scripts whose setup, cmake
// and built fuzz target only record their calls: target names are checked
// before anything is set up or built.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scripts/script_files.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using scripts_test::ReadLines;
using scripts_test::WriteStub;
using testing_support::RunProgram;
using testing_support::TempDir;

class FuzzScript : public ::testing::Test {
protected:
    void SetUp() override {
        // The blank in the folder's name makes a path that the script leaves unquoted fall apart
        // into two words.
        checkout_ = dir_.Dir() / "the checkout";
        fs::create_directories(checkout_ / "scripts");
        fs::create_directories(checkout_ / "build-fuzz" / "bin");
        fs::create_directories(dir_.Dir() / "stubs");
        fs::copy_file(fs::path(MIRELO_SOURCE_DIR) / "scripts" / "fuzz", checkout_ / "scripts" / "fuzz");
        WriteStub(checkout_ / "scripts", "setup", Log());
        WriteStub(dir_.Dir() / "stubs", "cmake", Log());
        // Prints a statistics line like a real fuzz run, which the script has to pass on with the
        // target's name in front.
        WriteStub(checkout_ / "build-fuzz" / "bin", "fuzz_cart_raw", Log(),
                  "echo stat::number_of_executed_units: 7");
    }

    // All stubs write to this one log, so it also shows the order of their calls.
    fs::path Log() const { return dir_.Dir() / "calls.log"; }

    // env -C starts the script outside the checkout, so it has to find its own folder. The stubs
    // come first on PATH, so cmake means the recording one.
    testing_support::RunResult Run(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {"/usr/bin/env", "-C", dir_.Dir().string(),
                                         "PATH=" + (dir_.Dir() / "stubs").string() + ":" + getenv("PATH"),
                                         (checkout_ / "scripts" / "fuzz").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, {}, true);
    }

    TempDir dir_;
    fs::path checkout_;
};

// The names of the targets fuzz/CMakeLists.txt builds.
std::set<std::string> BuiltTargets() {
    const std::string call = "fuzz_target(";
    std::set<std::string> names;
    // The name runs from the bracket to the first blank: in "fuzz_target(cart_raw x.cpp)" the call
    // is 12 characters and the blank is at 20, which leaves the 8 of cart_raw. Indented calls are
    // not counted.
    for (const std::string& line : ReadLines(fs::path(MIRELO_SOURCE_DIR) / "fuzz" / "CMakeLists.txt"))
        if (line.rfind(call, 0) == 0) names.insert(line.substr(call.size(), line.find(' ') - call.size()));
    return names;
}

TEST_F(FuzzScript, AnUnknownTargetIsRefusedBeforeAnythingIsBuilt) {
    // The unknown name stands alone, after a known one and before a known one, so all names must
    // be checked before the first build.
    const std::vector<std::string> cases[] = {{"abc"}, {"5", "cart_raw", "abc"}, {"abc", "cart_raw"}};
    for (const auto& args : cases) {
        // Each case starts without a log, so calls from the one before cannot count.
        fs::remove(Log());
        const auto result = Run(args);
        const std::string what = ::testing::PrintToString(args) + ":\n" + result.out;
        EXPECT_EQ(result.exitCode, 2) << what;
        EXPECT_NE(result.out.find("fuzz: no target abc; the targets: cart_raw "), std::string::npos) << what;
        EXPECT_EQ(ReadLines(Log()), std::vector<std::string>{}) << what;
    }
}

TEST_F(FuzzScript, AKnownTargetIsBuiltAndRun) {
    const auto result = Run({"5", "cart_raw"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_NE(result.out.find("fuzz: cart_raw stat::number_of_executed_units: 7"), std::string::npos) << result.out;
    const auto calls = ReadLines(Log());
    // The count is asserted first because the checks below index into the list.
    ASSERT_EQ(calls.size(), 4u) << ::testing::PrintToString(calls);
    // A stub logs its name, a blank and its arguments; setup gets none, so the blank ends the
    // line.
    EXPECT_EQ(calls[0], "setup ");
    EXPECT_EQ(calls[1].rfind("cmake -S . -B build-fuzz ", 0), 0u) << calls[1];
    EXPECT_EQ(calls[2].rfind("cmake --build build-fuzz ", 0), 0u) << calls[2];
    // The number given to the script becomes libFuzzer's time limit in seconds.
    EXPECT_EQ(calls[3].rfind("fuzz_cart_raw -max_total_time=5 ", 0), 0u) << calls[3];
}

// The list the script names when it refuses a name is the one it checks
// against: it has to be every target the build makes.
TEST_F(FuzzScript, ItKnowsEveryTargetTheBuildMakes) {
    const auto result = Run({"abc"});
    const std::string mark = "the targets: ";
    const size_t at = result.out.find(mark);
    ASSERT_NE(at, std::string::npos) << result.out;
    // Takes the text between the mark and the end of its line, so later output is not read as
    // names.
    std::istringstream list(result.out.substr(at + mark.size(), result.out.find('\n', at) - at - mark.size()));
    std::set<std::string> named;
    for (std::string name; list >> name;) named.insert(name);
    const std::set<std::string> built = BuiltTargets();
    // Guards against a comparison that passes because the build file was not understood and both
    // sets are empty or nearly so.
    EXPECT_GE(built.size(), 10u);
    // Sets compare without regard to order, and a name missing on either side fails.
    EXPECT_EQ(named, built);
}

}  // namespace
