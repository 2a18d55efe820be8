// The disassembly window on a cartridge that runs a few ARM instructions,
// switches to THUMB state and idles (tests/carts/debugger/disasm_steps.s).
#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/scrolbar.h>

#include "core/machine/emulator.h"
#include "frontend/app/command_ids.h"
#include "frontend/app/hex_edit.h"
#include "frontend/app/main_window.h"
#include "frontend/debugger/cpu_window.h"
#include "frontend/debugger/disasm_window.h"
#include "frontend/debugger/tool_windows.h"
#include "tests/debugger/debugger_fixture.h"
#include "tests/support/gui/gui_test.h"
#include "tests/support/gui/screenshot.h"

namespace {

using gui_test::FindControl;
using gui_test::PumpUntil;

constexpr u32 kCart = 0x08000000;
constexpr u32 kFirstThumb = 0x08000014;  // after five instructions
// Two THUMB instructions of two bytes after the first.
constexpr u32 kThumbAdd = 0x08000018;
constexpr u32 kThumbSwi = 0x0800001C;

// Drives the disassembly window through its controls and reads the result back from the list and
// from the addresses the view keeps for its rows. view_ and list_ belong to the open window, so
// they are fetched anew each time it opens.
class Disasm : public DebuggerTest {
protected:
    void SetUp() override {
        DebuggerTest::SetUp();
        Load("debugger_disasm");
        OpenDisasm();
    }
    void OpenDisasm() {
        view_ = OpenView<DisasmView>(tool_windows::kDisasm);
        ASSERT_NE(view_, nullptr);
        list_ = view_->List();
        // Nine rows put the middle at index 4, so the tests can read four instructions past the
        // start address (index 8) without leaving the list.
        ASSERT_TRUE(PumpUntil([&] { return Rows() >= 9; })) << Rows();
    }
    // Sends the View command again, which closes an open window. view_ and list_ must not be used
    // afterwards until the window has been reopened.
    void CloseDisasm() {
        gui_test::PostCommand(App().MainWnd, WxIdOf(cmd::kViewDisasm));
        gui_test::PumpPending();
        ASSERT_EQ(WindowOf(tool_windows::kDisasm)->GetWnd(), nullptr);
    }
    DisasmWindow& Window() { return view_->Window(); }

    int Rows() { return static_cast<int>(view_->RowAddresses().size()); }
    // The row that shows the address; -1 when none does.
    int RowOf(u32 address) {
        const auto& rows = view_->RowAddresses();
        const auto it = std::find(rows.begin(), rows.end(), address);
        return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
    }
    wxString Cell(int row, int column) { return list_->GetItemText(row, column); }
    int Image(int row) {
        wxListItem item;
        item.SetId(row);
        item.SetMask(wxLIST_MASK_IMAGE);
        // -2 marks a failed lookup, so it can't be mistaken for an image index or for the -1 of a
        // row without an image.
        return list_->GetItem(item) ? item.GetImage() : -2;
    }
    long Selected() { return list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }
    // The middle row shows the start address.
    int Middle() { return Rows() / 2; }

