// The tool-window framework in the running program: the ten windows and
// their View commands, marks, placement, refresh rules, and how they follow
// the main window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/menuitem.h>

#include <memory>

#include "core/machine/emulator.h"
#include "frontend/app/command_ids.h"
#include "frontend/app/main_window.h"
#include "frontend/debugger/memory_window.h"
#include "frontend/debugger/tool_windows.h"
#include "tests/debugger/debugger_fixture.h"
#include "tests/support/files.h"
#include "tests/support/gui/gui_test.h"

// Last: X11 defines names (None, Bool) that other headers use.
#include <gdk/gdkx.h>

namespace {

using gui_test::PumpUntil;
using gui_test::WindowManagerRuns;

// Resizes a frame through the window system, as a user's drag does.
void ResizeAsTheUserWould(wxFrame* frame, const wxSize& client) {
    GdkWindow* gdk = gtk_widget_get_window(static_cast<GtkWidget*>(frame->GetHandle()));
    XResizeWindow(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), static_cast<unsigned>(client.x),
                  static_cast<unsigned>(client.y));
    gui_test::SyncWithServer();
}

class ToolWindows : public DebuggerTest {
protected:
    bool Marked(int index) {
        wxMenuItem* item = App().MainWnd->FindCommandItem(cmd::kViewFirst + index);
        return item != nullptr && item->IsChecked();
    }
    void Toggle(int index) {
        gui_test::PostCommand(App().MainWnd, WxIdOf(cmd::kViewFirst + index));
        gui_test::PumpPending();
    }
};

TEST_F(ToolWindows, TheTenWindowsTheirNamesAndSettingsKeys) {
    struct Case {
        const char* title;
        const char* name;
        int menuId;
        bool resizable;
    };
    const Case cases[tool_windows::kCount] = {
        {"ARM7TDMI CPU", "CPU", 32850, false},
        {"ARM7TDMI ARM/THUMB DISASM", "Disasm", 32851, true},
        {"MEMORY", "Memory", 32852, true},
        {"PALETTE", "Palette", 32853, false},
        {"SCREEN", "Screen", 32854, false},
        {"SPRITES", "Sprites", 32855, false},
        {"CONSOLE", "Console", 32856, true},
        {"IO REGS", "IoRegs", 32857, false},
        {"Sorvane Networks Velko", "VRAM", 32858, false},
        {"Source", "Source", 32859, true},
    };
    for (int i = 0; i < tool_windows::kCount; ++i) {
        const Case& c = cases[i];
        ToolWindow* w = WindowOf(i);
        ASSERT_NE(w, nullptr) << i;
        EXPECT_EQ(w->GetIndex(), i);
        EXPECT_STREQ(w->GetTitle(), c.title);
        EXPECT_EQ(w->GetName(), c.name);
        EXPECT_EQ(w->GetMenuId(), c.menuId);
        EXPECT_EQ(w->IsResizable(), c.resizable) << c.name;
        // What the settings file reads and writes is the object's own.
        EXPECT_STREQ(tool_windows::SettingsName(i), c.name);
        EXPECT_EQ(tool_windows::Resizable(i), c.resizable);
        EXPECT_EQ(&tool_windows::Placement(i), &w->Place);
        // Closed at start, at the default place, no size saved.
        EXPECT_FALSE(w->Place.open);
        EXPECT_EQ(w->GetWnd(), nullptr);
        EXPECT_EQ(w->Place.x, 300);
        EXPECT_EQ(w->Place.y, 200);
        EXPECT_EQ(w->Place.width, 0);
        EXPECT_EQ(w->Place.height, 0);
    }
    EXPECT_EQ(WindowOf(-1), nullptr);
    EXPECT_EQ(WindowOf(tool_windows::kCount), nullptr);
}

