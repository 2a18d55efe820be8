#include "frontend/app/tool_windows.h"

namespace tool_windows {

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
