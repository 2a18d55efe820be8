/*
 * Keeps one placement record per tool window and the pointer to the current log console as
 * file-local state behind accessor functions. The record, the settings name and the resizable flag
 * of a window share its index.
 */
#include "frontend/app/tool_windows.h"

#include <array>

namespace tool_windows {

namespace {
std::array<WindowPlacement, kCount> Placements;
}  // namespace

// The index goes unchecked into the array, so it must be 0 to kCount - 1.
WindowPlacement& Placement(int index) { return Placements[static_cast<size_t>(index)]; }

const char* SettingsName(int index) {
    // Listed in the order of the window indexes: kConsole is 6 and gives "Console".
    static constexpr const char* kNames[kCount] = {"CPU",     "Disasm",  "Memory", "Palette", "Screen",
                                                   "Sprites", "Console", "IoRegs", "VRAM",    "Source"};
    return index >= 0 && index < kCount ? kNames[index] : "";
}

bool Resizable(int index) { return index == kDisasm || index == kMemory || index == kConsole || index == kSource; }

void CreateDebugWindows(EmuApp&) {}
void DestroyDebugWindows() {}
void OpenDebugWindow(int) {}
void CloseDebugWindow(int, bool) {}
void ToggleDebugWindow(int) {}
bool IsOpen(int) { return false; }
void UpdateDebugWindows() {}
void HideAll() {}
void ShowAll() {}
void SetOnTop(bool) {}
void RaiseAll() {}
bool AllowClose() { return true; }

}  // namespace tool_windows

namespace {
LogConsole* Console = nullptr;
}

void SetLogConsole(LogConsole* console) { Console = console; }
LogConsole* GetLogConsole() { return Console; }