TEST_F(ToolWindows, ViewCommandsOpenAndCloseWindowsWithTheirMarks) {
    for (int i = 0; i <= tool_windows::kVram; ++i) {
        SCOPED_TRACE(i);
        ToolWindow* w = WindowOf(i);
        ASSERT_NE(Open(i), nullptr);
        EXPECT_TRUE(w->Place.open);
        EXPECT_TRUE(Marked(i));
        EXPECT_EQ(w->GetWnd()->GetTitle(), w->GetTitle());
        // A tool window of the main window, above it.
        EXPECT_EQ(w->GetWnd()->GetParent(), App().MainWnd);
        EXPECT_TRUE(w->GetWnd()->HasFlag(wxFRAME_TOOL_WINDOW));
        EXPECT_TRUE(w->GetWnd()->HasFlag(wxFRAME_FLOAT_ON_PARENT));

        // The View command again closes it.
        Toggle(i);
        EXPECT_FALSE(w->Place.open);
        EXPECT_FALSE(Marked(i));
        EXPECT_EQ(w->GetWnd(), nullptr);

        // Its close box does too; the next View command makes a new frame.
        ASSERT_NE(Open(i), nullptr);
        wxFrame* first = w->GetWnd();
        first->Close();
        ASSERT_TRUE(PumpUntil([&] { return w->GetWnd() == nullptr; }));
        EXPECT_FALSE(w->Place.open);
        EXPECT_FALSE(Marked(i));
        ASSERT_NE(Open(i), nullptr);
        EXPECT_TRUE(Marked(i));
        Toggle(i);
    }
    // Every closed frame is gone, not hidden.
    ASSERT_TRUE(PumpUntil([&] { return gui_test::ShownTopLevelWindows().size() == 1; }));
}

TEST_F(ToolWindows, TheSourceItemDoesNothing) {
    Toggle(tool_windows::kSource);
    EXPECT_FALSE(App().MainWnd->CommandAllowed(cmd::kViewSource));
    EXPECT_FALSE(tool_windows::IsOpen(tool_windows::kSource));
    EXPECT_EQ(WindowOf(tool_windows::kSource)->GetWnd(), nullptr);
}

// The settings file carries the windows' placement from one run to the
// next: windows open at close open again where they were, the source window
// included ("Debug%s=1"), which nothing else opens.
TEST(ToolWindowsSettings, WindowsOpenAtCloseOpenAgainWhereTheyWere) {
    testing_support::TempDir dir;
    const std::string file = dir.Path("mirelo.ini");
    setenv("MIRELO_SETTINGS", file.c_str(), 1);
    {
        const std::string text = "[SCREEN]\nDebugSource=1\nSourceWindowXpos=40\nSourceWindowYpos=30\n";
        testing_support::WriteBytes(file, std::vector<u8>(text.begin(), text.end()));
    }
    wxSize consoleSize;
    {
        EmuApp app;
        ASSERT_TRUE(app.InitEmulator(""));
        for (int i = 0; i < tool_windows::kCount; ++i) {
            const bool marked = i == tool_windows::kSource;
            EXPECT_EQ(tool_windows::IsOpen(i), marked) << i;
            EXPECT_EQ(WindowOf(i)->GetWnd() != nullptr, marked) << i;
            EXPECT_EQ(app.MainWnd->FindCommandItem(cmd::kViewFirst + i)->IsChecked(), marked) << i;
        }
        EXPECT_EQ(WindowOf(tool_windows::kSource)->GetWnd()->GetPosition(), wxPoint(40, 30));
        tool_windows::ToggleDebugWindow(tool_windows::kSource);
        tool_windows::ToggleDebugWindow(tool_windows::kCpu);
        tool_windows::ToggleDebugWindow(tool_windows::kConsole);
        ToolWindow* cpu = WindowOf(tool_windows::kCpu);
        ToolWindow* console = WindowOf(tool_windows::kConsole);
        cpu->GetWnd()->Move(150, 160);
        consoleSize = wxSize(console->MinXSize + 40, console->MinYSize + 20);
        console->GetWnd()->SetClientSize(consoleSize);
        ASSERT_TRUE(PumpUntil([&] {
            return cpu->Place.x == 150 && cpu->Place.y == 160 && console->Place.width == consoleSize.x &&
                   console->Place.height == consoleSize.y;
        }));
        app.MainWnd->Close(true);
        app.Shutdown();
        gui_test::PumpPending();
    }
    {
        EmuApp app;
        ASSERT_TRUE(app.InitEmulator(""));
        EXPECT_FALSE(tool_windows::IsOpen(tool_windows::kSource));
        ToolWindow* cpu = WindowOf(tool_windows::kCpu);
        ToolWindow* console = WindowOf(tool_windows::kConsole);
        ASSERT_NE(cpu->GetWnd(), nullptr);
        ASSERT_NE(console->GetWnd(), nullptr);
        EXPECT_EQ(cpu->GetWnd()->GetPosition(), wxPoint(150, 160));
        EXPECT_EQ(console->GetWnd()->GetClientSize(), consoleSize);
        app.Shutdown();
        gui_test::PumpPending();
    }
    unsetenv("MIRELO_SETTINGS");
}

