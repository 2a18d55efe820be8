// The program as a user starts it: build/bin/Mirelo CART under a window
// manager and on a bare X server, its picture compared pixel for pixel with
// the headless runner's PNG of the same frame at zoom 1 and 2, Ctrl+F12
// putting that picture on the clipboard for other programs, and Alt+F4
// ending it with status 0.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/real_program.h"

namespace {

using namespace std::chrono_literals;
using testing_support::RgbImage;
using testing_support::RunningProgram;
using testing_support::RunProgram;
using testing_support::TempDir;

constexpr int kWidth = 240, kHeight = 160;

// Where the frame stands in the screenshot, each pixel `zoom` x `zoom`
// times: the top-left corner of an exact match, if there is one.
std::optional<std::pair<int, int>> FindFrame(const RgbImage& shot, const RgbImage& frame, int zoom) {
    const int w = kWidth * zoom, h = kHeight * zoom;
    auto matches = [&](int x0, int y0) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (std::memcmp(shot.At(x0 + x, y0 + y), frame.At(x / zoom, y / zoom), 3) != 0) return false;
        return true;
    };
    for (int y0 = 0; y0 + h <= shot.height; ++y0)
        for (int x0 = 0; x0 + w <= shot.width; ++x0)
            if (std::memcmp(shot.At(x0, y0), frame.At(0, 0), 3) == 0 &&
                std::memcmp(shot.At(x0 + zoom, y0), frame.At(1, 0), 3) == 0 && matches(x0, y0))
                return std::make_pair(x0, y0);
    return std::nullopt;
}

// Mirelo with its settings in a file of the test's own.
class Mirelo : public RunningProgram {
public:
    Mirelo(const std::vector<std::string>& args, const TempDir& dir)
        : RunningProgram(Argv(args), dir.Path("mirelo.log"), {"MIRELO_SETTINGS=" + dir.Path("mirelo.ini")}) {}

private:
    static std::vector<std::string> Argv(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {std::string(MIRELO_BIN_DIR) + "/Mirelo"};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
};

// Screenshots until the frame shows up at that zoom.
std::optional<std::pair<int, int>> WaitForFrame(const RgbImage& frame, int zoom, const TempDir& dir) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end)
        if (auto screen = testing_support::ScreenNow(dir))
            if (auto where = FindFrame(*screen, frame, zoom)) return where;
    return std::nullopt;
}

void ExpectNoToolkitComplaint(const RunningProgram& program) {
    EXPECT_EQ(testing_support::ToolkitComplaints(program.Output()), std::vector<std::string>{}) << program.Output();
}

// The picture the headless runner shows after 30 frames of test cartridge
// `name`.
std::optional<RgbImage> HeadlessFrame(const std::string& name, const TempDir& dir) {
    const std::string png = dir.Path("headless.png");
    const std::string cart = std::string(MIRELO_CART_DIR) + "/" + name;
    if (testing_support::RunHeadless(testing_support::ShellQuote(cart) + " --frames 30 --png " +
                                     testing_support::ShellQuote(png))
            .exitCode != 0)
        return std::nullopt;
    return testing_support::ReadRgb(png, dir);
}

// Waits for the main window of the program running test cartridge `name`
// and activates it: false when it does not appear.
bool ActivateMainWindow(const std::string& name) {
    const std::string window = testing_support::WaitForWindow("^MIRELO - " + name + "$");
    if (window.empty()) return false;
    testing_support::ActivateWindow(window);
    return true;
}

// Alt+F4 ends the program with status 0, and nothing on its way out (or
// before) drew a complaint from the toolkit.
void QuitWithAltF4(RunningProgram& mirelo) {
    testing_support::PressKeys({"alt+F4"});
    const auto status = mirelo.WaitForExit(20s);
    ASSERT_TRUE(status) << "still running after Alt+F4";
    EXPECT_EQ(*status, 0) << mirelo.Output();
    ExpectNoToolkitComplaint(mirelo);
}

TEST(RealWindow, ShowsTheHeadlessRunnersPictureAtZoomOneAndTwoAndQuitsWithAltF4) {
    TempDir dir;
    const std::string cart = std::string(MIRELO_CART_DIR) + "/app_picture.gba";
    const auto frame = HeadlessFrame("app_picture.gba", dir);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width, kWidth);

    Mirelo mirelo({cart}, dir);
    ASSERT_TRUE(mirelo.Started());
    ASSERT_TRUE(ActivateMainWindow("app_picture.gba"));

    EXPECT_TRUE(WaitForFrame(*frame, 1, dir)) << "zoom 1";
    // Window > Zoom x 2, by the menu's keys.
    testing_support::PressKeys({"alt+w", "2"});
    EXPECT_TRUE(WaitForFrame(*frame, 2, dir)) << "zoom 2";
    QuitWithAltF4(mirelo);
}

