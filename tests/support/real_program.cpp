/*
 * Runs a program as a child process with its output in a log file, and drives and inspects the X
 * display by running command-line tools through RunProgram. A RunningProgram owns its child:
 * WaitForExit collects the exit status and stores it, and from then on the pid is no longer
 * signalled or waited for. The window helpers pass around the textual id that WaitForWindow
 * returns. Pictures are converted to a raw RGB file in the caller's scratch folder and read back
 * from there.
 */
#include "tests/support/real_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/support/child_process.h"

namespace testing_support {

using namespace std::chrono_literals;

RunningProgram::RunningProgram(const std::vector<std::string>& argv, const std::string& log,
                               const std::vector<std::string>& extraEnv)
    : log_(log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // This comes after descriptor 1 is opened on the log. Duplicating it, rather than opening the
    // log twice, gives both streams one file offset, so neither overwrites the other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    // The pointers refer to the strings in copy, which must not change before the spawn; the list
    // ends with a null pointer, as exec requires. The environment below is built the same way.
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);

    std::vector<std::string> extra = extraEnv;
    extra.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<std::string> env = EnvironmentWith(extra);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the first argument must be a path to the program. On
    // failure pid_ stays -1, which makes WaitForExit, Send and the destructor do nothing to any
    // process.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
}

RunningProgram::~RunningProgram() {
    // Once the status has been collected the system may give the pid to another process, so it is
    // killed only before that. The wait after the kill keeps a zombie from staying behind.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// Polls about every 20 ms and returns empty when the limit passes, after which it can be called
// again. Once a status is stored, later calls return it at once. A limit of zero does not poll at
// all.
std::optional<int> RunningProgram::WaitForExit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0 && !status_ && std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // Exit code 3 stores status 3 and signal 0; an end by SIGTERM stores -1 and 15.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        } else
            std::this_thread::sleep_for(20ms);
    }
    return status_;
}

// Goes by the stored status, so an end counts here once WaitForExit has collected it.
bool RunningProgram::Send(int sig) { return pid_ > 0 && !status_ && kill(pid_, sig) == 0; }

std::string RunningProgram::Output() const {
    const std::vector<u8> bytes = ReadBytes(log_);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> ToolkitComplaints(const std::string& output) {
    std::vector<std::string> complaints;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        for (const char* mark : {"assert", "-CRITICAL **", "-WARNING **"})
            if (line.find(mark) != std::string::npos) {
                // A line holding several marks is listed once.
                complaints.push_back(line);
                break;
            }
    return complaints;
}

std::vector<NoDisplayCase> NoDisplayCases() {
    // A display number no server has taken: no socket, no lock file.
    int number = 7000;
    auto taken = [](int n) {
        const std::string id = std::to_string(n);
        return std::filesystem::exists("/tmp/.X11-unix/X" + id) || std::filesystem::exists("/tmp/.X" + id + "-lock");
    };
    while (taken(number)) ++number;
    const std::string nowhere = std::string(":").append(std::to_string(number));
    return {
        {{"DISPLAY", "WAYLAND_DISPLAY"}, "DISPLAY is not set"},
        {{"DISPLAY=", "WAYLAND_DISPLAY"}, "DISPLAY is empty"},
        {{"DISPLAY=" + nowhere, "WAYLAND_DISPLAY"}, "DISPLAY=" + nowhere},
    };
}

std::string WaitForWindow(const std::string& titlePattern, std::chrono::seconds limit) {
    // With --sync the search blocks until a window matches, so timeout bounds it and its failing
    // exit code becomes "". A limit of 0 would switch that bound off. Several windows may match,
    // one id a line; the first is taken.
    const RunResult found = RunProgram({"/usr/bin/timeout", std::to_string(limit.count()), "/usr/bin/xdotool", "search",
                                        "--sync", "--onlyvisible", "--name", titlePattern});
    if (found.exitCode != 0) return "";
    return found.out.substr(0, found.out.find('\n'));
}

void ActivateWindow(const std::string& id) {
    if (RunProgram({"/usr/bin/xdotool", "windowactivate", "--sync", id}).exitCode != 0)
        RunProgram({"/usr/bin/xdotool", "windowfocus", "--sync", id});
}

void PressKeys(const std::vector<std::string>& keys) {
    // Each key gets its own xdotool run, finished before the next starts, which keeps the order.
    // Modifiers already held are lifted for the keystroke, so they do not alter it.
    for (const std::string& key : keys) RunProgram({"/usr/bin/xdotool", "key", "--clearmodifiers", key});
}

void ClickInWindow(const std::string& id, int x, int y) {
    // Without --sync, which waits for the pointer to move, for ever when it
    // is there already; the server takes the click after the move all the
    // same.
    RunProgram({"/usr/bin/xdotool", "mousemove", "--window", id, std::to_string(x), std::to_string(y), "click", "1"});
}

std::optional<WindowGeometry> GeometryOf(const std::string& id) {
    const RunResult r = RunProgram({"/usr/bin/xdotool", "getwindowgeometry", "--shell", id});
    if (r.exitCode != 0) return std::nullopt;
    WindowGeometry g;
    int found = 0;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = line.substr(0, eq);
        // A line "WIDTH=640" splits into the name WIDTH and the value 640; names outside the four
        // below are ignored.
        const int value = std::atoi(line.c_str() + eq + 1);
        for (auto [key, field] : {std::pair{"X", &g.x}, {"Y", &g.y}, {"WIDTH", &g.width}, {"HEIGHT", &g.height}})
            if (name == key) *field = value, ++found;
    }
    // A missing field would keep its default 0 and pass for a real position or size, so all four
    // must have been read.
    if (found != 4) return std::nullopt;
    return g;
}

std::optional<RgbImage> ReadRgb(const std::string& picture, const TempDir& scratch) {
    const RunResult size = RunProgram({"/usr/bin/identify", "-format", "%w %h", picture});
    RgbImage image;
    if (size.exitCode != 0 || std::sscanf(size.out.c_str(), "%d %d", &image.width, &image.height) != 2)
        return std::nullopt;
    const std::string raw = scratch.Path("picture.rgb");
    if (RunProgram({"/usr/bin/convert", picture, "-depth", "8", "rgb:" + raw}).exitCode != 0) return std::nullopt;
    image.rgb = ReadBytes(raw);
    // The raw file has no header or padding, just three bytes a pixel: a 4 by 2 picture must give
    // 24 bytes. RgbImage::At relies on this size, as it does no bounds check. The cast makes the
    // product size_t, so a large picture does not overflow int.
    if (image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3) return std::nullopt;
    return image;
}

std::optional<RgbImage> ScreenNow(const TempDir& scratch) {
    const std::string shot = scratch.Path("screen.png");
    if (RunProgram({"/usr/bin/import", "-window", "root", shot}).exitCode != 0) return std::nullopt;
    return ReadRgb(shot, scratch);
}

void SaveScreenForInspection(const std::string& name) {
    const char* dir = std::getenv("MIRELO_SHOT_DIR");
    if (dir == nullptr || *dir == '\0') return;
    std::error_code ec;
    // The error code form does not throw when the folder cannot be made, so a failed picture does
    // not fail the test.
    std::filesystem::create_directories(dir, ec);
    RunProgram({"/usr/bin/import", "-window", "root", (std::filesystem::path(dir) / name).string()});
}

bool WindowManagerRuns() {
    const RunResult r = RunProgram({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
    // A successful exit only shows that the query ran; the words "window id" show that the
    // property holds a window.
    return r.exitCode == 0 && r.out.find("window id") != std::string::npos;
}

}  // namespace testing_support
