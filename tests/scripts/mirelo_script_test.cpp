// scripts/mirelo run from a folder other than the checkout, as a user runs
// it on a cartridge of their own: a relative path means the folder they are
// in, with a display (Mirelo's window) and without one (the headless
// runner). The script's own setting up and building are not under test: it
// runs from a copy of the checkout's scripts whose setup and cmake do
// nothing, with the built programs in its build/bin.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/real_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunningProgram;
using testing_support::RunProgram;
using testing_support::TempDir;

void WriteScript(const fs::path& path, const std::string& text) {
    const std::string body = "#!/bin/sh\n" + text + "\n";
    testing_support::WriteBytes(path.string(), std::vector<u8>(body.begin(), body.end()));
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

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
        fs::create_directories(dir_.Dir() / "stubs");
        WriteScript(dir_.Dir() / "stubs" / "cmake", "exit 0");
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

    TempDir dir_;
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

}  // namespace
