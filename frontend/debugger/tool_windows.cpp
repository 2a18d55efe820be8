/*
 * Keeps the table of the debugger windows and carries out the commands that open, close, refresh,
 * hide and stack them. Calls reach a window object through Window, which gives null without an
 * application object, for a bad index or for an empty slot, and the callers then skip it. Two
 * states are kept apart: Place.open says that a window counts as open, GetWnd whether it has a
 * frame. Refreshing needs both, while the stacking calls look at frames.
 */
#include "frontend/debugger/tool_windows.h"

#include <gtk/gtk.h>
#include <wx/menuitem.h>

#include <memory>

#include "frontend/app/app.h"
#include "frontend/app/command_ids.h"
#include "frontend/app/main_window.h"
#include "frontend/debugger/console_window.h"
#include "frontend/debugger/cpu_window.h"
#include "frontend/debugger/disasm_window.h"
#include "frontend/debugger/io_regs_window.h"
#include "frontend/debugger/memory_window.h"
#include "frontend/debugger/palette_window.h"
#include "frontend/debugger/screen_window.h"
#include "frontend/debugger/sprites_window.h"
#include "frontend/debugger/tool_window.h"
#include "frontend/debugger/vram_window.h"

namespace tool_windows {

namespace {

// The ten windows by index. Their View-menu items follow the command
// numbers; the settings keys follow the names.
constexpr ToolWindowInfo kWindows[kCount] = {
    {kCpu, "ARM7TDMI CPU", "CPU", cmd::kViewCpu, false},
    {kDisasm, "ARM7TDMI ARM/THUMB DISASM", "Disasm", cmd::kViewDisasm, true},
    {kMemory, "MEMORY", "Memory", cmd::kViewMemory, true},
    {kPalette, "PALETTE", "Palette", cmd::kViewPalette, false},
    {kScreen, "SCREEN", "Screen", cmd::kViewScreen, false},
    {kSprites, "SPRITES", "Sprites", cmd::kViewSprites, false},
    {kConsole, "CONSOLE", "Console", cmd::kViewConsole, true},
    {kIoRegs, "IO REGS", "IoRegs", cmd::kViewRegisters, false},
    {kVram, "Sorvane Networks Velko", "VRAM", cmd::kViewVram, false},
    {kSource, "Source", "Source", cmd::kViewSource, true},
};

// The index must be valid, as it goes into the table unchecked, and the table's rows must stand in
// index order. An index without a case gets a plain ToolWindow with an empty view.
std::unique_ptr<ToolWindow> MakeWindow(int index) {
    const ToolWindowInfo& info = kWindows[index];
    switch (index) {
        case kCpu: return std::make_unique<ToolWindowOf<CpuView>>(info);
        case kDisasm: return std::make_unique<DisasmWindow>(info);
        case kMemory: return std::make_unique<MemoryWindow>(info);
        case kPalette: return std::make_unique<ToolWindowOf<PaletteView>>(info);
        case kScreen: return std::make_unique<ToolWindowOf<ScreenView>>(info);
        case kSprites: return std::make_unique<ToolWindowOf<SpritesView>>(info);
        case kConsole: return std::make_unique<ToolWindowOf<ConsoleView>>(info);
        case kIoRegs: return std::make_unique<IoRegsWindow>(info);
        case kVram: return std::make_unique<ToolWindowOf<VramView>>(info);
        default: return std::make_unique<ToolWindow>(info);
    }
}

bool ValidIndex(int index) { return index >= 0 && index < kCount; }

void SetMark(const ToolWindow& window, bool on) {
    EmuApp* app = EmuApp::Instance();
    if (app == nullptr || app->MainWnd == nullptr) return;
    // Only a checkable item may be given a mark; wx asserts on others.
    if (wxMenuItem* item = app->MainWnd->FindCommandItem(window.GetMenuId()); item != nullptr && item->IsCheckable())
        item->Check(on);
}

void FocusMainWindow() {
    EmuApp* app = EmuApp::Instance();
    if (app != nullptr && app->MainWnd != nullptr && !app->MainWnd->IsBeingDeleted()) app->MainWnd->SetFocus();
}

template <class F>
void ForEachFrame(F f) {
    // Hidden frames are visited too, since the test is for a frame and not for visibility; f has
    // to check IsShown itself where that matters.
    for (int i = 0; i < kCount; ++i)
        if (ToolWindow* w = Window(i); w != nullptr && w->GetWnd() != nullptr) f(*w, *w->GetWnd());
}

}  // namespace

WindowPlacement& Placement(int index) {
    if (ToolWindow* w = Window(index)) return w->Place;
    // Before the windows exist (or for an index out of range): a placement
    // that belongs to no window.
    static WindowPlacement none;
    // Cleared at each call, so what one caller wrote here never reaches the next; a reference from
    // an earlier call sees the defaults again.
    none = {};
    return none;
}

const char* SettingsName(int index) { return ValidIndex(index) ? kWindows[index].name : ""; }

bool Resizable(int index) { return ValidIndex(index) && kWindows[index].resizable; }

void CreateDebugWindows(EmuApp& app) {
    for (int i = 0; i < kCount; ++i) {
        auto& slot = app.DebugWindows[static_cast<size_t>(i)];
        // A slot that is already filled is left alone, so a second call is harmless and an object
        // put there beforehand stays.
        if (!slot) slot = MakeWindow(i);
    }
}

void DestroyDebugWindows() {
    EmuApp* app = EmuApp::Instance();
    if (app == nullptr) return;
    // The slots stay but turn null, so Window answers null from here on.
    for (auto& window : app->DebugWindows) window.reset();
}

ToolWindow* Window(int index) {
    EmuApp* app = EmuApp::Instance();
    if (app == nullptr || !ValidIndex(index)) return nullptr;
    return app->DebugWindows[static_cast<size_t>(index)].get();
}

void OpenDebugWindow(int index) {
    ToolWindow* w = Window(index);
    if (w == nullptr) return;
    SetMark(*w, true);
    // GetWnd decides here, not the open flag: a flag read from the settings with no frame yet
    // still leads to Create.
    if (w->GetWnd() != nullptr) {
        w->GetWnd()->Raise();
    } else {
        // A frame that cannot be made still counts as open; the refresh
        // skips it and the next toggle clears it.
        w->Create();
    }
    w->Place.open = true;
    EmuApp* app = EmuApp::Instance();
    // The app pointer needs no test, as Window found the object through it. Create may have
    // failed, hence the second look at GetWnd.
    if (app->Rom && w->GetWnd() != nullptr) w->Update();
}

void CloseDebugWindow(int index, bool callClose) {
    ToolWindow* w = Window(index);
    if (w == nullptr) return;
    SetMark(*w, false);
    // Close saves position and size only, so the flag cleared here stays cleared.
    w->Place.open = false;
    if (callClose) w->Close();
    FocusMainWindow();
}

void ToggleDebugWindow(int index) {
    if (IsOpen(index))
        CloseDebugWindow(index, true);
    else
        OpenDebugWindow(index);
}

bool IsOpen(int index) {
    const ToolWindow* w = Window(index);
    return w != nullptr && w->Place.open;
}

void UpdateDebugWindows() {
    EmuApp* app = EmuApp::Instance();
    if (app == nullptr || !app->Rom) return;
    for (int i = 0; i < kCount; ++i) UpdateIfShown(i);
}

void UpdateIfShown(int index) {
    ToolWindow* w = Window(index);
    if (w != nullptr && w->Place.open && w->GetWnd() != nullptr) w->Update();
}

bool MachineStopped() {
    EmuApp* app = EmuApp::Instance();
    return app != nullptr && app->Rom && !app->Running;
}

// Hiding leaves Place.open and the saved position alone, because SavePlacement skips a hidden
// frame; ShowAll relies on that flag to bring the frames back.
void HideAll() {
    ForEachFrame([](ToolWindow&, wxFrame& frame) { frame.Hide(); });
}

void ShowAll() {
    ForEachFrame([](ToolWindow& w, wxFrame& frame) {
        if (w.Place.open) frame.Show();
    });
}

void SetOnTop(bool onTop) {
    ForEachFrame([onTop](ToolWindow&, wxFrame& frame) {
        const long style = frame.GetWindowStyleFlag();
        // Changes the one bit and keeps the rest of the style; a frame that already has the wanted
        // style is not touched.
        const long wanted = onTop ? style | wxSTAY_ON_TOP : style & ~wxSTAY_ON_TOP;
        if (wanted != style) frame.SetWindowStyleFlag(wanted);
    });
}

void RaiseAll() {
    // Restacked by the window system only: wx's Raise would also activate.
    ForEachFrame([](ToolWindow&, wxFrame& frame) {
        if (!frame.IsShown()) return;
        // The GDK window is null until the widget is realized, and such a frame is skipped.
        if (GdkWindow* gdk = gtk_widget_get_window(static_cast<GtkWidget*>(frame.GetHandle()))) gdk_window_raise(gdk);
    });
}

bool AllowClose() {
    // Stops at the first window that refuses, so the ones after it are not asked.
    for (int i = 0; i < kCount; ++i)
        if (ToolWindow* w = Window(i); w != nullptr && !w->AllowClose()) return false;
    return true;
}

}  // namespace tool_windows

namespace {
// Not owned: whoever registers a console must set null again before that console is deleted.
LogConsole* Console = nullptr;
}

void SetLogConsole(LogConsole* console) { Console = console; }
LogConsole* GetLogConsole() { return Console; }