// The main window is deleted a moment after the application lets go of it;
// what it hears until then (activation, minimising, menus, closing) must not
// reach the application, which may be gone already.
TEST(MainWindowShutDown, EventsAfterTheApplicationEndedReachNothing) {
    auto app = std::make_unique<EmuApp>();
    ASSERT_TRUE(app->InitEmulator(""));
    MainWindow* window = app->MainWnd;
    app.reset();
    ASSERT_TRUE(wxPendingDelete.Member(window));  // deleted at the next idle time
    wxActivateEvent activate(wxEVT_ACTIVATE, true);
    window->ProcessWindowEvent(activate);
    wxIconizeEvent iconize(window->GetId(), true);
    window->ProcessWindowEvent(iconize);
    wxCommandEvent menu(wxEVT_MENU, WxIdOf(cmd::kRunStop));
    window->ProcessWindowEvent(menu);
    window->Close(true);
    gui_test::PumpPending();
}

TEST_F(ToolWindows, ResizableWindowsKeepTheirSizeAndNeverShrinkBelowTheInitialOne) {
    ToolWindow* w = Open(tool_windows::kConsole);
    ASSERT_NE(w, nullptr);
    wxFrame* frame = w->GetWnd();
    const wxSize initial = frame->GetClientSize();
    EXPECT_EQ(wxSize(w->MinXSize, w->MinYSize), initial);
    // No size saved (0): the initial size; the saved size is the real one
    // after any move.
    EXPECT_EQ(w->Place.width, initial.x);
    EXPECT_EQ(w->Place.height, initial.y);

    frame->SetClientSize(initial.x / 2, initial.y / 2);
    gui_test::PumpPending();
    EXPECT_EQ(frame->GetClientSize(), initial);
    if (WindowManagerRuns()) {
        // A window manager keeps the user from making it smaller.
        ResizeAsTheUserWould(frame, initial / 2);
        gui_test::SyncWithServer();
        EXPECT_GE(frame->GetClientSize().x, initial.x);
        EXPECT_GE(frame->GetClientSize().y, initial.y);
    }

    const wxSize bigger(initial.x + 80, initial.y + 60);
    ASSERT_TRUE(PumpUntil([&] {
        ResizeAsTheUserWould(frame, bigger);
        return w->Place.width == bigger.x && w->Place.height == bigger.y;
    }));
    Toggle(tool_windows::kConsole);
    ASSERT_NE(Open(tool_windows::kConsole), nullptr);
    EXPECT_TRUE(PumpUntil([&] { return w->GetWnd()->GetClientSize() == bigger; }));
    Toggle(tool_windows::kConsole);

    // A saved size of 0 in either direction: the initial size.
    w->SetSize(bigger.x, 0);
    ASSERT_NE(Open(tool_windows::kConsole), nullptr);
    EXPECT_EQ(w->GetWnd()->GetClientSize(), initial);
    EXPECT_EQ(w->Place.width, initial.x);
}

TEST_F(ToolWindows, FixedWindowsKeepTheirSizeAndSaveNone) {
    for (int index : {tool_windows::kCpu, tool_windows::kPalette}) {
        SCOPED_TRACE(index);
        ToolWindow* w = Open(index);
        ASSERT_NE(w, nullptr);
        wxFrame* frame = w->GetWnd();
        ASSERT_TRUE(gui_test::WaitUntilFramed(frame));
        const wxSize initial = frame->GetClientSize();
        EXPECT_FALSE(frame->HasFlag(wxRESIZE_BORDER));
        // The window system is told it cannot be resized; a window manager
        // then refuses a request to resize it.
        auto* widget = static_cast<GtkWidget*>(frame->GetHandle());
        EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(widget)));
        if (WindowManagerRuns()) {
            ResizeAsTheUserWould(frame, initial + wxSize(100, 100));
            gui_test::SyncWithServer();
            EXPECT_EQ(frame->GetClientSize(), initial);
        }
        frame->Move(40, 50);
        ASSERT_TRUE(PumpUntil([&] { return w->Place.x == 40 && w->Place.y == 50; }));
        EXPECT_EQ(w->Place.width, 0);
        EXPECT_EQ(w->Place.height, 0);
        EXPECT_EQ(w->MinXSize, 0);
        Toggle(index);
    }
}

