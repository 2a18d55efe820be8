// A click of the primary button in a tool window's scroll bar, above or
// below the thumb, pages the window by its own page step, as the steps of
// each window are made for; only dragging the thumb jumps. The clicks are
// real ones, on the bars where the screen shows them.
//
// Named for the tool-window tests so that they also run under a window
// manager.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/scrolbar.h>

#include <functional>

#include "core/machine/callbacks.h"
#include "frontend/debugger/console_window.h"
#include "frontend/debugger/disasm_window.h"
#include "frontend/debugger/memory_window.h"
#include "frontend/debugger/tool_windows.h"
#include "frontend/debugger/vram_window.h"
#include "tests/debugger/debugger_fixture.h"
#include "tests/support/gui/gui_test.h"
#include "tests/support/gui/scroll_bar.h"

namespace {

using gui_test::FindControl;
using gui_test::PumpUntil;

class ToolWindowsScrollBars : public DebuggerTest {
protected:
    // Clicks the bar's trough beside its thumb (after it: below or right)
    // with the primary button and expects value() to become expected. (A
    // list's own bar may glide there in a few steps.)
    void ExpectPage(wxWindow* bar, int orientation, bool afterThumb, const std::function<int()>& value,
                    int expected) {
        SCOPED_TRACE(afterThumb ? "after the thumb" : "before the thumb");
        ASSERT_TRUE(gui_test::WaitUntilFramed(wxGetTopLevelParent(bar)));
        ASSERT_TRUE(PumpUntil([&] { return gui_test::ClickTrough(bar, orientation, afterThumb); }))
            << "no trough there";
        EXPECT_TRUE(PumpUntil([&] { return value() == expected; }))
            << std::hex << "expected 0x" << expected << ", got 0x" << value();
    }
};

TEST_F(ToolWindowsScrollBars, TroughClicksPageTheDisassemblyByFourInstructions) {
    LoadIdleCart();
    auto* view = OpenView<DisasmView>(tool_windows::kDisasm);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return view->RowAddresses().size() >= 5; }));
    auto* bar = FindControl<wxScrollBar>(view, DisasmView::kScrollBar);
    ASSERT_NE(bar, nullptr);
    const u32& start = view->Window().StartAddress;
    ASSERT_EQ(start, 0x08000000u);
    const auto value = [&] { return static_cast<int>(start); };
    const auto middleRow = [&] { return view->RowAddresses()[view->RowAddresses().size() / 2]; };

    // ARM state: a page is four instructions of four bytes.
    ExpectPage(bar, wxVERTICAL, true, value, 0x08000010);
    EXPECT_EQ(middleRow(), 0x08000010u);
    EXPECT_EQ(bar->GetThumbPosition(), 0x8000);
    ExpectPage(bar, wxVERTICAL, false, value, 0x08000000);
    EXPECT_EQ(middleRow(), 0x08000000u);
}

TEST_F(ToolWindowsScrollBars, TroughClicksPageTheMemoryDumpByTenLines) {
    LoadIdleCart();
    auto* view = OpenView<MemoryView>(tool_windows::kMemory);
    ASSERT_NE(view, nullptr);
    HexDumpPanel* panel = view->DumpPanel();
    ASSERT_TRUE(PumpUntil([&] { return !panel->Lines().empty(); }));
    auto* bar = FindControl<wxScrollBar>(view, MemoryView::kScrollBar);
    ASSERT_NE(bar, nullptr);
    const u32& start = view->Window().StartAddress;
    ASSERT_EQ(start, 0x08000000u);
    const auto value = [&] { return static_cast<int>(start); };

    ExpectPage(bar, wxVERTICAL, true, value, 0x080000A0);
    EXPECT_EQ(panel->Lines()[0].address, 0x080000A0u);
    ExpectPage(bar, wxVERTICAL, false, value, 0x08000000);
    EXPECT_EQ(panel->Lines()[0].address, 0x08000000u);
}

TEST_F(ToolWindowsScrollBars, TroughClicksPageTheVramPicturesBy128) {
    auto* view = OpenView<VramView>(tool_windows::kVram);
    ASSERT_NE(view, nullptr);

    // The tile sheet in 16 colours: rows 0 to 128.
    VramTilePage* tiles = view->TilePage();
    auto* sixteen = FindControl<wxRadioButton>(tiles, VramTilePage::kColour16);
    ASSERT_NE(sixteen, nullptr);
    ASSERT_TRUE(gui_test::WaitUntilFramed(wxGetTopLevelParent(view)));
    gui_test::Click(sixteen, wxPoint(sixteen->GetSize().y / 2, sixteen->GetSize().y / 2));
    auto* tileBar = FindControl<wxScrollBar>(tiles, VramTilePage::kScrollBar);
    ASSERT_TRUE(PumpUntil([&] { return tileBar->IsEnabled(); }));
    const auto row = [&] { return tiles->ScrollRow(); };
    ExpectPage(tileBar, wxVERTICAL, true, row, 128);
    ExpectPage(tileBar, wxVERTICAL, false, row, 0);

    // The 1024 x 1024 map: both bars 0 to 768.
    view->Tabs()->SetSelection(1);
    VramMapPage* map = view->MapPage();
    auto* size = FindControl<wxChoice>(map, VramMapPage::kSize);
    ASSERT_NE(size, nullptr);
    size->SetSelection(7);
    wxCommandEvent chosen(wxEVT_CHOICE, VramMapPage::kSize);
    chosen.SetEventObject(size);
    chosen.SetInt(7);
    size->ProcessWindowEvent(chosen);
    ASSERT_TRUE(PumpUntil([&] { return map->IsShownOnScreen(); }));
    const struct {
        int id, orientation;
        std::function<int()> value;
    } bars[] = {
        {VramMapPage::kVScrollBar, wxVERTICAL, [&] { return map->ScrollY(); }},
        {VramMapPage::kHScrollBar, wxHORIZONTAL, [&] { return map->ScrollX(); }},
    };
    for (const auto& b : bars) {
        SCOPED_TRACE(b.id);
        auto* bar = FindControl<wxScrollBar>(map, b.id);
        ASSERT_TRUE(bar->IsEnabled());
        ExpectPage(bar, b.orientation, true, b.value, 128);
        ExpectPage(bar, b.orientation, true, b.value, 256);
        ExpectPage(bar, b.orientation, false, b.value, 128);
    }
}

TEST_F(ToolWindowsScrollBars, TroughClicksPageTheConsoleByAListfulOfLines) {
    auto* view = OpenView<ConsoleView>(tool_windows::kConsole);
    ASSERT_NE(view, nullptr);
    auto* list = FindControl<wxListCtrl>(view, ConsoleView::kList);
    ASSERT_NE(list, nullptr);
    constexpr long kLines = 300;
    for (long i = 0; i < kLines; ++i) EmuCallbacks.LogMessage(("line " + std::to_string(i)).c_str());
    // The list shows its last line.
    ASSERT_TRUE(PumpUntil([&] {
        return list->GetItemCount() == kLines && list->GetTopItem() + list->GetCountPerPage() >= kLines;
    }));
    const long page = list->GetCountPerPage();
    ASSERT_GT(page, 2);
    const long top = list->GetTopItem();
    const auto value = [&] { return static_cast<int>(list->GetTopItem()); };
    ExpectPage(list, wxVERTICAL, false, value, top - page);
    ExpectPage(list, wxVERTICAL, false, value, top - 2 * page);
    ExpectPage(list, wxVERTICAL, true, value, top - page);
}

}  // namespace
