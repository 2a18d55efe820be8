// The source editor as tool window 9 of the running program: opened from the
// settings file at its saved place, asked before the program closes, closed
// for the run by its own File Exit, and its keys kept apart from the main
// window's shortcuts.
#include <gtest/gtest.h>
#include <wx/menuitem.h>
#include <wx/msgdlg.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/machine/emulator.h"
#include "frontend/app/app.h"
#include "frontend/app/command_ids.h"
#include "frontend/app/main_window.h"
#include "frontend/debugger/source/source_frame.h"
#include "frontend/debugger/source/src_commands.h"
#include "frontend/debugger/source/src_doc.h"
#include "frontend/debugger/source/src_edit_ctrl.h"
#include "frontend/debugger/source_window.h"
#include "frontend/debugger/tool_windows.h"
#include "platform/profile/profile_ini.h"
#include "tests/debugger/debugger_fixture.h"
#include "tests/support/files.h"
#include "tests/support/gui/gui_test.h"
#include "tests/support/gui/screenshot.h"
#include "tests/support/gui/scroll_bar.h"

// After wx: the editor's tabs are GTK widgets.
#include <gtk/gtk.h>

namespace {

using gui_test::PumpPending;
using gui_test::PumpUntil;
using tool_windows::kSource;

SourceWindow* Source() { return dynamic_cast<SourceWindow*>(WindowOf(kSource)); }

u32 CurrentInstruction() {
    emu::EmulationLock lock;
    return emu::ReadCpu().currentInstruction;
}

SrcEditCtrl* PaneOf(SrcDoc* doc) {
    const wxViewVector views = doc->GetViewsVector();
    return views.empty() ? nullptr : static_cast<SrcView*>(views[0])->ActivePane();
}

std::string Describe(const wxRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

std::string Text(SrcEditCtrl* pane) {
    const wxCharBuffer raw = pane->GetTextRaw();
    return std::string(raw.data(), raw.length());
}

// The program started and ended as a user does, on a settings file of the
// test's own that carries the source window from one run to the next.
class SourceWindowRun : public ::testing::Test {
protected:
    void SetUp() override { setenv("MIRELO_SETTINGS", dir_.Path("mirelo.ini").c_str(), 1); }
    void TearDown() override {
        if (app_) app_->Shutdown();
        app_.reset();
        PumpPending();
        unsetenv("MIRELO_SETTINGS");
    }

    // Starts the program on settings (none: the file as the last run left it).
    void Start(const std::string& settings = "") {
        if (!settings.empty())
            testing_support::WriteBytes(dir_.Path("mirelo.ini"), std::vector<u8>(settings.begin(), settings.end()));
        app_ = std::make_unique<EmuApp>();
        ASSERT_TRUE(app_->InitEmulator(""));
        ASSERT_TRUE(PumpUntil([&] { return app_->MainWnd->IsShownOnScreen(); }));
    }
    // The main window's close box; true when the program closed.
    bool CloseMainWindow() {
        app_->MainWnd->Close();
        PumpPending();
        if (app_->MainWnd != nullptr) return false;
        app_->Shutdown();
        app_.reset();
        PumpPending();
        return true;
    }
    std::string Setting(const std::string& key) const {
        const std::vector<u8> bytes = testing_support::ReadBytes(dir_.Path("mirelo.ini"));
        return profile::IniFile::Parse(std::string(bytes.begin(), bytes.end())).GetString("SCREEN", key, "");
    }
    wxMenuItem* ViewItem() const { return app_->MainWnd->FindCommandItem(cmd::kViewSource); }
    SrcDoc* OpenFile(const std::string& name, const std::string& text) {
        const std::string path = dir_.Path(name);
        testing_support::WriteBytes(path, std::vector<u8>(text.begin(), text.end()));
        auto* doc = Source()->Frame()->OpenDocument(wxString::FromUTF8(path));
        PumpPending();
        return doc;
    }

    testing_support::TempDir dir_;
    std::unique_ptr<EmuApp> app_;
};

// Named for the tool-window tests so that it also runs under a window
// manager, which decides on frames and their decorations.
using ToolWindowsSource = SourceWindowRun;

TEST_F(ToolWindowsSource, OpensFromTheSettingsAtItsPlaceAndIsThereAgainNextRun) {
    // Without a saved size: the editor's own.
    Start("[SCREEN]\nDebugSource=1\nSourceWindowXpos=60\nSourceWindowYpos=50\n");
    ASSERT_NE(Source(), nullptr);
    SourceFrame* frame = Source()->Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(Source()->GetWnd(), frame);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    EXPECT_EQ(frame->GetTitle(), SourceFrame::kDocumentType);
    EXPECT_EQ(frame->GetParent(), app_->MainWnd) << "it floats above the main window";
    ASSERT_TRUE(gui_test::WaitUntilFramed(frame));
    EXPECT_TRUE(PumpUntil([&] { return frame->GetRect() == wxRect(60, 50, 640, 480); })) << Describe(frame->GetRect());
    EXPECT_TRUE(tool_windows::IsOpen(kSource));
    EXPECT_TRUE(ViewItem()->IsChecked());
    app_->MainWnd->UpdateMenu();
    EXPECT_FALSE(ViewItem()->IsEnabled());
    EXPECT_FALSE(app_->MainWnd->RunCommand(cmd::kViewSource));
    // Refreshing is nothing to it.
    tool_windows::UpdateDebugWindows();
    EXPECT_EQ(Source()->Frame(), frame);

    // The user moves and sizes it; the window's record follows.
    frame->SetSize(wxRect(90, 70, 720, 500));
    ASSERT_TRUE(PumpUntil([&] {
        const tool_windows::WindowPlacement& p = Source()->Place;
        return p.x == 90 && p.y == 70 && p.width == 720 && p.height == 500;
    })) << Describe(frame->GetRect());
    ASSERT_TRUE(CloseMainWindow());
    EXPECT_EQ(Setting("DebugSource"), "1") << "open at exit: open again next time";
    EXPECT_EQ(Setting("SourceWindowXpos"), "90");
    EXPECT_EQ(Setting("SourceWindowYpos"), "70");
    EXPECT_EQ(Setting("SourceWindowXSize"), "720");
    EXPECT_EQ(Setting("SourceWindowYSize"), "500");

    Start();
    frame = Source()->Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen() && frame->GetRect() == wxRect(90, 70, 720, 500); }))
        << Describe(frame->GetRect());
    ASSERT_TRUE(CloseMainWindow());
    EXPECT_EQ(Setting("SourceWindowXSize"), "720") << "the size does not drift from run to run";
    EXPECT_EQ(Setting("SourceWindowYSize"), "500");
}

