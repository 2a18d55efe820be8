// The Console window: the log lines of a cartridge and of the sound thread,
// the categories, DUMP, and lines that come after the window closed.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "core/machine/callbacks.h"
#include "core/machine/emulator.h"
#include "frontend/app/command_ids.h"
#include "frontend/app/main_window.h"
#include "frontend/debugger/console_window.h"
#include "frontend/debugger/tool_windows.h"
#include "tests/debugger/debugger_fixture.h"
#include "tests/support/files.h"
#include "tests/support/gui/gui_test.h"

namespace {

using gui_test::FindControl;
using gui_test::PumpUntil;

class Console : public DebuggerTest {
protected:
    void SetUp() override {
        DebuggerTest::SetUp();
        view_ = OpenView<ConsoleView>(tool_windows::kConsole);
        ASSERT_NE(view_, nullptr);
        list_ = FindControl<wxListCtrl>(view_, ConsoleView::kList);
        ASSERT_NE(list_, nullptr);
    }
    void Check(int id, bool on) {
        auto* box = FindControl<wxCheckBox>(view_, id);
        box->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        event.SetEventObject(box);
        event.SetInt(on ? 1 : 0);
        box->ProcessWindowEvent(event);
    }
    emu::LogCategories Categories() {
        emu::EmulationLock lock;
        return emu::GetLogCategories();
    }
    // Waits until the list shows n lines, the last one selected.
    bool ListShows(size_t n) {
        return PumpUntil([&] {
            return static_cast<size_t>(list_->GetItemCount()) == n &&
                   (n == 0 || list_->GetItemState(static_cast<long>(n) - 1, wxLIST_STATE_SELECTED) != 0);
        });
    }
    // Presses DUMP and answers its message box; the box's title and text.
    std::pair<wxString, wxString> Dump() {
        wxString title, text;
        gui_test::ModalAnswerer answer([&](wxDialog* d) {
            title = d->GetTitle();
            if (auto* box = dynamic_cast<wxMessageDialogBase*>(d)) text = box->GetMessage();
            return wxID_OK;
        });
        gui_test::ClickButton(view_, ConsoleView::kDump);
        PumpUntil([&] { return answer.Count() == 1; });
        return {title, text};
    }

