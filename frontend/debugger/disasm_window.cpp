/*
 * Shows disassembled instructions around one address and lets the user move through them and
 * toggle a breakpoint. UpdateView is the hub: it reads the CPU state and the opcodes under the
 * emulation lock, then refills the list and rows_, which maps a list item back to its address for
 * double clicks. Scrolls and jumps write StartAddress, clear FollowPc and call UpdateView, which
 * sets FollowPc again, so such a move lasts for one rebuild. The command handlers act only while
 * the machine is stopped. The marks are painted by sampling shapes, so they can be made at the
 * size the display needs.
 */
#include "frontend/debugger/disasm_window.h"

#include <wx/button.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "core/disasm/disasm.h"
#include "core/machine/emulator.h"
#include "frontend/app/app.h"
#include "frontend/app/helpers.h"
#include "frontend/app/hex_edit.h"
#include "frontend/app/main_window.h"
#include "frontend/debugger/tool_windows.h"

namespace {

// Only the list's minimum height uses this; UpdateView works out the real row count from the space
// it has.
constexpr int kShownRows = 16;  // rows of a window at its initial size

// The range StartAddress is kept in, so that the rows above and below it
// stay near the address space's bottom and top.
constexpr u32 kThumbLowest = 8, kThumbHighest = 0x0FFFFFF4;
constexpr u32 kArmLowest = 16, kArmHighest = 0x0FFFFFE8;

// Bytes per instruction. It must stay a power of two, because OnGo builds its alignment mask from
// it.
u32 StepOf(bool thumb) { return thumb ? 2 : 4; }

// ---- The marks ------------------------------------------------------------------

struct Point {
    // A position in design grid units (0 to 16 on both axes), not in pixels.
    double x, y;
};

double DistanceToSegment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    // The projection of p on the line, as a fraction of the way from a to b, held to 0-1 so that
    // points past an end measure to that end. The two ends must differ, or this divides by zero.
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

struct Rgb {
    // Channels run from 0 to 255; they are doubles because DrawMark sums up to sixteen samples in
    // them.
    double r, g, b;
};

// Draws a mark on a 16 x 16 design grid scaled to size pixels, four by four
// samples a pixel. paint(point) gives a sample's colour, or nothing.
template <class Paint>
wxBitmap DrawMark(int size, Paint paint) {
    wxImage image(size, size);
    image.InitAlpha();
    const double unit = 16.0 / size;
    constexpr int kSamples = 4;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Rgb sum{0, 0, 0};
            int covered = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    // Samples sit at the centres of a 4 x 4 grid inside the pixel. At size 32 a
                    // unit is 0.5, so the first sample lies at 0.125 * 0.5 = 0.0625 on both axes.
                    const Point p{(x + (sx + 0.5) / kSamples) * unit, (y + (sy + 0.5) / kSamples) * unit};
                    Rgb colour;
                    // A paint function that returns true must have set colour, which starts
                    // uninitialised here.
                    if (!paint(p, colour)) continue;
                    sum.r += colour.r, sum.g += colour.g, sum.b += colour.b;
                    ++covered;
                }
            }
            // Without this case the averages below would divide by zero.
            if (covered == 0) {
                image.SetRGB(x, y, 0, 0, 0);
                image.SetAlpha(x, y, 0);
                continue;
            }
            // The colour is the mean of the covered samples alone and the alpha carries the
            // coverage, so edges don't darken. With 8 of 16 samples covered the alpha is 255 * 8 /
            // 16 = 127.
            image.SetRGB(x, y, static_cast<unsigned char>(sum.r / covered), static_cast<unsigned char>(sum.g / covered),
                         static_cast<unsigned char>(sum.b / covered));
            image.SetAlpha(x, y, static_cast<unsigned char>(255 * covered / (kSamples * kSamples)));
        }
    }
    return wxBitmap(image);
}

}  // namespace