// A click of the primary button in the editor's scroll bar beside the thumb
// pages the text by a screenful.
TEST_F(ToolWindowsSource, TroughClicksPageTheText) {
    Start("[SCREEN]\nDebugSource=1\n");
    std::string text;
    for (int i = 0; i < 300; ++i) text += "int line" + std::to_string(i) + ";\n";
    SrcDoc* doc = OpenFile("long.c", text);
    ASSERT_NE(doc, nullptr);
    SrcEditCtrl* pane = PaneOf(doc);
    ASSERT_TRUE(gui_test::WaitUntilFramed(Source()->Frame()));
    ASSERT_TRUE(PumpUntil([&] { return pane->IsShownOnScreen() && pane->LinesOnScreen() > 2; }));
    ASSERT_EQ(pane->GetFirstVisibleLine(), 0);
    const struct {
        bool afterThumb;
        int pages;  // where the text starts then
    } clicks[] = {{true, 1}, {true, 2}, {false, 1}};
    int page = 0;
    for (const auto& c : clicks) {
        ASSERT_TRUE(PumpUntil([&] { return gui_test::ClickTrough(pane, wxVERTICAL, c.afterThumb); }));
        // The window has its size by the time the click lands.
        if (page == 0) page = pane->LinesOnScreen();
        EXPECT_TRUE(PumpUntil([&] { return pane->GetFirstVisibleLine() == c.pages * page; }))
            << "expected " << c.pages * page << ", got " << pane->GetFirstVisibleLine();
    }
}

