// Test support for the programs as a user starts them: a built program runs
// as its own process on the test's X server (run_gui_test gives it one),
// is driven through the X server with xdotool and looked at through
// screenshots (ImageMagick).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/types.h"
#include "tests/support/files.h"

namespace testing_support {

// A program started in the background, its standard output and error both
// going to one log file. Killed at the end when still running.
class RunningProgram {
public:
    // extraEnv entries NAME=VALUE replace the inherited ones, entries NAME
    // leave them out. In the
    // sanitizer build the program's leaks are not checked (the in-process
    // tests check them, knowing the system libraries' lifelong caches): only
    // its exit status counts here.
    RunningProgram(const std::vector<std::string>& argv, const std::string& log,
                   const std::vector<std::string>& extraEnv = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return pid_ > 0; }
    int Pid() const { return pid_; }
    // The exit status once it ended within the limit; -1 when a signal
    // ended it (EndSignal() says which).
    std::optional<int> WaitForExit(std::chrono::milliseconds limit);
    int EndSignal() const { return signal_; }
    // Sends it a signal; false when it has ended.
    bool Send(int sig);
    // What it has written so far.
    std::string Output() const;

private:
    int pid_ = -1;
    std::string log_;
    std::optional<int> status_;
    int signal_ = 0;
};

// The lines of a program's output that report a toolkit fault: a failed wx
// assertion, or GTK's and GLib's warnings and criticals. Each one is a fault
// of ours to mend.
std::vector<std::string> ToolkitComplaints(const std::string& output);

// The environments that leave a program no display to open, each with the
// words that say which display it tried: DISPLAY unset, empty, and naming
// an X server that does not run (WAYLAND_DISPLAY unset in each).
struct NoDisplayCase {
    std::vector<std::string> env;  // entries for RunProgram's extraEnv
    std::string tried;              // "DISPLAY is not set", "DISPLAY=:7000", ...
};
std::vector<NoDisplayCase> NoDisplayCases();

// The X id of a shown window whose title matches the pattern (a regular
// expression, as xdotool takes it), once one shows; "" when none does in
// time.
std::string WaitForWindow(const std::string& titlePattern, std::chrono::seconds limit = std::chrono::seconds(20));
// Gives the window the keyboard focus: through the window manager when one
// runs, else directly (a bare server has nobody to ask).
void ActivateWindow(const std::string& id);
// Types keys (xdotool key names, "alt+F4", "ctrl+a", ...) into the window
// that has the focus.
void PressKeys(const std::vector<std::string>& keys);
// Clicks the left button at (x, y) of the window's inside.
void ClickInWindow(const std::string& id, int x, int y);

// A window's inside on the screen.
struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};
std::optional<WindowGeometry> GeometryOf(const std::string& id);

// A picture as 8-bit RGB.
struct RgbImage {
    int width = 0, height = 0;
    std::vector<u8> rgb;
    const u8* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};
// Any picture file, through ImageMagick; `scratch` holds what that needs.
std::optional<RgbImage> ReadRgb(const std::string& picture, const TempDir& scratch);
// The whole screen now.
std::optional<RgbImage> ScreenNow(const TempDir& scratch);
// Saves the whole screen as a PNG file named name in $MIRELO_SHOT_DIR, for a
// person to look at; nothing when no folder is named.
void SaveScreenForInspection(const std::string& name);
// Whether a window manager runs on the test's X server.
bool WindowManagerRuns();

}  // namespace testing_support