wxBitmap DrawBreakpointMark(int size) {
    return DrawMark(size, [](Point p, Rgb& colour) {
        const double fromCentre = std::hypot(p.x - 8, p.y - 8);
        if (fromCentre > 7.5) return false;
        // The cross: two diagonal bars inside the disc.
        const double bar = std::min(DistanceToSegment(p, {4.8, 4.8}, {11.2, 11.2}),
                                    DistanceToSegment(p, {4.8, 11.2}, {11.2, 4.8}));
        // The cross is tested before the fill because its points lie inside the disc too. Its bars
        // end about 4.5 from the centre, so with their half width of 1.3 they stay clear of the
        // rim, which begins at 6.5.
        if (bar < 1.3)
            colour = {255, 224, 0};
        else if (fromCentre > 6.5)
            colour = {128, 0, 0};
        else
            colour = {224, 24, 24};
        return true;
    });
}

wxBitmap DrawCurrentInstructionMark(int size) {
    // An arrow pointing right: its shaft, then its head.
    static constexpr std::array<Point, 7> kOutline{
        {{1.5, 5.5}, {8, 5.5}, {8, 1.5}, {14.8, 8}, {8, 14.5}, {8, 10.5}, {1.5, 10.5}}};
    return DrawMark(size, [](Point p, Rgb& colour) {
        bool inside = false;
        double edge = 1e9;
        // j trails i by one and starts at the last point, which closes the outline.
        for (size_t i = 0, j = kOutline.size() - 1; i < kOutline.size(); j = i++) {
            const Point a = kOutline[i], b = kOutline[j];
            // Even-odd rule: each edge crossed by a ray going right from p flips inside. An edge
            // counts only if its ends lie on different sides of p.y, which also keeps horizontal
            // edges out of the division.
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
            edge = std::min(edge, DistanceToSegment(p, a, b));
        }
        if (!inside) return false;
        // The outline is a band one grid unit wide along the inner side of the edge.
        colour = edge < 1.0 ? Rgb{16, 40, 128} : Rgb{40, 100, 240};
        return true;
    });
}

ToolView* DisasmWindow::CreateView(wxWindow* parent) {
    // StartAddress survives a close, but a newly opened view starts at the current instruction.
    FollowPc = true;
    return new DisasmView(parent, *this);
}

// ---- The window's controls ------------------------------------------------------