    // ChangeValue sends no text event, so filling a box has no effect of its own; the button
    // pressed next has to read it.
    void SetBox(int id, const wxString& text) { FindControl<HexEdit>(view_, id)->ChangeValue(text); }
    wxString Box(int id) { return FindControl<HexEdit>(view_, id)->GetValue(); }
    void Press(int id) {
        ASSERT_TRUE(gui_test::ClickButton(view_, id));
        gui_test::PumpPending();
    }
    void Scroll(wxEventType type, int position = 0) {
        auto* bar = FindControl<wxScrollBar>(view_, DisasmView::kScrollBar);
        // The position matters to the thumb events; for line and page events the tests leave it at
        // 0.
        wxScrollEvent event(type, DisasmView::kScrollBar, position, wxVERTICAL);
        event.SetEventObject(bar);
        bar->ProcessWindowEvent(event);
    }
    // A point in a row (at a given part of its width), in the row area's
    // coordinates.
    wxPoint PointOfRow(int row, int sixths = 2) {
        wxRect rect;
        EXPECT_TRUE(list_->GetItemRect(row, rect));
        const wxPoint inList = rect.GetPosition() + wxPoint(rect.width * sixths / 6, rect.height / 2);
        // The list and the row area are separate windows with their own origins, so the point is
        // converted by way of the screen.
        return view_->RowArea()->ScreenToClient(list_->ClientToScreen(inList));
    }
    void DoubleClickRow(int row) {
        // Taken before the click, since a refresh may put other addresses in the rows.
        const u32 address = view_->RowAddresses()[static_cast<size_t>(row)];
        auto setHere = [&] { return App().DisasmBreakSet && App().DisasmBreakAddr == address; };
        const bool wasSet = setHere();
        // Each at another place: two double clicks at one place in quick
        // succession are a triple click.
        doubleClicks_ = (doubleClicks_ + 1) % 4;
        // The counter runs 1, 2, 3, 0, so successive double clicks land at 2, 3, 4 and then 1
        // sixths of the row's width.
        gui_test::DoubleClick(view_->RowArea(), PointOfRow(row, 1 + doubleClicks_));
        // Works for setting, moving and clearing alike, because each changes whether the
        // breakpoint stands at this row's address.
        ASSERT_TRUE(PumpUntil([&] { return setHere() != wasSet; })) << std::hex << address;
    }
    emu::CpuView Cpu() {
        emu::EmulationLock lock;
        return emu::ReadCpu();
    }
    std::optional<u32> CoreBreakpoint() {
        emu::EmulationLock lock;
        return emu::Breakpoint();
    }
    void Step(int times) {
        for (int i = 0; i < times; ++i) Run(cmd::kStepInto);
    }
    // Runs in debug mode until the machine stops.
    void RunToStop() {
        // Frames run only while the application is active. A breakpoint must lie on the path
        // ahead, or the machine never stops and the wait fails.
        App().Active = true;
        App().SetRunning(true);
        ASSERT_TRUE(PumpUntil([&] { return !App().Running; }));
    }
    void TearDown() override {
        {
            // The core keeps its breakpoint across resets and loads, so it is removed here to keep
            // it from stopping a later test.
            emu::EmulationLock lock;
            emu::ClearBreakpoint();
        }
        DebuggerTest::TearDown();
    }

