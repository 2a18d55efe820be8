// The debugger's ten tool windows, seen from the rest of the program: the
// View menu's commands, the refresh after frames and commands, hiding and
// raising them with the main window, and the console that receives the log.
//
// The ten window objects (tool_window.h) belong to the application object
// (EmuApp::DebugWindows): created once at start-up, before the settings are
// read, and kept for the whole run; a window's frame exists only while it is
// open. Everything here runs on the UI thread.
#pragma once

#include <string>

class EmuApp;
class ToolWindow;

namespace tool_windows {

constexpr int kCount = 10;
// Window indexes (View menu command - 32850).
constexpr int kCpu = 0, kDisasm = 1, kMemory = 2, kPalette = 3, kScreen = 4, kSprites = 5, kConsole = 6,
              kIoRegs = 7, kVram = 8, kSource = 9;

// A window's placement as the settings file keeps it: the window object's
// own fields. An open window keeps them current (on every move and size, and
// before it closes), and they survive its closing, so a window closed at exit
// keeps what the file held.
struct WindowPlacement {
    bool open = false;  // counts as open (View-menu mark set); at start-up, to be opened
    int x = 300, y = 200;
    int width = 0, height = 0;  // client size of resizable windows; 0 = none saved
};
// The placement of a window object (created by CreateDebugWindows).
WindowPlacement& Placement(int index);
// The window's name in its settings keys ("Debug%s", "%sWindowXpos", ...).
const char* SettingsName(int index);
// Whether the user may resize it (its placement then includes the size).
bool Resizable(int index);

// Once at start-up, before the settings are read: the ten objects, closed.
// Objects that exist already are kept (with what was set on them).
void CreateDebugWindows(EmuApp& app);
// At shut-down: every frame goes (without counting as closed by the user:
// the open flags stay as the settings file got them) and the objects with it.
void DestroyDebugWindows();

// The window object of an index; null for an index out of range or before
// CreateDebugWindows.
ToolWindow* Window(int index);

// Marks the View-menu item, creates the window and, with a cartridge loaded,
// refreshes it. A window that is open already is only raised.
void OpenDebugWindow(int index);
// Clears the mark and the open flag; with callClose the frame is closed too
// (the View menu's way; the close box has closed it already). The keyboard
// focus goes back to the main window.
void CloseDebugWindow(int index, bool callClose);
void ToggleDebugWindow(int index);
bool IsOpen(int index);
// Refreshes every open window that has a frame; nothing without a cartridge.
void UpdateDebugWindows();
// Refreshes one window when it is open and has a frame (the windows refresh
// each other after edits the other one shows).
void UpdateIfShown(int index);

// The shared rule of the windows' commands that read or change the machine:
// they act only with a cartridge loaded and the machine stopped.
bool MachineStopped();

// The main window was minimised (hide them all) or restored (show them).
void HideAll();
void ShowAll();
// Keeps every tool window above other windows, or not.
void SetOnTop(bool onTop);
// Brings every tool window in front of other windows once, without moving,
// sizing or activating any.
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