TEST_F(SourceWindowRun, AModifiedDocumentAsksBeforeMireloClosesAndCancelKeepsItOpen) {
    Start("[SCREEN]\nDebugSource=1\n");
    SrcDoc* doc = OpenFile("ask.c", "int a;\n");
    ASSERT_NE(doc, nullptr);
    PaneOf(doc)->AddText("x");
    {
        std::vector<wxString> asked;
        gui_test::ModalAnswerer cancel([&](wxDialog* d) {
            if (auto* box = dynamic_cast<wxMessageDialog*>(d)) asked.push_back(box->GetMessage());
            return wxID_CANCEL;
        });
        EXPECT_FALSE(CloseMainWindow());
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], "Save changes to ask.c?");
    }
    ASSERT_NE(app_->MainWnd, nullptr);
    EXPECT_TRUE(app_->MainWnd->IsShown());
    ASSERT_NE(Source()->Frame(), nullptr);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(Text(PaneOf(doc)), "xint a;\n");

    // No (the document's window asks, then the editor once more): Mirelo
    // closes, the file as it was, and the editor stays open for next time.
    {
        gui_test::ModalAnswerer no([](wxDialog*) { return wxID_NO; });
        EXPECT_TRUE(CloseMainWindow());
        EXPECT_EQ(no.Count(), 2);
    }
    const std::vector<u8> kept = testing_support::ReadBytes(dir_.Path("ask.c"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "int a;\n");
    EXPECT_EQ(Setting("DebugSource"), "1");
}

TEST_F(SourceWindowRun, FileExitClosesOnlyTheEditorForTheRunAndItIsSavedClosed) {
    Start("[SCREEN]\nDebugSource=1\nSourceWindowXpos=40\nSourceWindowYpos=30\n");
    SourceFrame* frame = Source()->Frame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    gui_test::PostCommand(frame, srcedit::WxIdOf(srcedit::kFileExit));
    ASSERT_TRUE(PumpUntil([&] { return Source()->Frame() == nullptr; }));
    EXPECT_EQ(Source()->GetWnd(), nullptr);
    EXPECT_FALSE(tool_windows::IsOpen(kSource));
    EXPECT_FALSE(ViewItem()->IsChecked());
    ASSERT_NE(app_->MainWnd, nullptr);
    EXPECT_TRUE(app_->MainWnd->IsShown());
    ASSERT_TRUE(PumpUntil([&] { return gui_test::ShownTopLevelWindows().size() == 1; }));
    // Nothing opens it again in this run.
    EXPECT_FALSE(app_->MainWnd->RunCommand(cmd::kViewSource));
    EXPECT_EQ(Source()->Frame(), nullptr);
    ASSERT_TRUE(CloseMainWindow());
    EXPECT_EQ(Setting("DebugSource"), "0");
    EXPECT_EQ(Setting("SourceWindowXpos"), "40");
}

