// scripts/mirelo run from a folder other than the checkout, as a user runs
// it on a cartridge of their own: a relative path means the folder they are
// in, with a display (Mirelo's window) and without one (the headless
// runner). It runs from a copy of the checkout's scripts whose setup does
// nothing and whose cmake only records its calls, with the built programs
// in its build/bin; one test builds a small project with the real cmake.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/scripts/script_files.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/real_program.h"

namespace {

namespace fs = std::filesystem;
using scripts_test::LinesStartingWith;
using scripts_test::ReadLines;
using scripts_test::WriteScript;
using scripts_test::WriteStub;
using testing_support::RunningProgram;
using testing_support::RunProgram;
using testing_support::TempDir;

class MireloScript : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path checkout = dir_.Dir() / "the checkout";
        fs::create_directories(checkout / "scripts");
        fs::create_directories(checkout / "build" / "bin");
        fs::copy_file(fs::path(MIRELO_SOURCE_DIR) / "scripts" / "mirelo", checkout / "scripts" / "mirelo");
        WriteScript(checkout / "scripts" / "setup", "exit 0");
        for (const char* program : {"Mirelo", "mirelo-headless"})
            fs::create_symlink(fs::path(MIRELO_BIN_DIR) / program, checkout / "build" / "bin" / program);
        // Configuring leaves what cmake leaves: a cache naming the generator
        // and the Ninja build file.
        fs::create_directories(dir_.Dir() / "stubs");
        WriteStub(dir_.Dir() / "stubs", "cmake", CmakeLog(),
                  "if [[ $1 == -S ]]; then\n"
                  "  echo 'CMAKE_GENERATOR:INTERNAL=Ninja' >\"$4/CMakeCache.txt\"\n"
                  "  : >\"$4/build.ninja\"\n"
                  "fi");
        checkout_ = checkout;
        script_ = (checkout / "scripts" / "mirelo").string();

        // The user's cartridges, in a folder of their own with a subfolder
        // to run from.
        fs::create_directories(dir_.Dir() / "roms" / "sub");
        fs::copy_file(fs::path(MIRELO_CART_DIR) / "app_picture.gba", dir_.Dir() / "roms" / "my game.gba");
    }

    // The command that runs the script in folder `from` of the user's roms,
    // with the stub cmake first on the path.
    std::vector<std::string> Command(const std::string& from, std::vector<std::string> extraEnvArgs,
                                     const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {"/usr/bin/env", "-C", (dir_.Dir() / "roms" / from).string()};
        argv.insert(argv.end(), extraEnvArgs.begin(), extraEnvArgs.end());
        argv.push_back("PATH=" + (dir_.Dir() / "stubs").string() + ":" + getenv("PATH"));
        argv.push_back("MIRELO_SETTINGS=" + dir_.Path("mirelo.ini"));
        argv.push_back(script_);
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    fs::path CmakeLog() const { return dir_.Dir() / "cmake.log"; }

    TempDir dir_;
    fs::path checkout_;
    std::string script_;
};

// A display number no server answers on.
std::string DeadDisplay() {
    for (int n = 4321;; ++n) {
        const std::string number = std::to_string(n);
        if (!fs::exists("/tmp/.X11-unix/X" + number)) return ":" + number;
    }
}

TEST_F(MireloScript, WithoutADisplayTheHeadlessRunnerRunsTheCartridgeTheUserNamed) {
    const std::string absolute = (dir_.Dir() / "roms" / "my game.gba").string();
    struct Case {
        std::string from;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {".", {"my game.gba"}},            // as one argument
        {".", {"my", "game.gba"}},         // as two, joined by a blank
        {"sub", {"../my game.gba"}},       // up from a subfolder
        {"sub", {absolute}},               // absolute
    };
    const std::string dead = DeadDisplay();
    struct Display {
        std::vector<std::string> env;
        std::string reason;
    };
    const Display displays[] = {
        {{"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"}, "DISPLAY is unset"},
        {{"-u", "WAYLAND_DISPLAY", "DISPLAY="}, "DISPLAY is empty"},
        {{"-u", "WAYLAND_DISPLAY", "DISPLAY=" + dead}, "cannot open display " + dead},
    };
    for (const Display& display : displays)
        for (const Case& c : cases) {
            const auto result = RunProgram(Command(c.from, display.env, c.args), {}, true);
            const std::string what = "from " + c.from + " with " + ::testing::PrintToString(c.args) + " and " +
                                     ::testing::PrintToString(display.env) + ":\n" + result.out;
            EXPECT_EQ(result.exitCode, 0) << what;
            EXPECT_NE(result.out.find("mirelo: no display (" + display.reason + "): running "), std::string::npos)
                << what;
            EXPECT_NE(result.out.find("frames=60"), std::string::npos) << what;
        }
}

TEST_F(MireloScript, WithADisplayMireloOpensTheCartridgeTheUserNamed) {
    for (const std::string from : {".", "sub"}) {
        const std::string cart = from == "." ? "my game.gba" : "../my game.gba";
        RunningProgram mirelo(Command(from, {}, {cart}), dir_.Path("mirelo.log"));
        ASSERT_TRUE(mirelo.Started());
        EXPECT_NE(testing_support::WaitForWindow("^MIRELO - my game\\.gba$"), "")
            << "from " << from << ": " << mirelo.Output();
    }
}

