// TavikBuilder as a user starts it: the kit's program, copied with its kit
// into a folder of its own so that its settings file is the test's, comes
// up with the paths of that file, builds through its Build button (its
// keyboard mnemonic, typed into the window), shows head.sh's words and
// TavikPack's listing, and ends with status 0 when its window is closed,
// having said nothing about the toolkit on the way. Started with no
// display to open, it says which display it tried in one line on standard
// error and ends with status 3, without a word from the toolkit.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/real_program.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::RunProgram;
using testing_support::TempDir;

void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    testing_support::WriteBytes(path, std::vector<u8>(text.begin(), text.end()));
}

std::string ReadText(const std::string& path) {
    const std::vector<u8> bytes = testing_support::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What an X selection holds, "" when nobody offers it.
std::string Selection(const char* which) {
    const auto r = RunProgram({"/usr/bin/xclip", "-o", "-selection", which});
    return r.exitCode == 0 ? r.out : "";
}

TEST(RealBuilderWindow, ComesUpWithItsSavedPathsBuildsThroughItsButtonAndClosesCleanly) {
    TempDir dir;
    // The kit: the program, head.sh and res/ but for the emulator, which a
    // build does not run.
    const std::string kit = dir.Path("kit dir");
    fs::create_directories(kit + "/res");
    const fs::path built(PACK_KIT_DIR);
    for (const char* file : {"TavikBuilder", "head.sh"}) fs::copy(built / file, kit + "/" + file);
    for (const fs::directory_entry& entry : fs::directory_iterator(built / "res"))
        if (entry.path().filename() != "Mirelo")
            fs::copy(entry.path(), fs::path(kit) / "res" / entry.path().filename(), fs::copy_options::recursive);
    const std::string source = dir.Path("my books");
    const std::string image = dir.Path("out dir/my image.gba");
    WriteText(source + "/Notes.txt", "Hello from the harbour.\n");
    WriteText(source + "/Letters/First.txt", "Dear reader,\n");
    fs::create_directories(dir.Path("out dir"));
    const std::string settings = "; the test's paths\nSrcFolder=" + source + "\nDestRom=" + image + "\n";
    WriteText(kit + "/TavikBuilder.ini", settings);

    testing_support::RunningProgram builder({kit + "/TavikBuilder"}, dir.Path("builder.log"));
    ASSERT_TRUE(builder.Started());
    const std::string window = testing_support::WaitForWindow("^Tavik ROM - Builder V1\\.0$");
    ASSERT_FALSE(window.empty()) << "no window came up\n" << builder.Output();
    testing_support::ActivateWindow(window);
    // The source box has the focus: selecting its text offers it.
    testing_support::PressKeys({"ctrl+a"});
    EXPECT_EQ(Selection("primary"), source);
    testing_support::SaveScreenForInspection("builder-at-start.png");

    testing_support::PressKeys({"alt+b"});  // 编译(&B)
    const auto geometry = testing_support::GeometryOf(window);
    ASSERT_TRUE(geometry);
    // The output pane fills the bottom of the window: what it shows, copied
    // as a user would.
    const auto pane = [&] {
        testing_support::ClickInWindow(window, geometry->width / 2, geometry->height - 30);
        testing_support::PressKeys({"ctrl+a", "ctrl+c"});
        return Selection("clipboard");
    };
    std::string shown;
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!Contains(shown, "Error(s):") && std::chrono::steady_clock::now() < end) shown = pane();
    ASSERT_TRUE(Contains(shown, "Error(s): 0  warning(s): 0")) << "the build did not end in time:\n" << shown;
    EXPECT_TRUE(Contains(shown, "TavikBuilder: packing " + source + "\n          into " + image + "\n")) << shown;
    EXPECT_TRUE(Contains(shown, "\\Letters\\First.txt")) << shown;
    EXPECT_TRUE(Contains(shown, "\\Notes.txt")) << shown;
    EXPECT_GT(fs::file_size(image), 0u);
    EXPECT_EQ(ReadText(kit + "/TavikBuilder.ini"), settings) << "Build keeps the same paths on their lines";
    testing_support::SaveScreenForInspection("builder-after-build.png");

    testing_support::PressKeys({"alt+F4"});
    const auto status = builder.WaitForExit(20s);
    ASSERT_TRUE(status) << "still running after its window was closed";
    EXPECT_EQ(*status, 0) << builder.Output();
    EXPECT_EQ(testing_support::ToolkitComplaints(builder.Output()), std::vector<std::string>{}) << builder.Output();
}

TEST(RealBuilderStart, WithoutADisplaySaysWhichAndEndsWithStatusThree) {
    std::vector<testing_support::NoDisplayCase> cases = testing_support::NoDisplayCases();
    // GTK, left to choose, tries Wayland first.
    cases.push_back({{"DISPLAY", "GDK_BACKEND", "WAYLAND_DISPLAY=no-such-wayland"},
                     "WAYLAND_DISPLAY=no-such-wayland, DISPLAY is not set"});
    for (const testing_support::NoDisplayCase& c : cases) {
        SCOPED_TRACE(c.tried);
        const auto r = RunProgram({"/usr/bin/timeout", "60", std::string(PACK_KIT_DIR) + "/TavikBuilder"}, c.env);
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_EQ(r.err, "TavikBuilder: no display could be opened (" + c.tried + ")\n");
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