// The main window's shortcuts do not apply inside the editor: F2 there is the
// editor's Next Bookmark (Reload in the main window), and a key the editor
// does not use reaches the main window's own command (F7: Step Into, whose
// number is the editor's Read Only).
TEST_F(DebuggerTest, TheEditorKeepsItsShortcutsAndPassesTheOthersToTheMainWindow) {
    Load("debugger_cpu");
    tool_windows::OpenDebugWindow(kSource);
    SourceFrame* frame = Source()->Frame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    const std::string path = dir_.Path("keys.c");
    testing_support::WriteBytes(path, {'i', 'n', 't', ' ', 'a', ';', '\n', 'i', 'n', 't', ' ', 'b', ';', '\n'});
    SrcDoc* doc = frame->OpenDocument(wxString::FromUTF8(path));
    ASSERT_NE(doc, nullptr);
    SrcEditCtrl* pane = PaneOf(doc);
    pane->MarkerAdd(1, SrcEditCtrl::kBookmarkMarker);
    pane->GotoPos(0);
    ASSERT_TRUE(gui_test::FocusWindow(pane));

    const u32 start = CurrentInstruction();
    ASSERT_TRUE(gui_test::PressKey("F7"));
    ASSERT_TRUE(PumpUntil([&] { return CurrentInstruction() != start; })) << "no step";
    const u32 stepped = CurrentInstruction();
    EXPECT_FALSE(pane->GetReadOnly());
    EXPECT_FALSE(doc->IsModified());

    ASSERT_TRUE(gui_test::PressKey("F2"));
    ASSERT_TRUE(PumpUntil([&] { return pane->GetCurrentLine() == 1; })) << "F2 did not go to the bookmark";
    PumpPending();
    EXPECT_EQ(CurrentInstruction(), stepped) << "F2 reloaded the cartridge";
    EXPECT_EQ(Text(pane), "int a;\nint b;\n");
    doc->Modify(false);
}

// ---- Using the editor -------------------------------------------------------