// A start configures the build folder only when it has not been configured
// for Ninja yet; every start builds.
TEST_F(MireloScript, ConfiguresOnlyABuildFolderNotYetConfiguredForNinja) {
    struct Case {
        std::string what;
        std::string cache;  // build/CMakeCache.txt; none when empty
        bool buildFile;     // build/build.ninja
        bool configures;
    };
    const std::string ninja = "CMAKE_BUILD_TYPE:STRING=Release\nCMAKE_GENERATOR:INTERNAL=Ninja\n";
    const Case cases[] = {
        {"never configured", "", false, true},
        {"configured for Ninja", ninja, true, false},
        {"configured for Makefiles", "CMAKE_GENERATOR:INTERNAL=Unix Makefiles\n", false, true},
        {"configured for Ninja Multi-Config", "CMAKE_GENERATOR:INTERNAL=Ninja Multi-Config\n", true, true},
        {"stopped before its build file", ninja, false, true},
    };
    const fs::path build = checkout_ / "build";
    const std::string configure = "cmake -S " + checkout_.string() + " -B " + build.string() + " -G Ninja";
    const std::string buildStep = "cmake --build " + build.string() + " -j ";
    for (const Case& c : cases) {
        fs::remove(build / "CMakeCache.txt");
        fs::remove(build / "build.ninja");
        if (!c.cache.empty())
            testing_support::WriteBytes((build / "CMakeCache.txt").string(),
                                        std::vector<u8>(c.cache.begin(), c.cache.end()));
        if (c.buildFile) testing_support::WriteBytes((build / "build.ninja").string(), {});
        // The second start finds the folder the first one configured.
        for (const bool first : {true, false}) {
            fs::remove(CmakeLog());
            const auto result =
                RunProgram(Command(".", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"}, {"my game.gba"}), {}, true);
            const auto calls = ReadLines(CmakeLog());
            const std::string what = c.what + (first ? ", first start:\n" : ", second start:\n") + result.out +
                                     "cmake calls: " + ::testing::PrintToString(calls);
            EXPECT_EQ(result.exitCode, 0) << what;
            const bool configures = first && c.configures;
            ASSERT_EQ(calls.size(), configures ? 2u : 1u) << what;
            if (configures) {
                EXPECT_EQ(calls[0].rfind(configure, 0), 0u) << what;
            }
            EXPECT_EQ(calls.back().rfind(buildStep, 0), 0u) << what;
        }
    }
}

// With the real cmake: the first start configures and builds; after that a
// changed source file is built again, and a changed CMakeLists.txt takes
// effect through the build step alone.
TEST(MireloScriptBuild, AStartBuildsWhatChanged) {
    TempDir dir;
    const fs::path checkout = dir.Dir() / "the checkout";
    fs::create_directories(checkout / "scripts");
    fs::copy_file(fs::path(MIRELO_SOURCE_DIR) / "scripts" / "mirelo", checkout / "scripts" / "mirelo");
    WriteScript(checkout / "scripts" / "setup", "exit 0");
    const fs::path log = dir.Dir() / "cmake.log";
    fs::create_directories(dir.Dir() / "stubs");
    WriteStub(dir.Dir() / "stubs", "cmake", log, std::string("exec '") + CMAKE_PROGRAM + "' \"$@\"");

    const auto writeText = [](const fs::path& path, const std::string& text) {
        testing_support::WriteBytes(path.string(), std::vector<u8>(text.begin(), text.end()));
    };
    const auto writeProject = [&](const std::string& word) {
        writeText(checkout / "CMakeLists.txt",
                  "cmake_minimum_required(VERSION 3.20)\n"
                  "project(small C)\n"
                  "set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)\n"
                  "add_executable(mirelo-headless headless.c)\n"
                  "target_compile_definitions(mirelo-headless PRIVATE WORD=\"" + word + "\")\n");
    };
    const auto writeSource = [&](const std::string& text) {
        writeText(checkout / "headless.c",
                  "#include <stdio.h>\nint main(void) { puts(WORD \" " + text + "\"); return 0; }\n");
    };
    const auto start = [&] {
        fs::remove(log);
        return RunProgram({"/usr/bin/env", "-C", dir.Dir().string(), "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                           "PATH=" + (dir.Dir() / "stubs").string() + ":" + getenv("PATH"),
                           (checkout / "scripts" / "mirelo").string(), "game.gba"},
                          {}, true);
    };
    const auto configured = [&] { return !LinesStartingWith(ReadLines(log), "cmake -S ").empty(); };

    writeProject("first");
    writeSource("source");
    auto result = start();
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_NE(result.out.find("first source"), std::string::npos) << result.out;
    EXPECT_TRUE(configured()) << result.out;

    writeSource("changed source");
    result = start();
    EXPECT_NE(result.out.find("first changed source"), std::string::npos) << result.out;
    EXPECT_FALSE(configured()) << result.out;

    writeProject("second");
    result = start();
    EXPECT_NE(result.out.find("second changed source"), std::string::npos) << result.out;
    EXPECT_FALSE(configured()) << result.out;
}

}  // namespace
