// The disassembly window "ARM7TDMI ARM/THUMB DISASM": the instructions
// around an address in the CPU's current instruction set (THUMB when the T
// bit is set, else ARM), one row each with its address, its opcode and its
// text. An arrow marks the instruction that executes next, a red disc the
// breakpoint. The user scrolls, jumps to an address and sets or clears the
// core's one PC breakpoint (in the break box, or by a double click on a
// row).
//
// A scroll or a jump holds only until the next refresh: every refresh after
// it centres the list on the current instruction again. The commands act
// only with a cartridge loaded and the machine stopped.
#pragma once

#include <wx/bitmap.h>

#include <string>
#include <vector>

#include "core/types.h"
#include "frontend/debugger/tool_window.h"

class HexEdit;
class wxListCtrl;
class wxMouseEvent;
class wxScrollBar;
class wxScrollEvent;

class DisasmWindow : public ToolWindow {
public:
    using ToolWindow::ToolWindow;

    // The address the list is centred on; kept while the window is closed.
    u32 StartAddress = 0x08000000;
    // When set, the next refresh first moves StartAddress to the current
    // instruction. Set when the window opens and after every refresh.
    bool FollowPc = true;

protected:
    ToolView* CreateView(wxWindow* parent) override;
};

class DisasmView : public ToolView {
public:
    // Control ids.
    static constexpr int kList = 1000, kScrollBar = 1049;
    static constexpr int kJump = 1050, kGo = 1051;
    static constexpr int kBreak = 1033, kSet = 1031, kClear = 1032;
    // The list's columns and the images of its first one.
    static constexpr int kAddressColumn = 0, kHexColumn = 1, kTextColumn = 2;
    static constexpr int kBreakImage = 0, kCurrentImage = 1, kNoMark = 2;

    DisasmView(wxWindow* parent, DisasmWindow& window);

    // Rebuilds the rows around StartAddress (or the current instruction,
    // when the list follows it) and marks them.
    void UpdateView() override;

    DisasmWindow& Window() const { return window_; }
    wxListCtrl* List() const { return list_; }
    // The window in which the rows are drawn (and double-clicked).
    wxWindow* RowArea() const { return rowArea_; }
    // The addresses of the rows shown, top to bottom.
    const std::vector<u32>& RowAddresses() const { return rows_; }
    // The height of one row in pixels, as the list draws it.
    int RowHeight();

    // The scroll bar's steps: a line is one instruction, a page four.
    static constexpr u32 kPageSteps = 4;
    // A double click at a point of the row area: toggles the breakpoint on
    // the row there (machine stopped).
    void DoubleClickAt(const wxPoint& point);

private:
    void OnScroll(wxScrollEvent& event);
    void OnGo(wxCommandEvent& event);
    void OnSet(wxCommandEvent& event);
    void OnClear(wxCommandEvent& event);
    void OnWheel(wxMouseEvent& event);
    // Moves StartAddress by steps instructions, holds it until the next
    // refresh and rebuilds (machine stopped).
    void ScrollBy(int steps);
    // Sets the breakpoint (the app's mark and the core's) or clears it.
    void SetBreakpoint(u32 address);
    void ClearBreakpoint();
    // Rebuilds centred on the current instruction.
    void FollowAndUpdate();
    // The INSTRUCTION column takes the width the other two leave.
    void FitColumns();

    DisasmWindow& window_;
    HexEdit* jump_ = nullptr;
    HexEdit* break_ = nullptr;
    wxListCtrl* list_ = nullptr;
    wxWindow* rowArea_ = nullptr;
    wxScrollBar* scroll_ = nullptr;
    std::vector<u32> rows_;
    int rowHeight_ = 0;
    int rowTop_ = 0;
    int wheelRotation_ = 0;
};

// The debugger's marks, drawn at the given size (square): the breakpoint, a
// red disc with a yellow cross, and the current instruction, a blue arrow.
// Transparent around the shapes.
wxBitmap DrawBreakpointMark(int size);
wxBitmap DrawCurrentInstructionMark(int size);
