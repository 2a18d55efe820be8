// The program as a user starts it: build/bin/Mirelo CART under a window
// manager and on a bare X server, its picture compared pixel for pixel with
// the headless runner's PNG of the same frame at zoom 1 and 2, Ctrl+F12
// putting that picture on the clipboard for other programs, and Alt+F4
// ending it with status 0.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using testing_support::RunProgram;
using testing_support::TempDir;

constexpr int kWidth = 240, kHeight = 160;

struct Image {
    int width = 0, height = 0;
    std::vector<u8> rgb;
    const u8* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Any picture as 8-bit RGB, through ImageMagick.
std::optional<Image> ReadRgb(const std::string& picture, const TempDir& dir) {
    const auto size = RunProgram({"/usr/bin/identify", "-format", "%w %h", picture});
    Image image;
    if (size.exitCode != 0 || std::sscanf(size.out.c_str(), "%d %d", &image.width, &image.height) != 2)
        return std::nullopt;
    const std::string raw = dir.Path("picture.rgb");
    if (RunProgram({"/usr/bin/convert", picture, "-depth", "8", "rgb:" + raw}).exitCode != 0) return std::nullopt;
    image.rgb = testing_support::ReadBytes(raw);
    if (image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3) return std::nullopt;
    return image;
}

// Where the frame stands in the screenshot, each pixel `zoom` x `zoom`
// times: the top-left corner of an exact match, if there is one.
std::optional<std::pair<int, int>> FindFrame(const Image& shot, const Image& frame, int zoom) {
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

class Program {
public:
    Program(const std::vector<std::string>& argv, const std::string& log, const std::string& settings) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> copy = argv;
        std::vector<char*> args;
        for (std::string& a : copy) args.push_back(a.data());
        args.push_back(nullptr);
        // In the sanitizer build the program's leaks are checked by the
        // in-process tests, which know the system libraries' lifelong
        // caches; here only its exit status counts.
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0 && std::strncmp(*e, "MIRELO_SETTINGS=", 16) != 0)
                env.emplace_back(*e);
        env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
        env.emplace_back("MIRELO_SETTINGS=" + settings);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return pid_ > 0; }
    // The exit status once it ended within the limit; -1 when killed by a
    // signal.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!status_ && std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_)
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            else
                std::this_thread::sleep_for(20ms);
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Screenshots until the frame shows up at that zoom.
std::optional<std::pair<int, int>> WaitForFrame(const Image& frame, int zoom, const TempDir& dir) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        const std::string shot = dir.Path("screen.png");
        if (RunProgram({"/usr/bin/import", "-window", "root", shot}).exitCode == 0)
            if (auto image = ReadRgb(shot, dir))
                if (auto where = FindFrame(*image, frame, zoom)) return where;
    }
    return std::nullopt;
}

// Gives the window the keyboard focus: through the window manager when one
// runs, else directly (a bare server has nobody to ask).
void Activate(const std::string& id) {
    if (RunProgram({"/usr/bin/xdotool", "windowactivate", "--sync", id}).exitCode != 0)
        RunProgram({"/usr/bin/xdotool", "windowfocus", "--sync", id});
}

// The program's standard error and output must hold no report of a failed
// toolkit assertion: each one is a fault to mend.
void ExpectNoToolkitAssertion(const std::string& log) {
    const std::vector<u8> bytes = testing_support::ReadBytes(log);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find("assert"), std::string::npos) << text;
}

// The picture the headless runner shows after 30 frames of test cartridge
// `name`.
std::optional<Image> HeadlessFrame(const std::string& name, const TempDir& dir) {
    const std::string png = dir.Path("headless.png");
    const std::string cart = std::string(MIRELO_CART_DIR) + "/" + name;
    if (testing_support::RunHeadless(testing_support::ShellQuote(cart) + " --frames 30 --png " +
                                     testing_support::ShellQuote(png))
            .exitCode != 0)
        return std::nullopt;
    return ReadRgb(png, dir);
}

// Waits for the main window of the program running test cartridge `name`
// and activates it: false when it does not appear.
bool ActivateMainWindow(const std::string& name) {
    const auto window = RunProgram(
        {"/usr/bin/timeout", "20", "/usr/bin/xdotool", "search", "--sync", "--name", "^MIRELO - " + name + "$"});
    if (window.exitCode != 0) return false;
    Activate(window.out.substr(0, window.out.find('\n')));
    return true;
}