// A window that nothing activates (a server without a window manager has
// nobody to do it, and the pointer is elsewhere) runs its game all the same.
TEST(RealWindow, RunsTheGameBeforeAnythingActivatesTheWindow) {
    TempDir dir;
    const std::string cart = std::string(MIRELO_CART_DIR) + "/app_picture.gba";
    const auto frame = HeadlessFrame("app_picture.gba", dir);
    ASSERT_TRUE(frame);
    RunProgram({"/usr/bin/xdotool", "mousemove", "0", "0"});

    Mirelo mirelo({cart}, dir);
    ASSERT_TRUE(mirelo.Started());
    EXPECT_TRUE(WaitForFrame(*frame, 1, dir)) << "the game's picture never came";
    ExpectNoToolkitComplaint(mirelo);
}

// Ctrl+F12 (Save to clipboard) in the running program: another program
// pastes the screen's picture, and the program ends normally afterwards,
// writing its settings.
TEST(RealWindow, CtrlF12PutsTheScreenOnTheClipboardForOtherPrograms) {
    TempDir dir;
    const std::string cart = std::string(MIRELO_CART_DIR) + "/capture_pattern.gba";
    const auto frame = HeadlessFrame("capture_pattern.gba", dir);
    ASSERT_TRUE(frame);

    Mirelo mirelo({cart}, dir);
    ASSERT_TRUE(mirelo.Started());
    ASSERT_TRUE(ActivateMainWindow("capture_pattern.gba"));
    ASSERT_TRUE(WaitForFrame(*frame, 1, dir)) << "the picture is not on the screen";

    testing_support::PressKeys({"ctrl+F12"});
    // The clipboard offers a picture once the program has taken it.
    const auto end = std::chrono::steady_clock::now() + 20s;
    bool offered = false;
    while (!offered && std::chrono::steady_clock::now() < end) {
        const auto targets = RunProgram({"/usr/bin/xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"});
        offered = targets.exitCode == 0 && targets.out.find("image/png") != std::string::npos;
    }
    ASSERT_TRUE(offered) << "the clipboard offers no picture";
    const auto pasted = RunProgram({"/usr/bin/xclip", "-selection", "clipboard", "-t", "image/png", "-o"});
    ASSERT_EQ(pasted.exitCode, 0) << pasted.err;
    ASSERT_FALSE(pasted.out.empty()) << "the clipboard gave nothing";
    const std::string file = dir.Path("pasted.png");
    testing_support::WriteBytes(file, std::vector<u8>(pasted.out.begin(), pasted.out.end()));
    const auto picture = testing_support::ReadRgb(file, dir);
    ASSERT_TRUE(picture) << "not a picture";
    ASSERT_EQ(picture->width, kWidth);
    ASSERT_EQ(picture->height, kHeight);
    EXPECT_TRUE(picture->rgb == frame->rgb) << "the pasted picture is not the screen's";

    QuitWithAltF4(mirelo);
    EXPECT_FALSE(testing_support::ReadBytes(dir.Path("mirelo.ini")).empty()) << "the settings were not written";
}

// The source editor, open from the settings, comes up with the program
// without a word from the toolkit: a window manager first hears of a window
// when it shows, which is where a frame laid out at a size that cannot hold
// its menu bar made GTK complain.
TEST(RealWindow, TheSourceEditorOpenFromTheSettingsComesUpWithoutToolkitComplaints) {
    TempDir dir;
    testing_support::WriteBytes(dir.Path("mirelo.ini"), [] {
        const std::string text = "[SCREEN]\nDebugSource=1\nSourceWindowXpos=420\nSourceWindowYpos=60\n";
        return std::vector<u8>(text.begin(), text.end());
    }());
    Mirelo mirelo({}, dir);
    ASSERT_TRUE(mirelo.Started());
    ASSERT_FALSE(testing_support::WaitForWindow("^C/C\\+\\+ SOURCE$").empty()) << "no source editor";
    const std::string main = testing_support::WaitForWindow("^MIRELO$");
    ASSERT_FALSE(main.empty()) << "no main window";
    testing_support::SaveScreenForInspection(testing_support::WindowManagerRuns() ? "source-editor-at-start.png"
                                                                                   : "source-editor-at-start-bare.png");
    testing_support::ActivateWindow(main);
    QuitWithAltF4(mirelo);
}

}  // namespace
