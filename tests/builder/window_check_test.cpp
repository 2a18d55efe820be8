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
#include <memory>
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

// The kit in dir/"kit dir": the program, head.sh and res/ but for the
// emulator, which a build does not run. Returns its folder.
std::string CopyKit(const TempDir& dir) {
    const std::string kit = dir.Path("kit dir");
    fs::create_directories(kit + "/res");
    const fs::path built(PACK_KIT_DIR);
    for (const char* file : {"TavikBuilder", "head.sh"}) fs::copy(built / file, kit + "/" + file);
    for (const fs::directory_entry& entry : fs::directory_iterator(built / "res"))
        if (entry.path().filename() != "Mirelo")
            fs::copy(entry.path(), fs::path(kit) / "res" / entry.path().filename(), fs::copy_options::recursive);
    return kit;
}

// What the output pane shows, copied as a user would: a click into it
// (it fills the bottom of the window), select all, copy.
std::string PaneText(const std::string& window, const testing_support::WindowGeometry& geometry) {
    testing_support::ClickInWindow(window, geometry.width / 2, geometry.height - 30);
    testing_support::PressKeys({"ctrl+a", "ctrl+c"});
    return Selection("clipboard");
}

TEST(RealBuilderWindow, ComesUpWithItsSavedPathsBuildsThroughItsButtonAndClosesCleanly) {
    TempDir dir;
    const std::string kit = CopyKit(dir);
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
    std::string shown;
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!Contains(shown, "Error(s):") && std::chrono::steady_clock::now() < end) shown = PaneText(window, *geometry);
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

// A folder with Chinese names whose build fails at its end: a file size
// limit, which the builder passes on to TavikPack, stops the image after the
// listing's first files. The pane shows the listing and the reason whole
// (its size column lined up, the reason wrapped: see the screenshot).
TEST(RealBuilderWindow, ShowsAListingWithChineseNamesAndAFailuresReasonWhole) {
    TempDir dir;
    const std::string kit = CopyKit(dir);
    const std::string source = dir.Path("my books");
    const std::string image = dir.Path("out dir/my image.gba");
    const std::string story = "\xE6\x95\x85\xE4\xBA\x8B";  // 故事
    // 灯塔的故事
    const std::string lighthouse = "\xE7\x81\xAF\xE5\xA1\x94\xE7\x9A\x84\xE6\x95\x85\xE4\xBA\x8B.txt";
    const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87\xE5\x90\x8D\xE5\xAD\x97.txt";  // 中文名字
    const std::string mixed = "\xE6\xB7\xB7\xE5\x90\x88 Mixed.txt";                 // 混合
    // 第①章→※, symbols the font draws wider than their column
    const std::string symbols = "\xE7\xAC\xAC\xE2\x91\xA0\xE7\xAB\xA0\xE2\x86\x92\xE2\x80\xBB.txt";
    // 龙: sorted last, and too large for the limit.
    const std::string large = "\xE9\xBE\x99 large.txt";
    WriteText(source + "/" + story + "/" + lighthouse, "The keeper climbed the stairs.\n");
    WriteText(source + "/Notes.txt", "Hello from the harbour.\n");
    WriteText(source + "/" + chinese, "\xE4\xBD\xA0\xE5\xA5\xBD\n");
    WriteText(source + "/" + mixed, "mixed\n");
    WriteText(source + "/" + symbols, "symbols\n");
    WriteText(source + "/" + large, std::string(64 << 10, 'x'));
    fs::create_directories(dir.Path("out dir"));
    WriteText(image, "the previous image");
    WriteText(kit + "/TavikBuilder.ini", "SrcFolder=" + source + "\nDestRom=" + image + "\n");

    // Room for the base image, the reader's files and the small files only.
    unsigned long room = 0x70000 + (16 << 10);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kit + "/res/.shell"))
        room += 272 + (entry.is_regular_file() ? entry.file_size() + 1 : 0);
    std::unique_ptr<testing_support::RunningProgram> builder;
    {
        testing_support::FileSizeLimit limit(room);
        ASSERT_TRUE(limit.Ok());
        builder = std::make_unique<testing_support::RunningProgram>(std::vector<std::string>{kit + "/TavikBuilder"},
                                                                    dir.Path("builder.log"));
    }
    ASSERT_TRUE(builder->Started());
    const std::string window = testing_support::WaitForWindow("^Tavik ROM - Builder V1\\.0$");
    ASSERT_FALSE(window.empty()) << "no window came up\n" << builder->Output();
    testing_support::ActivateWindow(window);
    testing_support::PressKeys({"alt+b"});  // 编译(&B)
    const auto geometry = testing_support::GeometryOf(window);
    ASSERT_TRUE(geometry);
    const std::string reason =
        "TavikPack: cannot write the image for " + image + ": File too large; " + image + " is left as it was\n";
    std::string shown;
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!Contains(shown, reason) && std::chrono::steady_clock::now() < end) shown = PaneText(window, *geometry);
    ASSERT_TRUE(Contains(shown, reason)) << "the build did not fail in time:\n" << shown;
    for (const std::string& name : {story + "\\" + lighthouse, chinese, mixed, symbols, std::string("Notes.txt")})
        EXPECT_TRUE(Contains(shown, "\\" + name + " ")) << name << "\n" << shown;
    EXPECT_EQ(ReadText(image), "the previous image");
    // The pane at the end of its text, unselected, as the build left it.
    testing_support::PressKeys({"ctrl+End"});
    testing_support::SaveScreenForInspection("builder-chinese-names-failed.png");

    testing_support::PressKeys({"alt+F4"});
    const auto status = builder->WaitForExit(20s);
    ASSERT_TRUE(status) << "still running after its window was closed";
    EXPECT_EQ(*status, 0) << builder->Output();
    EXPECT_EQ(testing_support::ToolkitComplaints(builder->Output()), std::vector<std::string>{}) << builder->Output();
}

}  // namespace