TEST(RealWindow, ShowsTheHeadlessRunnersPictureAtZoomOneAndTwoAndQuitsWithAltF4) {
    TempDir dir;
    const std::string cart = std::string(MIRELO_CART_DIR) + "/app_picture.gba";
    const auto frame = HeadlessFrame("app_picture.gba", dir);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width, kWidth);

    Program mirelo({std::string(MIRELO_BIN_DIR) + "/Mirelo", cart}, dir.Path("mirelo.log"), dir.Path("mirelo.ini"));
    ASSERT_TRUE(mirelo.Started());
    ASSERT_TRUE(ActivateMainWindow("app_picture.gba"));

    EXPECT_TRUE(WaitForFrame(*frame, 1, dir)) << "zoom 1";
    // Window > Zoom x 2, by the menu's keys.
    RunProgram({"/usr/bin/xdotool", "key", "--clearmodifiers", "alt+w"});
    RunProgram({"/usr/bin/xdotool", "key", "2"});
    EXPECT_TRUE(WaitForFrame(*frame, 2, dir)) << "zoom 2";

    RunProgram({"/usr/bin/xdotool", "key", "--clearmodifiers", "alt+F4"});
    const auto status = mirelo.WaitForExit(20s);
    ASSERT_TRUE(status) << "still running after Alt+F4";
    EXPECT_EQ(*status, 0) << testing_support::ShellQuote(dir.Path("mirelo.log"));
    ExpectNoToolkitAssertion(dir.Path("mirelo.log"));
}

// A window that nothing activates (a server without a window manager has
// nobody to do it, and the pointer is elsewhere) runs its game all the same.
TEST(RealWindow, RunsTheGameBeforeAnythingActivatesTheWindow) {
    TempDir dir;
    const std::string cart = std::string(MIRELO_CART_DIR) + "/app_picture.gba";
    const auto frame = HeadlessFrame("app_picture.gba", dir);
    ASSERT_TRUE(frame);
    RunProgram({"/usr/bin/xdotool", "mousemove", "0", "0"});

    Program mirelo({std::string(MIRELO_BIN_DIR) + "/Mirelo", cart}, dir.Path("mirelo.log"), dir.Path("mirelo.ini"));
    ASSERT_TRUE(mirelo.Started());
    EXPECT_TRUE(WaitForFrame(*frame, 1, dir)) << "the game's picture never came";
    ExpectNoToolkitAssertion(dir.Path("mirelo.log"));
}

// Ctrl+F12 (Save to clipboard) in the running program: another program
// pastes the screen's picture, and the program ends normally afterwards,
// writing its settings.
TEST(RealWindow, CtrlF12PutsTheScreenOnTheClipboardForOtherPrograms) {
    TempDir dir;
    const std::string cart = std::string(MIRELO_CART_DIR) + "/capture_pattern.gba";
    const auto frame = HeadlessFrame("capture_pattern.gba", dir);
    ASSERT_TRUE(frame);

    Program mirelo({std::string(MIRELO_BIN_DIR) + "/Mirelo", cart}, dir.Path("mirelo.log"), dir.Path("mirelo.ini"));
    ASSERT_TRUE(mirelo.Started());
    ASSERT_TRUE(ActivateMainWindow("capture_pattern.gba"));
    ASSERT_TRUE(WaitForFrame(*frame, 1, dir)) << "the picture is not on the screen";

    RunProgram({"/usr/bin/xdotool", "key", "--clearmodifiers", "ctrl+F12"});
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
    const auto picture = ReadRgb(file, dir);
    ASSERT_TRUE(picture) << "not a picture";
    ASSERT_EQ(picture->width, kWidth);
    ASSERT_EQ(picture->height, kHeight);
    EXPECT_TRUE(picture->rgb == frame->rgb) << "the pasted picture is not the screen's";

    RunProgram({"/usr/bin/xdotool", "key", "--clearmodifiers", "alt+F4"});
    const auto status = mirelo.WaitForExit(20s);
    ASSERT_TRUE(status) << "still running after Alt+F4";
    EXPECT_EQ(*status, 0);
    EXPECT_FALSE(testing_support::ReadBytes(dir.Path("mirelo.ini")).empty()) << "the settings were not written";
    ExpectNoToolkitAssertion(dir.Path("mirelo.log"));
}

}  // namespace
