// The GUI-test support itself: the run's surroundings, pumping with a time
// limit, modal dialogs answered by a callback, controls found and commands
// posted by id, and keys and clicks through the X server.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/gui/gui_test.h"

namespace {

using namespace std::chrono_literals;
using gui_test::PumpUntil;

// A frame with an edit, two buttons and a list, destroyed at the end.
class TestFrame : public wxFrame {
public:
    // The tests look controls up by these ids, so each must stay distinct within the frame; 9999
    // is used elsewhere as an id that nothing here has.
    static constexpr int kEdit = 101, kButton = 102, kDisabled = 103, kList = 104, kCommand = 105;

    TestFrame() : wxFrame(nullptr, wxID_ANY, "support test") {
        auto* panel = new wxPanel(this);
        edit = new wxTextCtrl(panel, kEdit);
        button = new wxButton(panel, kButton, "Press");
        auto* disabled = new wxButton(panel, kDisabled, "Never");
        disabled->Disable();
        list = new wxListBox(panel, kList, wxDefaultPosition, wxSize(200, 100));
        list->Append("first");
        list->Append("second");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        for (wxWindow* w : {static_cast<wxWindow*>(edit), static_cast<wxWindow*>(button),
                            static_cast<wxWindow*>(disabled), static_cast<wxWindow*>(list)})
            sizer->Add(w, 0, wxEXPAND | wxALL, 4);
        panel->SetSizer(sizer);
        SetClientSize(300, 300);
        // Command events climb from a button through the panel to the frame, so one handler here
        // hears both buttons. With no id given, a click on the wrong button is recorded too, and
        // comparing the whole vector exposes it.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { clicks.push_back(e.GetId()); });
        Bind(wxEVT_MENU, [this](wxCommandEvent& e) { commands.push_back(e.GetId()); }, kCommand);
        // The selection is a row counted from 0, so "second" gives 1; -1 means no double click has
        // arrived yet.
        Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent& e) { doubleClicked = e.GetSelection(); });
        Show();
    }

    // The window tree owns these controls: they are deleted with the frame, so the pointers must
    // not be used after TearDown.
    wxTextCtrl* edit;
    wxButton* button;
    wxListBox* list;
    std::vector<int> clicks, commands;
    int doubleClicked = -1;
};

class GuiSupport : public ::testing::Test {
protected:
    void SetUp() override {
        // The frame must be on the heap because Destroy deletes it. It is stored before the
        // assertion below, since TearDown runs even when SetUp fails.
        frame_ = new TestFrame;
        // Showing a window takes a round trip through the X server, so the test body has to wait
        // until the frame is really on screen.
        ASSERT_TRUE(PumpUntil([&] { return frame_->IsShownOnScreen(); }));
    }
    void TearDown() override {
        // Destroy on a top-level window delays the deletion until the event loop gets to it, hence
        // the pump that follows.
        frame_->Destroy();
        gui_test::PumpPending();
    }
    TestFrame* frame_ = nullptr;
};

TEST(GuiRun, RunsInsideTheMainLoopWithAFreshHomeAndTheTestEnvironment) {
    // GetActive returns null when no loop is running, so this also shows that test bodies are
    // called from within the loop.
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->IsMain());

    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    // Equal positions mean that the last path component starts with "gui-test.": in
    // "/tmp/gui-test.x1" both searches give 4, while a folder below it would move the second one.
    EXPECT_EQ(std::string(home).find("/gui-test."), std::string(home).rfind('/'));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const char* dir = std::getenv(name);
        ASSERT_NE(dir, nullptr) << name;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the folder's path begins with HOME.
        EXPECT_EQ(std::string(dir).rfind(home, 0), 0u) << name << "=" << dir;
        EXPECT_TRUE(std::filesystem::is_directory(dir)) << name;
    }
    EXPECT_STREQ(std::getenv("SDL_AUDIODRIVER"), "dummy");
    EXPECT_STREQ(std::getenv("GDK_BACKEND"), "x11");
    EXPECT_NE(std::getenv("DISPLAY"), nullptr);
}

// A failed toolkit assertion, on the test's thread or another, fails the
// running test at once (and never shows a dialog).
TEST(GuiRun, AFailedToolkitAssertionFailsTheTest) {
    // The macro swallows the expected failure and itself fails unless the statement produces
    // exactly one nonfatal failure containing the text.
    EXPECT_NONFATAL_FAILURE(wxFAIL_MSG("checked by the test"), "wx assertion failed at");
    // The plain macro collects failures of the calling thread only. The join keeps the other
    // thread's failure inside the time in which failures are being collected.
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(std::thread([] { wxFAIL_MSG("off the main thread"); }).join(),
                                           "off the main thread");
}

TEST(GuiRun, PumpUntilReturnsWhenTheConditionHoldsAndGivesUpAtTheLimit) {
    bool fired = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { fired = true; });
    timer.StartOnce(50);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(PumpUntil([&] { return fired; }, 5s));
    // The bound lies below the 5 s limit to catch a PumpUntil that returns true but waits out its
    // whole limit first.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);

    bool called = false;
    // CallAfter merely queues the function, so it runs only if pumping handles pending calls as
    // well as timers.
    wxTheApp->CallAfter([&] { called = true; });
    EXPECT_TRUE(PumpUntil([&] { return called; }, 5s));

    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(PumpUntil([] { return false; }, 200ms));
    const auto waited = std::chrono::steady_clock::now() - before;
    // Giving up early would make slow conditions fail at random, so the full limit must pass; the
    // wide upper bound leaves room for a busy machine.
    EXPECT_GE(waited, 200ms);
    EXPECT_LT(waited, 2s);
}