DisasmView::DisasmView(wxWindow* parent, DisasmWindow& window) : ToolView(parent, window), window_(window) {
    const int gap = FromDIP(4);
    EmuApp* app = EmuApp::Instance();
    jump_ = new HexEdit(this, kJump, 8, NumberToHex(window.StartAddress, 8));
    break_ = new HexEdit(this, kBreak, 8, NumberToHex(app != nullptr ? app->DisasmBreakAddr : 0x08000000, 8));

    wxBoxSizer* top = ControlRow({{Label("jump:"), gap},
                                  {jump_, gap},
                                  {TextButton(kGo, "go"), gap * 3},
                                  {Label("break:"), gap},
                                  {break_, gap},
                                  {TextButton(kSet, "set"), gap},
                                  {TextButton(kClear, "clear"), 0}});

    // The list shows and takes no keyboard focus; its clicks are its own
    // (a double click toggles the breakpoint, nothing else selects a row).
    list_ = new wxListCtrl(this, kList, wxDefaultPosition, wxDefaultSize,
                           wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES | wxBORDER_THEME);
    list_->SetFont(GetFont());
    const int mark = FromDIP(16);
    // The order of the Add calls must match kBreakImage, kCurrentImage and kNoMark, which index
    // this list. AssignImageList below hands ownership to the list control, so nothing here
    // deletes it.
    auto* images = new wxImageList(mark, mark, true, 2);
    images->Add(DrawBreakpointMark(mark));
    images->Add(DrawCurrentInstructionMark(mark));
    // Rows without a mark keep its place, so that the addresses line up.
    images->Add(DrawMark(mark, [](Point, Rgb&) { return false; }));
    list_->AssignImageList(images, wxIMAGE_LIST_SMALL);
    const int digits = GetTextExtent("00000000").x;
    list_->AppendColumn("ADDRESS", wxLIST_FORMAT_LEFT, mark + digits + FromDIP(20));
    list_->AppendColumn("HEX", wxLIST_FORMAT_LEFT, digits + FromDIP(16));
    const int textWidth = GetTextExtent(wxString('0', 32)).x;
    list_->AppendColumn("INSTRUCTION", wxLIST_FORMAT_LEFT, textWidth);
    list_->SetMinSize(wxSize(list_->GetColumnWidth(kAddressColumn) + list_->GetColumnWidth(kHexColumn) + textWidth,
                             FromDIP(28) + kShownRows * (std::max(GetCharHeight(), mark) + FromDIP(2))));
    list_->DisableFocusFromKeyboard();
    // The generic list draws its rows in a window of its own, below the
    // header.
    rowArea_ = list_;
    // If no child matches, rowArea_ stays the list itself, and RowHeight then leaves out the
    // child's offset.
    for (wxWindow* child : list_->GetChildren())
        if (static_cast<const void*>(child) == static_cast<const void*>(list_->m_mainWin)) rowArea_ = child;
    wxWindow* rows = rowArea_;
    rows->DisableFocusFromKeyboard();
    // These handlers don't call Skip, so the events end here and a click can't move the selection
    // off the current instruction.
    for (const auto& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, wxEVT_MIDDLE_DCLICK,
                             wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_RIGHT_DCLICK, wxEVT_MOTION, wxEVT_AUX1_DOWN,
                             wxEVT_AUX2_DOWN})
        rows->Bind(type, [](wxMouseEvent&) {});
    rows->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) { DoubleClickAt(e.GetPosition()); });
    rows->Bind(wxEVT_MOUSEWHEEL, &DisasmView::OnWheel, this);
    rows->Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
    // The columns stay as laid out.
    list_->Bind(wxEVT_LIST_COL_BEGIN_DRAG, [](wxListEvent& e) { e.Veto(); });
    // Skip lets the list do its own layout as well. The number of rows depends on the height, so a
    // new size needs a rebuild, here only with a cartridge loaded.
    rows->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        FitColumns();
        if (EmuApp* a = EmuApp::Instance(); a != nullptr && a->Rom) UpdateView();
    });

    // One position of the bar is 0x1000 bytes.
    scroll_ = new wxScrollBar(this, kScrollBar, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    // The range of 0x10000 positions covers addresses below 0x10000000; the start 0x08000000 gives
    // position 0x8000, the middle.
    scroll_->SetScrollbar(static_cast<int>(window.StartAddress >> 12), 1, 0x10000, 16);

    auto* lines = new wxBoxSizer(wxHORIZONTAL);
    lines->Add(list_, 1, wxEXPAND);
    lines->Add(scroll_, 0, wxEXPAND);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(top, 0, wxALL, gap);
    column->Add(lines, 1, wxEXPAND);
    SetSizer(column);

    Bind(wxEVT_BUTTON, &DisasmView::OnGo, this, kGo);
    Bind(wxEVT_BUTTON, &DisasmView::OnSet, this, kSet);
    Bind(wxEVT_BUTTON, &DisasmView::OnClear, this, kClear);
    for (const auto& type : {wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_LINEUP,
                             wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN})
        scroll_->Bind(type, &DisasmView::OnScroll, this);
}

// Measuring empties the list, so the first call must come before rows are filled in, as in
// UpdateView. A success is cached; after a failure the character height stands in and the next
// call measures again.
int DisasmView::RowHeight() {
    if (rowHeight_ > 0) return rowHeight_;
    // Measured on two rows, as the list lays them out with its font and
    // images.
    list_->DeleteAllItems();
    list_->InsertItem(0, "00000000", kNoMark);
    list_->InsertItem(1, "00000000", kNoMark);
    wxRect first, second;
    if (list_->GetItemRect(0, first) && list_->GetItemRect(1, second) && second.y > first.y) {
        rowHeight_ = second.y - first.y;
        // The rectangles are in the list's coordinates; the first row's
        // top in the row area's.
        rowTop_ = std::max(0, first.y - (RowArea() != list_ ? RowArea()->GetPosition().y : 0));
    }
    list_->DeleteAllItems();
    return rowHeight_ > 0 ? rowHeight_ : std::max(1, GetCharHeight());
}

void DisasmView::FitColumns() {
    const int rest = RowArea()->GetClientSize().x - list_->GetColumnWidth(kAddressColumn) -
                     list_->GetColumnWidth(kHexColumn);
    const int width = std::max(rest, FromDIP(40));
    // Setting the width only when it differs spares the list needless layout work during resizing.
    if (list_->GetColumnWidth(kTextColumn) != width) list_->SetColumnWidth(kTextColumn, width);
}