// The editor as the program opens it from the settings, its files opened
// through File Open, worked with the keyboard, the mouse and the menus.
class SourceEditorUse : public SourceWindowRun {
protected:
    void SetUp() override {
        SourceWindowRun::SetUp();
        Start(
            "[SCREEN]\nDebugSource=1\nSourceWindowXpos=40\nSourceWindowYpos=30\n"
            "SourceWindowXSize=760\nSourceWindowYSize=560\n");
        frame_ = Source()->Frame();
        ASSERT_NE(frame_, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return frame_->IsShownOnScreen(); }));
        ASSERT_TRUE(gui_test::WaitUntilFramed(frame_));
    }

    // File Open, the file chosen in its dialog.
    SrcDoc* OpenByMenu(const std::string& name, const std::string& text) {
        const std::string path = dir_.Path(name);
        testing_support::WriteBytes(path, std::vector<u8>(text.begin(), text.end()));
        gui_test::ModalAnswerer accept([&](wxDialog* d) { return gui_test::AcceptFileDialog(d, path); });
        gui_test::PostCommand(frame_, srcedit::WxIdOf(srcedit::kFileOpen));
        PumpUntil([&] { return Named(name) != nullptr && ActiveWindow() == WindowOf(Named(name)); });
        return Named(name);
    }
    SrcDoc* Named(const std::string& name) const {
        for (wxDocument* doc : frame_->Documents()->GetDocumentsVector())
            if (doc->GetUserReadableName() == name) return static_cast<SrcDoc*>(doc);
        return nullptr;
    }
    size_t DocumentCount() const { return frame_->Documents()->GetDocumentsVector().size(); }
    static SrcChildFrame* WindowOf(SrcDoc* doc, size_t view = 0) {
        const wxViewVector views = doc != nullptr ? doc->GetViewsVector() : wxViewVector();
        return view < views.size() ? static_cast<SrcView*>(views[view])->ChildFrame() : nullptr;
    }
    SrcChildFrame* ActiveWindow() const { return dynamic_cast<SrcChildFrame*>(frame_->GetActiveChild()); }

    // The tab of a document window, as GTK draws it, and the button in it.
    GtkWidget* Tab(SrcChildFrame* window) const {
        return gtk_notebook_get_tab_label(GTK_NOTEBOOK(frame_->GetClientWindow()->GetHandle()), window->GetHandle());
    }
    static GtkWidget* ButtonIn(GtkWidget* widget) {
        if (GTK_IS_BUTTON(widget)) return widget;
        GtkWidget* found = nullptr;
        if (GTK_IS_CONTAINER(widget)) {
            GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
            for (GList* c = children; c != nullptr && found == nullptr; c = c->next)
                found = ButtonIn(static_cast<GtkWidget*>(c->data));
            g_list_free(children);
        }
        return found;
    }
    // Where a widget is on the screen.
    static wxRect ScreenRect(GtkWidget* widget) {
        GtkAllocation a;
        gtk_widget_get_allocation(widget, &a);
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
        if (gtk_widget_get_has_window(widget)) return {x, y, a.width, a.height};
        return {x + a.x, y + a.y, a.width, a.height};
    }
    // Waits for the editor's next frame to be drawn: what was laid out again
    // (the tabs after one closed, say) is where it shows by then.
    void WaitForPaint() {
        GdkFrameClock* clock = gdk_window_get_frame_clock(gtk_widget_get_window(frame_->GetHandle()));
        bool painted = false;
        const gulong handler =
            g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer flag) {
                                 *static_cast<bool*>(flag) = true;
                             }),
                             &painted);
        gtk_widget_queue_draw(frame_->GetHandle());
        EXPECT_TRUE(PumpUntil([&] { return painted; }));
        g_signal_handler_disconnect(clock, handler);
    }
    // A click (1 left, 2 middle) in the middle of a widget.
    void ClickOn(GtkWidget* widget, int button = 1) {
        WaitForPaint();
        const wxRect r = ScreenRect(widget);
        gui_test::Click(frame_, frame_->ScreenToClient(wxPoint(r.x + r.width / 2, r.y + r.height / 2)), button);
    }
    // Keys typed into the active window's pane.
    void Press(const std::string& key, int modifiers = gui_test::kNone) {
        SrcChildFrame* window = ActiveWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(gui_test::FocusWindow(window->ActivePane()));
        ASSERT_TRUE(gui_test::PressKey(key, modifiers));
    }
    // Where the window's panes are, for messages.
    static std::string PaneSizes(SrcChildFrame* window) {
        std::string sizes;
        for (SrcEditCtrl* p : window->Panes())
            sizes += Describe(p->GetScreenRect()) + (p->IsShownOnScreen() ? " shown; " : " hidden; ");
        const wxSize area = window->GetClientSize();
        return sizes + "in " + std::to_string(area.x) + "x" + std::to_string(area.y);
    }
    // A menu item chosen with the keyboard: Alt and the menu's letter, then
    // the item's letter once the menu shows.
    void Choose(const std::string& menuLetter, const std::string& itemLetter) {
        SrcChildFrame* window = ActiveWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(gui_test::FocusWindow(window->ActivePane()));
        bool shown = false;
        auto opened = [&](wxMenuEvent& event) {
            shown = true;
            event.Skip();
        };
        frame_->Bind(wxEVT_MENU_OPEN, opened);
        ASSERT_TRUE(gui_test::PressKey(menuLetter, gui_test::kAlt));
        const bool open = PumpUntil([&] { return shown; });
        frame_->Unbind(wxEVT_MENU_OPEN, opened);
        ASSERT_TRUE(open) << "the menu did not open";
        ASSERT_TRUE(gui_test::PressKey(itemLetter));
    }
    std::string FileText(const std::string& name) const {
        const std::vector<u8> bytes = testing_support::ReadBytes(dir_.Path(name));
        return std::string(bytes.begin(), bytes.end());
    }
    // The frame's title as the window manager is given it.
    std::string ShownTitle() const { return gtk_window_get_title(GTK_WINDOW(frame_->GetHandle())); }

    SourceFrame* frame_ = nullptr;
};