TEST(GuiRun, ModalDialogsGoToTheCallback) {
    const std::string home = std::getenv("HOME");
    std::filesystem::create_directories(home + "/picked/inner");
    // The callback's return value becomes the result of ShowModal. The message box is told apart
    // by its title, the file and folder dialogs by their type, and everything else gets OK.
    gui_test::ModalAnswerer answerer([&](wxDialog* dialog) -> int {
        if (dialog->GetTitle() == "Question") return wxID_YES;
        if (dynamic_cast<wxFileDialog*>(dialog)) return gui_test::AcceptFileDialog(dialog, home + "/picked/new.gba");
        if (dynamic_cast<wxDirDialog*>(dialog)) return gui_test::AcceptFileDialog(dialog, home + "/picked/inner");
        return wxID_OK;
    });
    // wxMessageBox turns the dialog's wxID_YES into wxYES, a different constant.
    EXPECT_EQ(wxMessageBox("Go on?", "Question", wxYES_NO), wxYES);
    wxDialog plain(nullptr, wxID_ANY, "Plain");
    EXPECT_EQ(plain.ShowModal(), wxID_OK);
    wxFileDialog file(nullptr, "Save", "", "", "*.gba", wxFD_SAVE);
    ASSERT_EQ(file.ShowModal(), wxID_OK);
    EXPECT_EQ(file.GetPath(), home + "/picked/new.gba");
    wxDirDialog folder(nullptr, "Folder", home);
    ASSERT_EQ(folder.ShowModal(), wxID_OK);
    EXPECT_EQ(folder.GetPath(), home + "/picked/inner");
    EXPECT_EQ(answerer.Titles(), (std::vector<wxString>{"Question", "Plain", "Save", "Folder"}));
    // The three dialog objects still exist here, so this checks that none of them stayed visible
    // after its answer.
    EXPECT_TRUE(gui_test::ShownTopLevelWindows().empty());
}

TEST_F(GuiSupport, ControlsAreFoundAndCommandsPostedById) {
    // The controls are children of the panel, not of the frame, so the search has to descend more
    // than one level.
    EXPECT_EQ(gui_test::FindById(frame_, TestFrame::kEdit), frame_->edit);
    EXPECT_EQ(gui_test::FindControl<wxTextCtrl>(frame_, TestFrame::kEdit), frame_->edit);
    // A matching id with the wrong control type counts as not found.
    EXPECT_EQ(gui_test::FindControl<wxButton>(frame_, TestFrame::kEdit), nullptr);
    EXPECT_EQ(gui_test::FindById(frame_, 9999), nullptr);

    EXPECT_TRUE(gui_test::ClickButton(frame_, TestFrame::kButton));
    EXPECT_FALSE(gui_test::ClickButton(frame_, TestFrame::kDisabled));
    EXPECT_FALSE(gui_test::ClickButton(frame_, TestFrame::kEdit));
    gui_test::PostCommand(frame_, TestFrame::kCommand);
    EXPECT_TRUE(frame_->clicks.empty()) << "queued, not yet handled";
    // The command was posted after the click, so its arrival is taken as the end of the queue. The
    // exact comparison below then also shows that the two refused clicks queued nothing.
    ASSERT_TRUE(PumpUntil([&] { return !frame_->commands.empty(); }));
    EXPECT_EQ(frame_->clicks, std::vector<int>{TestFrame::kButton});
    EXPECT_EQ(frame_->commands, std::vector<int>{TestFrame::kCommand});

    const std::vector<wxWindow*> shown = gui_test::ShownTopLevelWindows();
    EXPECT_NE(std::find(shown.begin(), shown.end(), frame_), shown.end());
}

// Focus, keys and clicks travel through the X server, so they run again with
// a window manager (the gui_support_tests_wm test).
class XInput : public GuiSupport {};

TEST_F(XInput, KeysReachTheFocusedControl) {
    // Key presses go to whichever window has the focus, so the rest is pointless without it.
    ASSERT_TRUE(gui_test::FocusWindow(frame_->edit));
    EXPECT_TRUE(gui_test::PressKey("a"));
    EXPECT_TRUE(gui_test::PressKey("b", gui_test::kShift));
    EXPECT_TRUE(gui_test::PressKey("c"));
    EXPECT_TRUE(gui_test::PressKey("BackSpace"));
    // The text grows through "a", "aB" and "aBc", and BackSpace brings it back to "aB". The keys
    // arrive as events, so the text must be pumped for.
    EXPECT_TRUE(PumpUntil([&] { return frame_->edit->GetValue() == "aB"; })) << frame_->edit->GetValue();
    EXPECT_FALSE(gui_test::PressKey("NoSuchKeyName"));
}

TEST_F(XInput, ClicksAndDoubleClicksLandWhereAimed) {
    ASSERT_TRUE(gui_test::FocusWindow(frame_->button));
    const wxSize size = frame_->button->GetSize();
    gui_test::Click(frame_->button, wxPoint(size.x / 2, size.y / 2));
    EXPECT_TRUE(PumpUntil([&] { return frame_->clicks == std::vector<int>{TestFrame::kButton}; }));

    const wxRect second = frame_->list->GetClientRect();
    // The second row: rows are of the same height, the first at the top.
    const int rowHeight = frame_->list->GetCharHeight() + 4;
    // The row height is an estimate, and aiming one and a half rows down tolerates an error: an
    // estimate of 20 gives y = 30, which is in the second row for real heights from 16 to 30.
    gui_test::DoubleClick(frame_->list, wxPoint(20, rowHeight + rowHeight / 2));
    EXPECT_TRUE(PumpUntil([&] { return frame_->doubleClicked == 1; })) << frame_->doubleClicked << " " << second.height;
}

}  // namespace