void DisasmView::UpdateView() {
    EmuApp* app = EmuApp::Instance();
    const int rowHeight = RowHeight();
    const int height = RowArea()->GetClientSize().y - rowTop_;
    // Only whole rows count; a list with no room gets none.
    const int count = height > 0 ? height / rowHeight : 0;

    struct Row {
        u32 address;
        u32 opcode;
        std::string text;
    };
    std::vector<Row> rows;
    u32 current;
    bool thumb;
    {
        // One lock spans the CPU state and the opcodes, so the arrow and the rows belong to the
        // same moment. It ends before the slower list work.
        emu::EmulationLock lock;
        const emu::CpuView cpu = emu::ReadCpu();
        current = cpu.currentInstruction;
        thumb = cpu.thumb;
        // A reference, so the followed and clamped address is kept in the window for the next
        // scroll step and the scroll bar.
        u32& start = window_.StartAddress;
        if (window_.FollowPc) start = current;
        start = thumb ? std::clamp(start, kThumbLowest, kThumbHighest) : std::clamp(start, kArmLowest, kArmHighest);
        // The start address is the middle row (the upper one of the two
        // middle rows of an even count).
        const u32 step = StepOf(thumb);
        // With 16 rows in ARM state and a start of 0x08000100, first is 0x080000E0: eight rows
        // precede the start and seven follow it.
        const u32 first = start - static_cast<u32>(count / 2) * step;
        rows.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            Row row{first + static_cast<u32>(i) * step, 0, {}};
            row.opcode = thumb ? DisasmThumb(row.address, row.text) : DisasmArm(row.address, row.text);
            rows.push_back(std::move(row));
        }
    }
    scroll_->SetThumbPosition(static_cast<int>(window_.StartAddress >> 12));

    const bool breakSet = app != nullptr && app->DisasmBreakSet;
    const u32 breakAddress = app != nullptr ? app->DisasmBreakAddr : 0;
    // Freezing holds back repainting while the rows are replaced, which avoids flicker; Thaw must
    // follow.
    list_->Freeze();
    list_->DeleteAllItems();
    rows_.clear();
    long selected = -1;
    for (const Row& row : rows) {
        int image = kNoMark;
        // The arrow wins when the breakpoint is on the current instruction, as a row has room for
        // one image.
        if (row.address == current)
            image = kCurrentImage;
        else if (breakSet && row.address == breakAddress)
            image = kBreakImage;
        const long item = list_->InsertItem(list_->GetItemCount(), NumberToHex(row.address, 8), image);
        list_->SetItem(item, kHexColumn, NumberToHex(row.opcode, thumb ? 4 : 8));
        // The degree sign of the debug SWIs is the byte 0xB0.
        list_->SetItem(item, kTextColumn, wxString(row.text.data(), wxConvISO8859_1, row.text.size()));
        if (row.address == current) selected = item;
        // Pushed in step with InsertItem, so an item's index is also its index in rows_.
        rows_.push_back(row.address);
    }
    // After a scroll or a clamp the current instruction may be outside the rows; then nothing is
    // selected.
    if (selected >= 0) list_->SetItemState(selected, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list_->Thaw();
    window_.FollowPc = true;
}

// ---- Commands --------------------------------------------------------------------

void DisasmView::FollowAndUpdate() {
    window_.FollowPc = true;
    UpdateView();
}

void DisasmView::ScrollBy(int steps) {
    if (!tool_windows::MachineStopped()) return;
    bool thumb;
    {
        emu::EmulationLock lock;
        thumb = emu::ReadCpu().thumb;
    }
    // Negative steps work through unsigned wraparound: -1 in ARM state becomes 0xFFFFFFFC, and
    // adding that subtracts 4. UpdateView clamps the result.
    window_.StartAddress += static_cast<u32>(steps) * StepOf(thumb);
    window_.FollowPc = false;
    UpdateView();
}

