// The debugger's ten tool windows, seen from the main window: the View
// menu's commands, the refresh after frames and commands, placement with
// the main window, and the console that receives the log.
//
// The windows themselves are not built yet: every window stays closed and
// these calls do nothing, so the main window already calls them where they
// belong.
#pragma once

#include <string>

class EmuApp;

namespace tool_windows {

constexpr int kCount = 10;
// Window indexes (View menu command - 32850).
constexpr int kCpu = 0, kDisasm = 1, kMemory = 2, kPalette = 3, kScreen = 4, kSprites = 5, kConsole = 6,
              kIoRegs = 7, kVram = 8, kSource = 9;

// A window's placement as the settings file keeps it. These are the window
// object's own fields: an open window keeps them current (on every move
// and size, and before it closes), and they survive its closing, so a
// window closed at exit keeps what the file held.
struct WindowPlacement {
    bool open = false;  // open now; at start-up, to be opened
    int x = 300, y = 200;
    int width = 0, height = 0;  // resizable windows only; 0 = none saved
};
WindowPlacement& Placement(int index);
// The window's name in its settings keys ("Debug%s", "%sWindowXpos", ...).
const char* SettingsName(int index);
// Whether the user may resize it (its placement then includes the size).
bool Resizable(int index);

// Once at start-up, before the settings are read.
void CreateDebugWindows(EmuApp& app);
// At shut-down: every window closed and its object gone.
void DestroyDebugWindows();

void OpenDebugWindow(int index);
void CloseDebugWindow(int index, bool callClose);
void ToggleDebugWindow(int index);
bool IsOpen(int index);
// Refreshes every open window; nothing without a cartridge.
void UpdateDebugWindows();

// The main window was minimised (hide them all) or restored (show them).
void HideAll();
void ShowAll();
// Keeps every tool window above other programs' windows, or not.
void SetOnTop(bool onTop);
// Brings every tool window in front of other windows once.
void RaiseAll();
// False when a window (the source editor with unsaved files) refuses to
// let the program close.
bool AllowClose();

}  // namespace tool_windows

// The log console: the open Console window registers itself and gets every
// core log line on the UI thread.
class LogConsole {
public:
    virtual ~LogConsole() = default;
    virtual void AppendLogLine(const std::string& line) = 0;
    virtual void ClearLogList() = 0;
};
// Null when the console is closed: lines are then dropped.
void SetLogConsole(LogConsole* console);
LogConsole* GetLogConsole();
