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

}  // namespace