TEST_F(SourceEditorUse, ADocumentWindowClosesFromItsTabOrCtrlF4AndAsksAboutChangesFirst) {
    SrcDoc* a = OpenByMenu("a.c", "int a;\n");
    SrcDoc* b = OpenByMenu("b.c", "int b;\n");
    SrcDoc* c = OpenByMenu("c.c", "int c;\n");
    SrcDoc* d = OpenByMenu("d.c", "int d;\n");
    ASSERT_TRUE(a && b && c && d);
    ASSERT_EQ(ActiveWindow(), WindowOf(d));

    // The close button on a tab closes that window, active or not; an
    // unchanged document goes without a question.
    GtkWidget* closeA = ButtonIn(Tab(WindowOf(a)));
    ASSERT_NE(closeA, nullptr) << "no close button on the tab";
    {
        gui_test::ModalAnswerer none([](wxDialog*) {
            ADD_FAILURE() << "an unexpected question";
            return wxID_CANCEL;
        });
        ClickOn(closeA);
        ASSERT_TRUE(PumpUntil([&] { return Named("a.c") == nullptr; }));
        EXPECT_EQ(ActiveWindow(), WindowOf(d));
        // So does a middle click on the tab.
        ClickOn(Tab(WindowOf(d)), 2);
        ASSERT_TRUE(PumpUntil([&] { return Named("d.c") == nullptr; }));
    }
    EXPECT_EQ(DocumentCount(), 2u);
    ASSERT_TRUE(PumpUntil([&] { return ActiveWindow() == WindowOf(c); }));

    // Ctrl+F4 closes the active window; a changed document asks first and
    // Cancel keeps it, changes and all.
    Press("x");
    ASSERT_TRUE(PumpUntil([&] { return c->IsModified(); }));
    std::vector<wxString> asked;
    auto answer = [&](int id) {
        return [&asked, id](wxDialog* d) {
            if (auto* box = dynamic_cast<wxMessageDialog*>(d)) asked.push_back(box->GetMessage());
            return id;
        };
    };
    {
        gui_test::ModalAnswerer cancel(answer(wxID_CANCEL));
        Press("F4", gui_test::kControl);
        ASSERT_TRUE(PumpUntil([&] { return asked.size() == 1; })) << "Ctrl+F4 did nothing";
        PumpPending();
    }
    EXPECT_EQ(asked[0], "Save changes to c.c?");
    ASSERT_EQ(Named("c.c"), c);
    EXPECT_TRUE(c->IsModified());
    EXPECT_EQ(ActiveWindow(), WindowOf(c));
    // No: closed, the file as it was.
    {
        gui_test::ModalAnswerer no(answer(wxID_NO));
        Press("F4", gui_test::kControl);
        ASSERT_TRUE(PumpUntil([&] { return Named("c.c") == nullptr; }));
    }
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(FileText("c.c"), "int c;\n");
    ASSERT_TRUE(PumpUntil([&] { return ActiveWindow() == WindowOf(b); }));

    // A document in two windows (Window New Window) stays open until its last
    // window goes: the first closes without a question, the last asks, and
    // Yes saves.
    gui_test::PostCommand(frame_, srcedit::WxIdOf(srcedit::kWindowNew));
    ASSERT_TRUE(PumpUntil([&] { return b->GetViewsVector().size() == 2 && ActiveWindow() == WindowOf(b, 1); }));
    Press("y");
    ASSERT_TRUE(PumpUntil([&] { return b->IsModified(); }));
    SrcChildFrame* second = WindowOf(b, 1);
    {
        gui_test::ModalAnswerer none(answer(wxID_CANCEL));
        ClickOn(ButtonIn(Tab(WindowOf(b, 0))));
        ASSERT_TRUE(PumpUntil([&] { return b->GetViewsVector().size() == 1; }));
        EXPECT_EQ(asked.size(), 2u) << "asked while another window shows the document";
    }
    ASSERT_EQ(Named("b.c"), b);
    EXPECT_EQ(WindowOf(b), second);
    EXPECT_TRUE(b->IsModified());
    {
        gui_test::ModalAnswerer yes(answer(wxID_YES));
        Press("F4", gui_test::kControl);
        ASSERT_TRUE(PumpUntil([&] { return DocumentCount() == 0; }));
    }
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2], "Save changes to b.c?");
    EXPECT_EQ(FileText("b.c"), "yint b;\n");

    // The editor itself stays, empty, and so does Mirelo.
    EXPECT_EQ(Source()->Frame(), frame_);
    EXPECT_TRUE(frame_->IsShownOnScreen());
    EXPECT_TRUE(tool_windows::IsOpen(kSource));
    ASSERT_NE(app_->MainWnd, nullptr);
}