    ConsoleView* view_ = nullptr;
    wxListCtrl* list_ = nullptr;
};

TEST_F(Console, ACartridgesLinesInOrderAndTheirDump) {
    Load("debugger_console");
    Check(ConsoleView::kLogDbg, true);
    RunUntilWord(0x03000000, 1);
    const std::vector<std::string> expected = {"first line", "second line", "third: 100% of it", "fourth",
                                               "fifth at 25\xB0" "C"};
    ASSERT_TRUE(ListShows(expected.size()));
    EXPECT_EQ(view_->Lines(), expected);
    EXPECT_EQ(list_->GetItemText(4), wxString::FromUTF8("fifth at 25°C"));

    const auto [title, text] = Dump();
    EXPECT_EQ(title, "MIRELO INFO");
    EXPECT_EQ(text, "Dump to mirelo_log.txt successful !");
    const std::string dumped = "first line\r\nsecond line\r\nthird: 100% of it\r\nfourth\r\nfifth at 25\xB0" "C\r\n";
    EXPECT_EQ(testing_support::ReadBytes(dir_.Path("mirelo_log.txt")), std::vector<u8>(dumped.begin(), dumped.end()));
}

TEST_F(Console, LinesOfTheSoundThreadComeInTheirPlace) {
    EmuCallbacks.LogMessage("ui one");
    std::thread([] {
        EmuCallbacks.LogMessage("sound one");
        EmuCallbacks.LogMessage("sound two");
    }).join();
    EmuCallbacks.LogMessage("ui two");
    ASSERT_TRUE(ListShows(4));
    EXPECT_EQ(view_->Lines(), (std::vector<std::string>{"ui one", "sound one", "sound two", "ui two"}));

    // The core's clearing empties the list, in order with the lines.
    EmuCallbacks.LogMessage("gone");
    EmuCallbacks.ClearLog();
    EmuCallbacks.LogMessage("after");
    ASSERT_TRUE(ListShows(1));
    EXPECT_EQ(view_->Lines(), std::vector<std::string>{"after"});
    ASSERT_TRUE(gui_test::ClickButton(view_, ConsoleView::kClear));
    ASSERT_TRUE(ListShows(0));
    EXPECT_TRUE(view_->Lines().empty());
}

TEST_F(Console, TheBoxesSwitchTheCategoriesWhichGoOffWhenItCloses) {
    const std::pair<int, emu::LogCategories> boxes[] = {
        {ConsoleView::kLogInf, emu::kLogInf}, {ConsoleView::kLogSwi, emu::kLogSwi},
        {ConsoleView::kLogDma, emu::kLogDma}, {ConsoleView::kLogIrq, emu::kLogIrq},
        {ConsoleView::kLogDbg, emu::kLogDbg}, {ConsoleView::kLogPwr, emu::kLogPwr},
        {ConsoleView::kLogSnd, emu::kLogSnd},
    };
    EXPECT_EQ(FindControl<wxCheckBox>(view_, ConsoleView::kLogDma)->GetLabel(), "log dma ");
    for (auto [id, bit] : boxes) {
        Check(id, true);
        EXPECT_EQ(Categories(), bit) << id;
        Check(id, false);
        EXPECT_EQ(Categories(), 0u) << id;
    }
    for (auto [id, bit] : boxes) Check(id, true);
    EXPECT_EQ(Categories(), emu::kLogAll);

    // Closed by its close box: all off; reopened: all boxes unchecked.
    view_->GetParent()->Close();
    ASSERT_TRUE(PumpUntil([] { return WindowOf(tool_windows::kConsole)->GetWnd() == nullptr; }));
    EXPECT_EQ(Categories(), 0u);
    auto* reopened = OpenView<ConsoleView>(tool_windows::kConsole);
    ASSERT_NE(reopened, nullptr);
    for (auto [id, bit] : boxes) EXPECT_FALSE(FindControl<wxCheckBox>(reopened, id)->GetValue()) << id;

    // From the View menu: all off too.
    for (auto [id, bit] : boxes) {
        view_ = reopened;
        Check(id, true);
    }
    gui_test::PostCommand(App().MainWnd, WxIdOf(cmd::kViewConsole));
    ASSERT_TRUE(PumpUntil([] { return WindowOf(tool_windows::kConsole)->GetWnd() == nullptr; }));
    EXPECT_EQ(Categories(), 0u);
}

TEST_F(Console, LinesAfterTheCloseAreDropped) {
    EmuCallbacks.LogMessage("kept");
    ASSERT_TRUE(ListShows(1));
    // Lines queued from another thread, and a clearing, that reach the UI
    // thread only after the window closed.
    std::thread([] {
        for (int i = 0; i < 100; ++i) EmuCallbacks.LogMessage("late");
    }).join();
    Run(cmd::kViewConsole);
    EXPECT_EQ(GetLogConsole(), nullptr);
    EmuCallbacks.ClearLog();
    EmuCallbacks.LogMessage("later still");
    ASSERT_TRUE(PumpUntil([] { return WindowOf(tool_windows::kConsole)->GetWnd() == nullptr; }));
    gui_test::PumpPending();

    auto* reopened = OpenView<ConsoleView>(tool_windows::kConsole);
    ASSERT_NE(reopened, nullptr);
    gui_test::PumpPending();
    EXPECT_TRUE(reopened->Lines().empty());
}

TEST_F(Console, AFullListIsEmptiedBeforeTheNextLine) {
    for (size_t i = 0; i < ConsoleView::kMaxLines; ++i) view_->AppendLogLine("line " + std::to_string(i));
    ASSERT_TRUE(ListShows(ConsoleView::kMaxLines));
    view_->AppendLogLine("one more");
    ASSERT_TRUE(ListShows(1));
    EXPECT_EQ(view_->Lines(), std::vector<std::string>{"one more"});
}

TEST_F(Console, DumpOfAnEmptyListAndDumpsThatCannotBeWritten) {
    auto [title, text] = Dump();
    EXPECT_EQ(text, "Dump to mirelo_log.txt successful !");
    EXPECT_TRUE(std::filesystem::exists(dir_.Path("mirelo_log.txt")));
    EXPECT_TRUE(testing_support::ReadBytes(dir_.Path("mirelo_log.txt")).empty());

    view_->AppendLogLine("something");
    // The file cannot be made (a folder holds its name), or every write
    // fails (a full device).
    const std::function<void(const std::string&)> blockers[] = {
        [](const std::string& path) { std::filesystem::create_directory(path); },
        [](const std::string& path) { std::filesystem::create_symlink("/dev/full", path); },
    };
    for (const auto& block : blockers) {
        std::filesystem::remove_all(dir_.Path("mirelo_log.txt"));
        block(dir_.Path("mirelo_log.txt"));
        std::tie(title, text) = Dump();
        EXPECT_EQ(title, "MIRELO ERROR");
        EXPECT_EQ(text, "Problem while writing to mirelo_log.txt !");
    }
    // The list is as it was.
    EXPECT_EQ(view_->Lines(), std::vector<std::string>{"something"});
}

}  // namespace