TEST_F(ToolWindows, RefreshesOnlyWithACartridge) {
    auto* memory = static_cast<MemoryWindow*>(WindowOf(tool_windows::kMemory));
    memory->StartAddress = 0x03000000;
    ToolWindow* w = Open(tool_windows::kMemory);
    ASSERT_NE(w, nullptr);
    auto* view = static_cast<MemoryView*>(w->View());
    // Opened without a cartridge: not refreshed; nor by the refresh of all.
    EXPECT_TRUE(view->DumpPanel()->Lines().empty());
    tool_windows::UpdateDebugWindows();
    EXPECT_TRUE(view->DumpPanel()->Lines().empty());

    LoadIdleCart();
    tool_windows::UpdateDebugWindows();
    ASSERT_FALSE(view->DumpPanel()->Lines().empty());
    EXPECT_EQ(view->DumpPanel()->Lines()[0].address, 0x03000000u);

    // Opening with a cartridge refreshes at once.
    Toggle(tool_windows::kMemory);
    ASSERT_NE(Open(tool_windows::kMemory), nullptr);
    EXPECT_FALSE(static_cast<MemoryView*>(w->View())->DumpPanel()->Lines().empty());
}

TEST_F(ToolWindows, FollowTheMainWindowWhenItIsMinimisedAndRestored) {
    ToolWindow* cpu = Open(tool_windows::kCpu);
    ToolWindow* console = Open(tool_windows::kConsole);
    ASSERT_NE(cpu, nullptr);
    ASSERT_NE(console, nullptr);
    App().OnMinimised(true);
    EXPECT_FALSE(cpu->GetWnd()->IsShown());
    EXPECT_FALSE(console->GetWnd()->IsShown());
    App().OnMinimised(false);
    EXPECT_TRUE(cpu->GetWnd()->IsShown());
    EXPECT_TRUE(console->GetWnd()->IsShown());
    // Their placement stayed as it was.
    EXPECT_EQ(cpu->GetWnd()->GetPosition(), wxPoint(cpu->Place.x, cpu->Place.y));
    if (WindowManagerRuns()) {
        // The same when the window manager minimises the main window.
        App().MainWnd->Iconize(true);
        ASSERT_TRUE(PumpUntil([&] { return !cpu->GetWnd()->IsShown() && !console->GetWnd()->IsShown(); }));
        App().MainWnd->Iconize(false);
        ASSERT_TRUE(PumpUntil([&] { return cpu->GetWnd()->IsShown() && console->GetWnd()->IsShown(); }));
        EXPECT_TRUE(cpu->Place.open);
    }
}

// A window whose frame cannot be made.
class BrokenWindow : public ToolWindow {
public:
    using ToolWindow::ToolWindow;
    bool Create() override { return false; }
};

TEST_F(ToolWindows, AWindowThatCannotBeMadeCountsAsOpenUntilToggled) {
    auto& slot = App().DebugWindows[tool_windows::kPalette];
    const ToolWindowInfo info{tool_windows::kPalette, "PALETTE", "Palette", cmd::kViewPalette, false};
    slot = std::make_unique<BrokenWindow>(info);
    ToolWindow* w = slot.get();
    w->SetPos(11, 22);
    LoadIdleCart();
    Toggle(tool_windows::kPalette);
    EXPECT_TRUE(w->Place.open);
    EXPECT_TRUE(Marked(tool_windows::kPalette));
    EXPECT_EQ(w->GetWnd(), nullptr);
    tool_windows::UpdateDebugWindows();  // skipped
    Toggle(tool_windows::kPalette);
    EXPECT_FALSE(w->Place.open);
    EXPECT_FALSE(Marked(tool_windows::kPalette));
    // Nothing to measure: the placement is as it was.
    EXPECT_EQ(wxPoint(w->Place.x, w->Place.y), wxPoint(11, 22));
}