// Whether the window shows rows x columns panes at once, the window shared
// evenly between them, none smaller than the minimum pane (30 x 30).
bool SplitEvenly(SrcChildFrame* window, int rows, int columns) {
    const std::vector<SrcEditCtrl*> panes = window->Panes();  // row by row
    if (panes.size() != static_cast<size_t>(rows * columns)) return false;
    for (SrcEditCtrl* p : panes)
        if (!p->IsShownOnScreen() || p->GetSize().x < 30 || p->GetSize().y < 30) return false;
    // What the sashes between them take.
    constexpr int kSashes = 12;
    const wxSize area = window->GetClientSize();
    auto shared = [&](int a, int b, int whole) { return std::abs(a - b) <= 1 && a + b <= whole && a + b >= whole - kSashes; };
    auto size = [&](int r, int c) { return panes[r * columns + c]->GetScreenRect(); };
    for (int r = 0; r < rows; ++r) {
        if (columns == 1 && size(r, 0).width != area.x) return false;
        if (columns == 2 && (!shared(size(r, 0).width, size(r, 1).width, area.x) || size(r, 0).GetRight() >= size(r, 1).x))
            return false;
    }
    for (int c = 0; c < columns; ++c) {
        if (rows == 1 && size(0, c).height != area.y) return false;
        if (rows == 2 && (!shared(size(0, c).height, size(1, c).height, area.y) || size(0, c).GetBottom() >= size(1, c).y))
            return false;
    }
    return true;
}