void DisasmView::OnScroll(wxScrollEvent& event) {
    if (!tool_windows::MachineStopped()) {
        // The thumb stays where the list is.
        scroll_->SetThumbPosition(static_cast<int>(window_.StartAddress >> 12));
        return;
    }
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SCROLL_THUMBTRACK || type == wxEVT_SCROLL_THUMBRELEASE) {
        // The reverse of the shift that sets the thumb: position 0x8000 gives 0x08000000. The low
        // 12 bits are zero, so the address is aligned for both instruction sets.
        window_.StartAddress = static_cast<u32>(event.GetPosition()) << 12;
        window_.FollowPc = false;
        UpdateView();
    } else if (type == wxEVT_SCROLL_LINEDOWN) {
        ScrollBy(1);
    } else if (type == wxEVT_SCROLL_LINEUP) {
        ScrollBy(-1);
    } else if (type == wxEVT_SCROLL_PAGEDOWN) {
        ScrollBy(static_cast<int>(kPageSteps));
    } else if (type == wxEVT_SCROLL_PAGEUP) {
        ScrollBy(-static_cast<int>(kPageSteps));
    }
}

void DisasmView::OnWheel(wxMouseEvent& event) {
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.GetWheelDelta() <= 0) return;
    // Fine-grained wheels send parts of a notch, so the rest is carried over. With a delta of 120,
    // three events of 50 make 150: one step, and 30 stay for the next event.
    wheelRotation_ += event.GetWheelRotation();
    const int steps = wheelRotation_ / event.GetWheelDelta();
    wheelRotation_ -= steps * event.GetWheelDelta();
    // Turning the wheel up gives a positive rotation but must lower the address, hence the minus
    // sign.
    if (steps != 0) ScrollBy(-steps * event.GetLinesPerAction());
}

void DisasmView::OnGo(wxCommandEvent&) {
    if (!tool_windows::MachineStopped()) return;
    bool thumb;
    {
        emu::EmulationLock lock;
        thumb = emu::ReadCpu().thumb;
    }
    // The address of the instruction that holds the byte typed.
    window_.StartAddress = HexToNumber(jump_->GetValue().utf8_string()) & ~(StepOf(thumb) - 1);
    window_.FollowPc = false;
    UpdateView();
}

void DisasmView::SetBreakpoint(u32 address) {
    EmuApp* app = EmuApp::Instance();
    // The app's copy feeds the red disc and the break box, the core's stops the CPU; both must
    // change together. The app must exist here, as it isn't checked.
    app->DisasmBreakAddr = address;
    app->DisasmBreakSet = true;
    emu::EmulationLock lock;
    emu::SetBreakpoint(address);
}

void DisasmView::ClearBreakpoint() {
    // The address is kept, so a view created later still shows it in the break box.
    EmuApp::Instance()->DisasmBreakSet = false;
    emu::EmulationLock lock;
    emu::ClearBreakpoint();
}

void DisasmView::OnSet(wxCommandEvent&) {
    if (!tool_windows::MachineStopped()) return;
    // As typed: a THUMB address set while the CPU is in ARM state still
    // stops the THUMB code there.
    SetBreakpoint(HexToNumber(break_->GetValue().utf8_string()));
    FollowAndUpdate();
    EmuApp* app = EmuApp::Instance();
    if (app->MainWnd != nullptr) app->MainWnd->SetFocus();
}

void DisasmView::OnClear(wxCommandEvent&) {
    if (!tool_windows::MachineStopped()) return;
    ClearBreakpoint();
    FollowAndUpdate();
}

void DisasmView::DoubleClickAt(const wxPoint& point) {
    if (!tool_windows::MachineStopped()) return;
    int flags = 0;
    const long item = list_->HitTest(point, flags);
    // Rejects clicks below the last row, and guards the index into rows_.
    if (item < 0 || item >= static_cast<long>(rows_.size()) || (flags & wxLIST_HITTEST_ONITEM) == 0) return;
    const u32 address = rows_[static_cast<size_t>(item)];
    EmuApp* app = EmuApp::Instance();
    // A double click on any other row moves the breakpoint there, replacing the old address.
    if (app->DisasmBreakSet && app->DisasmBreakAddr == address)
        ClearBreakpoint();
    else
        SetBreakpoint(address);
    // The box shows the address without its leading zero digit.
    const std::string digits = NumberToHex(address, 8);
    // Addresses from 0x10000000 up keep all eight digits; 0x08000000 shows as "8000000".
    // ChangeValue raises no text event.
    break_->ChangeValue(address >= 0x10000000 ? digits : digits.substr(1));
    FollowAndUpdate();
}