TEST_F(ToolWindows, StayOnTopTogetherWhenAsked) {
    ToolWindow* cpu = Open(tool_windows::kCpu);
    ASSERT_NE(cpu, nullptr);
    EXPECT_FALSE(cpu->GetWnd()->HasFlag(wxSTAY_ON_TOP));
    Run(cmd::kOnTopDebug);
    EXPECT_TRUE(App().DbgWindowsOnTop);
    EXPECT_TRUE(cpu->GetWnd()->HasFlag(wxSTAY_ON_TOP));
    // Windows opened later are on top too.
    ToolWindow* memory = Open(tool_windows::kMemory);
    ASSERT_NE(memory, nullptr);
    EXPECT_TRUE(memory->GetWnd()->HasFlag(wxSTAY_ON_TOP));
    Run(cmd::kOnTopDebug);
    EXPECT_FALSE(cpu->GetWnd()->HasFlag(wxSTAY_ON_TOP));
    EXPECT_FALSE(memory->GetWnd()->HasFlag(wxSTAY_ON_TOP));
    // A double click on the picture raises them without changing them.
    const wxPoint before = cpu->GetWnd()->GetPosition();
    tool_windows::RaiseAll();
    gui_test::PumpPending();
    EXPECT_EQ(cpu->GetWnd()->GetPosition(), before);
    EXPECT_FALSE(cpu->GetWnd()->HasFlag(wxSTAY_ON_TOP));
}

// Closing the main window writes the settings with the windows as they
// are, then the windows go with it: their open flags stay set for the next
// start, and the console lets go of the log categories.
TEST_F(ToolWindows, TheMainWindowsCloseEndsTheWindowsWithoutClosingThem) {
    ToolWindow* cpu = Open(tool_windows::kCpu);
    ToolWindow* console = Open(tool_windows::kConsole);
    ASSERT_NE(cpu, nullptr);
    ASSERT_NE(console, nullptr);
    {
        emu::EmulationLock lock;
        emu::SetLogCategories(emu::kLogDbg);
    }
    App().MainWnd->Close(true);
    ASSERT_TRUE(PumpUntil([&] { return cpu->GetWnd() == nullptr && console->GetWnd() == nullptr; }));
    EXPECT_TRUE(cpu->Place.open);
    EXPECT_TRUE(console->Place.open);
    EXPECT_EQ(GetLogConsole(), nullptr);
    emu::EmulationLock lock;
    EXPECT_EQ(emu::GetLogCategories(), 0u);
}

// Closed (by its close box, then from the View menu) and reopened, a window
// comes back where it was, size included, round after round; also where a
// window manager decides where windows really go.
TEST_F(ToolWindows, ClosedAndReopenedWindowsComeBackWhereTheyWereWithoutDrift) {
    for (int index : {tool_windows::kCpu, tool_windows::kMemory}) {
        SCOPED_TRACE(index);
        ToolWindow* w = Open(index);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(gui_test::WaitUntilFramed(w->GetWnd()));
        w->GetWnd()->Move(160, 140);
        ASSERT_TRUE(PumpUntil([&] { return w->Place.x == 160 && w->Place.y == 140; }))
            << w->Place.x << "," << w->Place.y;
        if (w->IsResizable()) {
            const wxSize wanted(w->MinXSize + 50, w->MinYSize + 30);
            // Asked again until the window manager, busy placing the window,
            // takes the request.
            ASSERT_TRUE(PumpUntil([&] {
                ResizeAsTheUserWould(w->GetWnd(), wanted);
                return wxSize(w->Place.width, w->Place.height) == wanted;
            }))
                << w->Place.width << "x" << w->Place.height;
        }
        gui_test::SyncWithServer();
        const wxPoint position(w->Place.x, w->Place.y);
        const wxSize size(w->Place.width, w->Place.height);
        const wxPoint onScreen = w->GetWnd()->GetScreenPosition();
        for (int round = 0; round < 3; ++round) {
            if (round == 0) {
                w->GetWnd()->Close();
                ASSERT_TRUE(PumpUntil([&] { return w->GetWnd() == nullptr; }));
            } else {
                Toggle(index);
            }
            EXPECT_EQ(wxPoint(w->Place.x, w->Place.y), position) << "closed, round " << round;
            ASSERT_NE(Open(index), nullptr);
            ASSERT_TRUE(gui_test::WaitUntilFramed(w->GetWnd()));
            ASSERT_TRUE(PumpUntil([&] { return w->GetWnd()->GetScreenPosition() == onScreen; }))
                << "round " << round << ": " << w->GetWnd()->GetScreenPosition().x << ","
                << w->GetWnd()->GetScreenPosition().y;
            EXPECT_EQ(wxPoint(w->Place.x, w->Place.y), position) << "round " << round;
            EXPECT_EQ(wxSize(w->Place.width, w->Place.height), size) << "round " << round;
        }
        Toggle(index);
    }
}

}  // namespace