TEST_F(SourceEditorUse, SplittingAWindowShowsItsPanesAtOnceSharingItEvenly) {
    std::string text;
    for (int i = 0; i < 80; ++i) text += "int line" + std::to_string(i) + ";\n";
    // Window > Split Into Rows (R) and Split Into Columns (O), each the
    // first time in a window of its own, then the other.
    struct Case {
        const char* first;
        int rows, columns;
    };
    const Case cases[] = {{"r", 2, 1}, {"o", 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        SrcDoc* doc = OpenByMenu(std::string("split-") + c.first + ".c", text);
        ASSERT_NE(doc, nullptr);
        SrcChildFrame* window = WindowOf(doc);
        Choose("w", c.first);
        EXPECT_TRUE(PumpUntil([&] { return SplitEvenly(window, c.rows, c.columns); })) << PaneSizes(window);
        Choose("w", c.rows == 2 ? "o" : "r");
        EXPECT_TRUE(PumpUntil([&] { return SplitEvenly(window, 2, 2); })) << PaneSizes(window);
    }
    // The user makes the editor larger: the panes share the new room.
    SrcChildFrame* window = ActiveWindow();
    ASSERT_NE(window, nullptr);
    const wxSize before = window->GetClientSize();
    frame_->SetSize(frame_->GetSize() + wxSize(120, 90));
    EXPECT_TRUE(PumpUntil([&] { return window->GetClientSize() != before && SplitEvenly(window, 2, 2); }))
        << PaneSizes(window);
    // Back to one pane, the editor smaller again, then split anew and made
    // larger: still halves.
    Choose("w", "r");
    Choose("w", "o");
    ASSERT_TRUE(PumpUntil([&] { return SplitEvenly(window, 1, 1); })) << PaneSizes(window);
    frame_->SetSize(frame_->GetSize() - wxSize(120, 90));
    ASSERT_TRUE(PumpUntil([&] { return window->GetClientSize() == before; }));
    Choose("w", "r");
    Choose("w", "o");
    EXPECT_TRUE(PumpUntil([&] { return SplitEvenly(window, 2, 2); })) << PaneSizes(window);
    frame_->SetSize(frame_->GetSize() + wxSize(60, 50));
    EXPECT_TRUE(PumpUntil([&] { return window->GetClientSize() != before && SplitEvenly(window, 2, 2); }))
        << PaneSizes(window);
    gui_test::SaveScreenshot(frame_, "source-editor-split.png");
}

TEST_F(SourceEditorUse, TheTitleNamesTheActiveDocumentAndFollowsTabsEditsSavesAndCloses) {
    const std::string bare = SourceFrame::kDocumentType;
    EXPECT_EQ(frame_->GetTitle(), bare);
    SrcDoc* a = OpenByMenu("a.c", "int a;\n");
    SrcDoc* b = OpenByMenu("b.c", "int b;\n");
    ASSERT_TRUE(a && b);
    auto titleIs = [&](const std::string& title) {
        return PumpUntil([&] { return frame_->GetTitle() == title && ShownTitle() == title; });
    };
    EXPECT_TRUE(titleIs(bare + " - b.c")) << frame_->GetTitle();

    // A click on the other tab.
    ClickOn(Tab(WindowOf(a)));
    ASSERT_TRUE(PumpUntil([&] { return ActiveWindow() == WindowOf(a); }));
    EXPECT_TRUE(titleIs(bare + " - a.c")) << frame_->GetTitle();

    // An edit marks it as the tab does; saving (Ctrl+S) clears the mark.
    Press("z");
    EXPECT_TRUE(titleIs(bare + " - a.c*")) << frame_->GetTitle();
    EXPECT_EQ(WindowOf(a)->GetTitle(), "a.c*");
    Press("s", gui_test::kControl);
    EXPECT_TRUE(titleIs(bare + " - a.c")) << frame_->GetTitle();
    EXPECT_EQ(FileText("a.c"), "zint a;\n");

    // Save As renames it.
    {
        const std::string renamed = dir_.Path("renamed.c");
        gui_test::ModalAnswerer accept([&](wxDialog* d) { return gui_test::AcceptFileDialog(d, renamed); });
        gui_test::PostCommand(frame_, srcedit::WxIdOf(srcedit::kFileSaveAs));
        EXPECT_TRUE(titleIs(bare + " - renamed.c")) << frame_->GetTitle();
    }
    // With a second window on a document the title still names the document.
    gui_test::PostCommand(frame_, srcedit::WxIdOf(srcedit::kWindowNew));
    ASSERT_TRUE(PumpUntil([&] { return a->GetViewsVector().size() == 2; }));
    EXPECT_TRUE(titleIs(bare + " - renamed.c")) << frame_->GetTitle();

    // Closing windows, the last first: the title names the document of the
    // window that comes forward (the tab beside it), and none once none is
    // left.
    Press("F4", gui_test::kControl);
    ASSERT_TRUE(PumpUntil([&] { return a->GetViewsVector().size() == 1; }));
    ASSERT_EQ(ActiveWindow(), WindowOf(b));
    EXPECT_TRUE(titleIs(bare + " - b.c")) << frame_->GetTitle();
    Press("F4", gui_test::kControl);
    ASSERT_TRUE(PumpUntil([&] { return Named("b.c") == nullptr; }));
    ASSERT_EQ(ActiveWindow(), WindowOf(a));
    EXPECT_TRUE(titleIs(bare + " - renamed.c")) << frame_->GetTitle();
    Press("F4", gui_test::kControl);
    ASSERT_TRUE(PumpUntil([&] { return DocumentCount() == 0; }));
    EXPECT_TRUE(titleIs(bare)) << frame_->GetTitle();
}

}  // namespace