    DisasmView* view_ = nullptr;
    wxListCtrl* list_ = nullptr;
    int doubleClicks_ = 0;
};

TEST_F(Disasm, ArmRowsCentreOnTheCurrentInstruction) {
    ASSERT_EQ(Cpu().currentInstruction, kCart);
    EXPECT_EQ(Window().StartAddress, kCart);
    const int middle = Middle();
    EXPECT_EQ(RowOf(kCart), middle);
    EXPECT_EQ(list_->GetItemCount(), Rows());
    for (int row = 0; row < Rows(); ++row) {
        // Rows above the middle rely on unsigned wrap-around: for row middle - 1 the offset is
        // 0xFFFFFFFC, which gives 0x07FFFFFC.
        const u32 address = kCart + static_cast<u32>(row - middle) * 4;
        EXPECT_EQ(view_->RowAddresses()[static_cast<size_t>(row)], address);
        EXPECT_EQ(Cell(row, DisasmView::kAddressColumn), wxString::Format("%08X", address));
        EXPECT_EQ(Cell(row, DisasmView::kHexColumn).size(), 8u);
        // The arrow and the selection on the current instruction only.
        EXPECT_EQ(Image(row), row == middle ? DisasmView::kCurrentImage : DisasmView::kNoMark) << row;
    }
    EXPECT_EQ(Selected(), middle);
    EXPECT_EQ(list_->GetSelectedItemCount(), 1);
    EXPECT_EQ(Cell(middle, DisasmView::kHexColumn), "E3A00001");
    EXPECT_EQ(Cell(middle, DisasmView::kTextColumn), "mov   r0, #0x1");
    EXPECT_EQ(Cell(middle + 2, DisasmView::kTextColumn), "add   r2, r0, r1");
    EXPECT_EQ(Cell(middle + 4, DisasmView::kTextColumn), "bx   r3");
    // Above the cartridge, where nothing is mapped: opcode 0.
    EXPECT_EQ(Cell(middle - 1, DisasmView::kAddressColumn), "07FFFFFC");
    EXPECT_EQ(Cell(middle - 1, DisasmView::kHexColumn), "00000000");
    EXPECT_EQ(Cell(middle - 1, DisasmView::kTextColumn), "andeq   r0, r0, r0");
    // The thumb of the bar stands at the start address.
    EXPECT_EQ(FindControl<wxScrollBar>(view_, DisasmView::kScrollBar)->GetThumbPosition(), 0x8000);
    // Each position of the bar stands for 0x1000 bytes, so 0x10000 positions cover addresses below
    // 0x10000000, and 0x08000000 lies at 0x8000.
    EXPECT_EQ(FindControl<wxScrollBar>(view_, DisasmView::kScrollBar)->GetRange(), 0x10000);

    // The rows fill the list: the last one is whole, one more would not be.
    wxRect last;
    ASSERT_TRUE(list_->GetItemRect(Rows() - 1, last));
    const wxRect area(view_->RowArea()->GetScreenPosition(), view_->RowArea()->GetClientSize());
    // Both rectangles are brought to screen coordinates, because the row's rectangle is relative
    // to the list and not to the row area.
    const wxRect lastOnScreen(list_->ClientToScreen(last.GetPosition()), last.GetSize());
    EXPECT_LE(lastOnScreen.GetBottom(), area.GetBottom());
    EXPECT_GT(lastOnScreen.GetBottom() + view_->RowHeight(), area.GetBottom());
    gui_test::PumpPending();
    gui_test::SaveScreenshot(Window().GetWnd(), "disasm-arm.png");
}

TEST_F(Disasm, ThumbRowsStepByTwoWithFourDigitOpcodes) {
    // The five ARM instructions end with the bx that switches to THUMB state, at 0x08000000 + 5 *
    // 4 = 0x08000014.
    Step(5);
    ASSERT_TRUE(Cpu().thumb);
    ASSERT_EQ(Cpu().currentInstruction, kFirstThumb);
    const int middle = Middle();
    EXPECT_EQ(RowOf(kFirstThumb), middle);
    for (int row = 0; row < Rows(); ++row) {
        EXPECT_EQ(view_->RowAddresses()[static_cast<size_t>(row)], kFirstThumb + static_cast<u32>(row - middle) * 2);
        EXPECT_EQ(Cell(row, DisasmView::kHexColumn).size(), 4u);
    }
    EXPECT_EQ(Image(middle), DisasmView::kCurrentImage);
    EXPECT_EQ(Selected(), middle);
    EXPECT_EQ(Cell(middle, DisasmView::kHexColumn), "2404");
    EXPECT_EQ(Cell(RowOf(kThumbAdd), DisasmView::kTextColumn), "add   r6, r4, r5");
    // The degree sign, one byte in the disassembler's line.
    EXPECT_EQ(Cell(RowOf(kThumbSwi), DisasmView::kTextColumn), wxString::FromUTF8("swi   #0x92 (break n°2)"));
    gui_test::PumpPending();
    gui_test::SaveScreenshot(Window().GetWnd(), "disasm-thumb.png");
}

TEST_F(Disasm, ABreakpointSetInTheBoxStopsTheRunThere) {
    // Opened as well, to check that a stop refreshes the other tool windows and not only this one.
    ToolWindow* cpu = Open(tool_windows::kCpu);
    ASSERT_NE(cpu, nullptr);
    SetBox(DisasmView::kBreak, "08000008");
    Press(DisasmView::kSet);
    EXPECT_TRUE(App().DisasmBreakSet);
    EXPECT_EQ(App().DisasmBreakAddr, 0x08000008u);
    EXPECT_EQ(CoreBreakpoint(), 0x08000008u);
    EXPECT_EQ(Image(RowOf(0x08000008)), DisasmView::kBreakImage);
    // The machine has not moved yet, so the arrow is still on the first instruction while the mark
    // stands two rows below.
    EXPECT_EQ(Image(RowOf(kCart)), DisasmView::kCurrentImage);

    RunToStop();
    // The machine stops before the instruction at the breakpoint executes, so that instruction is
    // the current one.
    EXPECT_EQ(Cpu().currentInstruction, 0x08000008u);
    // Every window shows where it stopped; the arrow wins over the mark.
    EXPECT_EQ(Window().StartAddress, 0x08000008u);
    EXPECT_EQ(RowOf(0x08000008), Middle());
    EXPECT_EQ(Image(Middle()), DisasmView::kCurrentImage);
    EXPECT_EQ(Selected(), Middle());
    // The PC box runs 8 ahead in ARM state: 0x08000008 + 8.
    EXPECT_EQ(FindControl<HexEdit>(cpu->View(), CpuView::kPc)->GetValue(), "08000010");

    // A THUMB address, set while the CPU is in ARM state, as typed.
    SetBox(DisasmView::kBreak, "8000018");
    Press(DisasmView::kSet);
    EXPECT_EQ(CoreBreakpoint(), kThumbAdd);
    RunToStop();
    EXPECT_TRUE(Cpu().thumb);
    EXPECT_EQ(Cpu().currentInstruction, kThumbAdd);
    EXPECT_EQ(RowOf(kThumbAdd), Middle());

    // Clear removes it and keeps the address.
    Press(DisasmView::kClear);
    EXPECT_FALSE(App().DisasmBreakSet);
    EXPECT_EQ(App().DisasmBreakAddr, kThumbAdd);
    EXPECT_FALSE(CoreBreakpoint().has_value());
    // Checks every row and not just the old one, so a mark left behind anywhere is found.
    for (int row = 0; row < Rows(); ++row) EXPECT_NE(Image(row), DisasmView::kBreakImage) << row;
}

TEST_F(Disasm, ADoubleClickOnARowTogglesTheBreakpointThere) {
    // The mouse is handled by a window other than the list, so the clicks below must be sent to
    // the row area.
    ASSERT_NE(view_->RowArea(), list_);
    const int row = RowOf(0x08000004);
    DoubleClickRow(row);
    EXPECT_TRUE(App().DisasmBreakSet);
    EXPECT_EQ(App().DisasmBreakAddr, 0x08000004u);
    EXPECT_EQ(CoreBreakpoint(), 0x08000004u);
    // An address taken from a row is written without its leading zero, unlike typed text, which
    // stays as it was entered.
    EXPECT_EQ(Box(DisasmView::kBreak), "8000004");
    EXPECT_EQ(Image(row), DisasmView::kBreakImage);

    // Another row moves it there; its own row clears it.
    DoubleClickRow(RowOf(0x0800000C));
    EXPECT_EQ(CoreBreakpoint(), 0x0800000Cu);
    // There is a single breakpoint, so setting it on another row takes the mark off this one.
    EXPECT_EQ(Image(row), DisasmView::kNoMark);
    DoubleClickRow(RowOf(0x0800000C));
    EXPECT_FALSE(App().DisasmBreakSet);
    EXPECT_FALSE(CoreBreakpoint().has_value());
    // Clearing by double click leaves the address in the box, so Set can bring the breakpoint
    // back.
    EXPECT_EQ(Box(DisasmView::kBreak), "800000C");

    // The current instruction's row: the arrow stays.
    DoubleClickRow(RowOf(kCart));
    EXPECT_EQ(CoreBreakpoint(), kCart);
    EXPECT_EQ(Image(RowOf(kCart)), DisasmView::kCurrentImage);

    // An address of eight digits keeps them all in the box.
    SetBox(DisasmView::kJump, "0FFFFFE8");
    Press(DisasmView::kGo);
    DoubleClickRow(RowOf(0x10000000));
    EXPECT_EQ(Box(DisasmView::kBreak), "10000000");
    EXPECT_EQ(CoreBreakpoint(), 0x10000000u);

    // A single click neither selects a row nor takes the keyboard focus.
    gui_test::Click(view_->RowArea(), PointOfRow(1));
    gui_test::PumpPending();
    // After the jump the current instruction is out of view, so both sides are -1: the click must
    // leave no row selected.
    EXPECT_EQ(Selected(), RowOf(kCart));
    wxWindow* focus = wxWindow::FindFocus();
    EXPECT_TRUE(focus != view_->RowArea() && focus != list_);
    // Below the last row nothing is hit.
    view_->DoubleClickAt(wxPoint(4, view_->RowArea()->GetClientSize().y + 40));
    EXPECT_EQ(CoreBreakpoint(), 0x10000000u);
}

// The start address stays at least four instructions above zero and six below 0x10000000. In ARM
// state these limits are 16 and 0x0FFFFFE8, in THUMB state 8 and 0x0FFFFFF4. Rows around the start
// may still pass zero: with a middle row of 10 and a THUMB start of 8, the first row is 8 - 20,
// which wraps to 0xFFFFFFF4.
TEST_F(Disasm, GoClearsTheLowBitsAndClampsWithinTheAddressSpace) {
    struct Case {
        bool thumb;
        const char* typed;
        u32 start;
    };
    // The ARM cases must come before the THUMB ones, because the cartridge stays in THUMB state
    // once it gets there. Alignment follows the state: 0x08000003 becomes 0x08000000 in ARM state
    // and 0x08000002 in THUMB state.
    const Case cases[] = {
        {false, "08000003", 0x08000000}, {false, "0", 16},           {false, "FFFFFFFF", 0x0FFFFFE8},
        {false, "3000006", 0x03000004},  {true, "08000003", 0x08000002}, {true, "FFFFFFFF", 0x0FFFFFF4},
        {true, "0", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Taken once, at the first THUMB case; five steps reach THUMB state only from the first
        // instruction.
        if (Cpu().thumb != c.thumb) Step(5);
        ASSERT_EQ(Cpu().thumb, c.thumb);
        SetBox(DisasmView::kJump, c.typed);
        Press(DisasmView::kGo);
        EXPECT_EQ(Window().StartAddress, c.start);
        EXPECT_EQ(RowOf(c.start), Middle());
        EXPECT_EQ(FindControl<wxScrollBar>(view_, DisasmView::kScrollBar)->GetThumbPosition(),
                  static_cast<int>(c.start >> 12));
    }
    // The rows above 8 wrap around to the top of the address space.
    EXPECT_EQ(view_->RowAddresses().front(), 8 - static_cast<u32>(Middle()) * 2);
}

TEST_F(Disasm, ScrollingHoldsUntilTheNextRefresh) {
    struct Case {
        wxEventType type;
        int position;
        u32 start;
    };
    // Each case starts from the address the one before it left. A line is one instruction (4
    // bytes) and a page four (0x10). A thumb position is multiplied by 0x1000, so 0x8001 gives
    // 0x08001000, and position 0 is raised to the lower limit of 16.
    const Case arm[] = {
        {wxEVT_SCROLL_PAGEDOWN, 0, 0x08000010},   {wxEVT_SCROLL_LINEDOWN, 0, 0x08000014},
        {wxEVT_SCROLL_LINEUP, 0, 0x08000010},     {wxEVT_SCROLL_PAGEUP, 0, 0x08000000},
        {wxEVT_SCROLL_THUMBTRACK, 0x3000, 0x03000000}, {wxEVT_SCROLL_THUMBRELEASE, 0x8001, 0x08001000},
        {wxEVT_SCROLL_THUMBTRACK, 0, 16},
    };
    for (const Case& c : arm) {
        Scroll(c.type, c.position);
        EXPECT_EQ(Window().StartAddress, c.start);
        EXPECT_EQ(RowOf(c.start), Middle());
    }
    // The next refresh (a step here) centres on the current instruction again.
    Step(5);
    EXPECT_EQ(RowOf(kFirstThumb), Middle());
    // The same moves with two-byte instructions: a line adds 2 and a page adds 8, so the offsets
    // run 2, 10, 2.
    const Case thumb[] = {
        {wxEVT_SCROLL_LINEDOWN, 0, kFirstThumb + 2},
        {wxEVT_SCROLL_PAGEDOWN, 0, kFirstThumb + 10},
        {wxEVT_SCROLL_PAGEUP, 0, kFirstThumb + 2},
    };
    for (const Case& c : thumb) {
        Scroll(c.type, c.position);
        EXPECT_EQ(Window().StartAddress, c.start);
        EXPECT_EQ(RowOf(c.start), Middle());
        // Scrolling moves the rows but not the arrow, which stays with the instruction the CPU is
        // on.
        EXPECT_EQ(Image(RowOf(kFirstThumb)), DisasmView::kCurrentImage);
    }
    // A notch of the wheel down moves as many instructions as it scrolls
    // lines.
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    wheel.m_wheelDelta = 120;
    // One full notch is a rotation equal to the delta; the negative sign means down.
    wheel.m_wheelRotation = -120;
    wheel.m_linesPerAction = 3;
    view_->RowArea()->ProcessWindowEvent(wheel);
    // Continues from the offset of 2 left by the last page up: three lines of two bytes make it 8.
    EXPECT_EQ(Window().StartAddress, kFirstThumb + 2 + 3 * 2);
    tool_windows::UpdateDebugWindows();
    EXPECT_EQ(Window().StartAddress, kFirstThumb);

    // The CPU window's PC edit refreshes the list at the new instruction.
    ToolWindow* cpu = Open(tool_windows::kCpu);
    ASSERT_NE(cpu, nullptr);
    Scroll(wxEVT_SCROLL_PAGEDOWN);
    // SetValue, unlike ChangeValue, sends the text event the CPU window acts on. The CPU is in
    // THUMB state, so the next instruction is at 0x08000010 - 4 = 0x0800000C.
    FindControl<HexEdit>(cpu->View(), CpuView::kPc)->SetValue("08000010");
    EXPECT_EQ(Cpu().currentInstruction, 0x0800000Cu);
    EXPECT_EQ(RowOf(0x0800000C), Middle());
    EXPECT_EQ(Image(Middle()), DisasmView::kCurrentImage);
}

TEST_F(Disasm, CommandsDoNothingWhileTheMachineRuns) {
    // A copy, since the view's own list would change along with any scroll that got through.
    const std::vector<u32> rows = view_->RowAddresses();
    // Set before the run flag, so the machine counts as running yet stays on its first instruction
    // and the rows can be compared exactly.
    App().Active = false;  // no frame runs
    App().SetRunning(true);
    SetBox(DisasmView::kJump, "03000000");
    Press(DisasmView::kGo);
    SetBox(DisasmView::kBreak, "08000004");
    Press(DisasmView::kSet);
    Scroll(wxEVT_SCROLL_PAGEDOWN);
    Scroll(wxEVT_SCROLL_THUMBTRACK, 0x3000);
    view_->DoubleClickAt(PointOfRow(RowOf(0x08000004)));
    EXPECT_EQ(Window().StartAddress, kCart);
    // Compares the rows as well as the start address, so a list redrawn without a new start
    // address would also fail.
    EXPECT_EQ(view_->RowAddresses(), rows);
    EXPECT_FALSE(App().DisasmBreakSet);
    EXPECT_FALSE(CoreBreakpoint().has_value());
    EXPECT_EQ(FindControl<wxScrollBar>(view_, DisasmView::kScrollBar)->GetThumbPosition(), 0x8000);

    // A breakpoint set before the run is not cleared while it runs either.
    App().SetRunning(false);
    // The box still holds 08000004 from the ignored attempt, so the same press now sets the
    // breakpoint there.
    Press(DisasmView::kSet);
    App().SetRunning(true);
    Press(DisasmView::kClear);
    EXPECT_TRUE(App().DisasmBreakSet);
    EXPECT_EQ(CoreBreakpoint(), 0x08000004u);
    App().SetRunning(false);
}

TEST_F(Disasm, WhatSurvivesClosingResetsAndLoads) {
    // The start address of a jump is the one the box shows on reopening.
    SetBox(DisasmView::kJump, "08000100");
    Press(DisasmView::kGo);
    CloseDisasm();
    // The window object outlives its closed window, so the start address is read from it; view_ is
    // no longer valid here.
    EXPECT_EQ(static_cast<DisasmWindow*>(WindowOf(tool_windows::kDisasm))->StartAddress, 0x08000100u);
    OpenDisasm();
    EXPECT_EQ(Box(DisasmView::kJump), "08000100");
    EXPECT_EQ(RowOf(kCart), Middle());  // and the list follows the CPU again

    // The breakpoint, with the window closed, through a reset and a load.
    SetBox(DisasmView::kBreak, "08000008");
    Press(DisasmView::kSet);
    CloseDisasm();
    Run(cmd::kReset);
    // Loads the copy already in the test's folder. Load would try to copy the cartridge again and
    // fail on the existing file.
    ASSERT_TRUE(App().LoadRom(dir_.Path("debugger_disasm.gba"), false));
    App().SetRunning(false);
    EXPECT_EQ(CoreBreakpoint(), 0x08000008u);
    OpenDisasm();
    EXPECT_EQ(Box(DisasmView::kBreak), "08000008");
    EXPECT_EQ(Image(RowOf(0x08000008)), DisasmView::kBreakImage);
    // Shows that the breakpoint still works after the reset and the load, and is not merely
    // displayed.
    RunToStop();
    EXPECT_EQ(Cpu().currentInstruction, 0x08000008u);

    // A cleared breakpoint's address stays in the box.
    SetBox(DisasmView::kBreak, "08000004");
    Press(DisasmView::kSet);
    Press(DisasmView::kClear);
    CloseDisasm();
    OpenDisasm();
    EXPECT_EQ(Box(DisasmView::kBreak), "08000004");
    EXPECT_FALSE(App().DisasmBreakSet);
}

TEST_F(Disasm, AResizedListShowsAsManyRowsAsFit) {
    wxFrame* frame = Window().GetWnd();
    const int before = Rows();
    const wxSize size = frame->GetClientSize();
    frame->SetClientSize(size.x + 120, size.y + 10 * view_->RowHeight());
    // The frame grows by ten row heights, but nine more rows are enough, which leaves one row of
    // slack for the layout.
    ASSERT_TRUE(PumpUntil([&] { return Rows() >= before + 9; })) << before << " " << Rows();
    EXPECT_EQ(RowOf(kCart), Middle());
    // The text column takes the width the others leave.
    const int columns = list_->GetColumnWidth(0) + list_->GetColumnWidth(1) + list_->GetColumnWidth(2);
    // The three widths add up to exactly the row area's width, with no gap and nothing cut off at
    // the right.
    EXPECT_EQ(columns, view_->RowArea()->GetClientSize().x);
}

TEST_F(Disasm, OpenedWithoutACartridgeItShowsNothingAndDoesNothing) {
    CloseDisasm();
    // The cartridge is dropped while the window is closed, so the view is built without ever
    // having had rows.
    App().Rom.reset();
    // OpenDisasm can't be used here, since it waits for nine rows that never appear.
    view_ = OpenView<DisasmView>(tool_windows::kDisasm);
    ASSERT_NE(view_, nullptr);
    EXPECT_EQ(view_->List()->GetItemCount(), 0);
    SetBox(DisasmView::kBreak, "08000004");
    Press(DisasmView::kSet);
    EXPECT_FALSE(App().DisasmBreakSet);
    // A refresh must cope with the absent cartridge too, and leave the list empty.
    tool_windows::UpdateDebugWindows();
    EXPECT_EQ(view_->List()->GetItemCount(), 0);
}

TEST(DisasmMarks, ADiscWithACrossAndAnArrowOnClearGround) {
    struct Case {
        const char* name;
        wxBitmap bitmap;
        wxPoint at;
        unsigned char r, g, b;  // within 40 of each
    };
    // Each point belongs to the size drawn beside it: the arrow head is sampled in a 32-pixel
    // bitmap, the others in 16-pixel ones.
    const Case cases[] = {
        {"disc centre (cross)", DrawBreakpointMark(16), {8, 8}, 255, 224, 0},
        {"disc between the arms", DrawBreakpointMark(16), {8, 3}, 224, 24, 24},
        {"arrow shaft", DrawCurrentInstructionMark(16), {4, 8}, 40, 100, 240},
        {"arrow head", DrawCurrentInstructionMark(32), {22, 16}, 40, 100, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wxImage image = c.bitmap.ConvertToImage();
        // The alpha values read below exist only if the converted image has an alpha channel.
        ASSERT_TRUE(image.HasAlpha());
        EXPECT_EQ(image.GetAlpha(c.at.x, c.at.y), 255);
        EXPECT_NEAR(image.GetRed(c.at.x, c.at.y), c.r, 40);
        EXPECT_NEAR(image.GetGreen(c.at.x, c.at.y), c.g, 40);
        EXPECT_NEAR(image.GetBlue(c.at.x, c.at.y), c.b, 40);
        // Corners are clear.
        const int last = image.GetWidth() - 1;
        // One value serves as both the last column and the last row, which relies on the marks
        // being square.
        for (const wxPoint corner : {wxPoint(0, 0), wxPoint(last, 0), wxPoint(0, last), wxPoint(last, last)})
            EXPECT_EQ(image.GetAlpha(corner.x, corner.y), 0);
    }
}

}  // namespace
