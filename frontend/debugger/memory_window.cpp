/*
 * Shows memory as hex lines and lets the user scroll, edit, dump and import it. StartAddress in
 * the window object is the shared state: the scroll bar, wheel and go button change it, then
 * UpdateView reads the bytes under the emulation lock and hands finished lines to the panel. The
 * panel draws those lines and keeps the editor's line and caret. A typed digit is written to
 * memory first and appears only through the UpdateView that follows, so the drawn text is not
 * patched directly. The panel and the view call each other, and either may replace the lines or
 * close the editor on the way.
 */
#include "frontend/debugger/memory_window.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "core/machine/emulator.h"
#include "frontend/app/app.h"
#include "frontend/app/helpers.h"
#include "frontend/app/hex_edit.h"
#include "frontend/app/main_window.h"
#include "frontend/debugger/hex_dump.h"
#include "frontend/debugger/tool_windows.h"

namespace {

constexpr int kShownLines = 16;  // lines of a window at its initial size

// Returns 0-15, or -1 for a character that is not a hexadecimal digit; TypeDigit takes -1 as
// "write nothing".
int HexDigit(wxChar c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

ToolView* MemoryWindow::CreateView(wxWindow* parent) { return new MemoryView(parent, *this); }

// ---- The window's controls ------------------------------------------------------

MemoryView::MemoryView(wxWindow* parent, MemoryWindow& window) : ToolView(parent, window), window_(window) {
    const int gap = FromDIP(4);
    // The address box is filled once, at opening. Scrolling moves StartAddress but not this text,
    // and dump and import use the text.
    address_ = new HexEdit(this, kAddress, 8, NumberToHex(window.StartAddress, 8));
    size_ = new HexEdit(this, kSize, 8);

    wxBoxSizer* top = ControlRow({{Label("address:"), gap},
                                  {address_, gap},
                                  {TextButton(kGo, "go"), gap * 3},
                                  {Label("size:"), gap},
                                  {size_, gap},
                                  {TextButton(kDump, "dump"), gap},
                                  {TextButton(kImport, "import"), 0}});

    dump_ = new HexDumpPanel(this, *this);
    scroll_ = new wxScrollBar(this, kScrollBar, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    // One step of the thumb is 0x1000 bytes of the address space below
    // 0x10000000.
    scroll_->SetScrollbar(static_cast<int>((window.StartAddress & 0x0FFFFFFF) >> 12), 1, 0x10000, 16);

    auto* lines = new wxBoxSizer(wxHORIZONTAL);
    lines->Add(dump_, 1, wxEXPAND);
    lines->Add(scroll_, 0, wxEXPAND);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(top, 0, wxALL, gap);
    column->Add(lines, 1, wxEXPAND);
    SetSizer(column);

    Bind(wxEVT_BUTTON, &MemoryView::OnGo, this, kGo);
    Bind(wxEVT_BUTTON, &MemoryView::OnDump, this, kDump);
    Bind(wxEVT_BUTTON, &MemoryView::OnImport, this, kImport);
    scroll_->Bind(wxEVT_SCROLL_THUMBTRACK, &MemoryView::OnScroll, this);
    scroll_->Bind(wxEVT_SCROLL_THUMBRELEASE, &MemoryView::OnScroll, this);
    scroll_->Bind(wxEVT_SCROLL_LINEUP, &MemoryView::OnScroll, this);
    scroll_->Bind(wxEVT_SCROLL_LINEDOWN, &MemoryView::OnScroll, this);
    scroll_->Bind(wxEVT_SCROLL_PAGEUP, &MemoryView::OnScroll, this);
    scroll_->Bind(wxEVT_SCROLL_PAGEDOWN, &MemoryView::OnScroll, this);
    // A new height changes LineCapacity, so the lines are rebuilt. Skip lets the normal size
    // handling go on as well.
    dump_->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        if (EmuApp* app = EmuApp::Instance(); app != nullptr && app->Rom) UpdateView();
    });
}

void MemoryView::UpdateView() {
    const u32 start = window_.StartAddress;
    // The top four address bits are dropped to fit the bar's 0x10000 positions: 0x08000000 gives
    // 0x8000, and so does 0x18000000.
    scroll_->SetThumbPosition(static_cast<int>((start & 0x0FFFFFFF) >> 12));
    std::vector<HexDumpPanel::Line> lines;
    EmuApp* app = EmuApp::Instance();
    // When this test fails, the empty list still goes to SetLines, which clears the panel and
    // closes its editor.
    if (start < 0x08000000 || (app != nullptr && app->Rom)) {
        const int count = dump_->LineCapacity();
        lines.reserve(static_cast<size_t>(count));
        // One lock spans all lines, so the dump shows memory at a single moment.
        emu::EmulationLock lock;
        for (int i = 0; i < count; ++i) {
            // Addresses wrap at 32 bits: after a line at 0xFFFFFFF0 comes one at 0x00000000.
            const u32 address = start + static_cast<u32>(i) * hex_dump::kBytesPerLine;
            hex_dump::LineBytes bytes;
            for (u32 b = 0; b < bytes.size(); ++b) bytes[b] = emu::Peek8(address + b);
            lines.push_back({address, hex_dump::BuildHexLine(address, bytes)});
        }
    }
    dump_->SetLines(std::move(lines));
}

void MemoryView::ScrollBy(s32 delta) {
    if (!tool_windows::MachineStopped()) return;
    // A negative delta works through unsigned wraparound: -0x10 becomes 0xFFFFFFF0, and adding it
    // to 0x08000000 gives 0x07FFFFF0.
    window_.StartAddress += static_cast<u32>(delta);
    UpdateView();
}

void MemoryView::OnScroll(wxScrollEvent& event) {
    if (!tool_windows::MachineStopped()) {
        // The thumb stays where the start address is.
        scroll_->SetThumbPosition(static_cast<int>((window_.StartAddress & 0x0FFFFFFF) >> 12));
        return;
    }
    // Dragging the thumb sets an absolute address: position 0x8000 becomes 0x08000000, and the low
    // twelve bits and top four bits become zero. The arrow and page events move relative to the
    // current address and keep its low bits.
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SCROLL_THUMBTRACK || type == wxEVT_SCROLL_THUMBRELEASE)
        window_.StartAddress = static_cast<u32>(event.GetPosition()) << 12;
    else if (type == wxEVT_SCROLL_LINEDOWN)
        window_.StartAddress += kLineStep;
    else if (type == wxEVT_SCROLL_LINEUP)
        window_.StartAddress -= kLineStep;
    else if (type == wxEVT_SCROLL_PAGEDOWN)
        window_.StartAddress += kPageStep;
    else if (type == wxEVT_SCROLL_PAGEUP)
        window_.StartAddress -= kPageStep;
    else
        return;
    // UpdateView also puts the thumb back where the address belongs. A line step of 0x10 bytes is
    // far less than one thumb position, so the thumb usually stays put.
    UpdateView();
}

void MemoryView::OnGo(wxCommandEvent&) {
    if (!tool_windows::MachineStopped()) return;
    // The address is not rounded, so the lines may begin at one that is not a multiple of 16.
    window_.StartAddress = HexToNumber(address_->GetValue().utf8_string());
    UpdateView();
    if (EmuApp* app = EmuApp::Instance(); app != nullptr && app->MainWnd != nullptr) app->MainWnd->SetFocus();
}

// Without an application object the message is dropped. The detail text is used for errors only.
void MemoryView::Message(bool error, const std::string& text, const std::string& detail) {
    EmuApp* app = EmuApp::Instance();
    if (app == nullptr) return;
    if (error)
        app->ErrorBox(text, detail, GetParent());
    else
        app->InfoBox(text, GetParent());
}

void MemoryView::OnDump(wxCommandEvent&) {
    if (!tool_windows::MachineStopped()) return;
    if (address_->IsEmpty()) {
        Message(true, "You must enter the starting address of the dump !");
        return;
    }
    if (size_->IsEmpty()) {
        Message(true, "You must enter the dump size !");
        return;
    }
    const u32 address = HexToNumber(address_->GetValue().utf8_string());
    const u32 size = HexToNumber(size_->GetValue().utf8_string());
    emu::TransferResult result;
    {
        // The lock ends with the transfer, so it is not held while a message box waits for the
        // user.
        emu::EmulationLock lock;
        result = emu::DumpMemory(address, size);
    }
    // A dump cut short at the end of the region's memory is reported too.
    if (result.status == emu::TransferStatus::Complete)
        Message(false, "Dump to mirelo_dump.raw successful !");
    else
        Message(true, "Problem while dumping to mirelo_dump.raw !", result.why);
}

void MemoryView::OnImport(wxCommandEvent&) {
    if (!tool_windows::MachineStopped()) return;
    wxFileDialog dialog(GetParent(), "choose a file to import", "", "",
                        "dump files (*.raw, *.gba, *.agb, *.rom, *.bin)|*.raw;*.gba;*.agb;*.bin;*.rom|"
                        "all files (*.*)|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    // The address is checked and read after the file dialog, so an empty box is reported only once
    // a file has been chosen. Cancelling the dialog says nothing.
    if (address_->IsEmpty()) {
        Message(true, "You must enter the starting address of the dump !");
        return;
    }
    const std::string path = dialog.GetPath().utf8_string();
    const u32 address = HexToNumber(address_->GetValue().utf8_string());
    // An empty size box reads the whole file.
    const u32 size = HexToNumber(size_->GetValue().utf8_string());
    emu::TransferResult result;
    {
        emu::EmulationLock lock;
        result = emu::LoadMemoryFile(path, address, size);
    }
    if (result.status == emu::TransferStatus::Complete)
        Message(false, "Import to memory successful !");
    else
        Message(true, "Problem while importing file !", result.why);
    // The dump is rebuilt after a failed import too, so it shows what memory holds now.
    UpdateView();
}

// ---- The dump and its editor ------------------------------------------------------

HexDumpPanel::HexDumpPanel(wxWindow* parent, MemoryView& view)
    : wxPanel(parent, MemoryView::kDumpLines, wxDefaultPosition, wxDefaultSize,
              wxWANTS_CHARS | wxBORDER_THEME | wxFULL_REPAINT_ON_RESIZE),
      view_(view) {
    // wxAutoBufferedPaintDC in OnPaint requires this style; it also stops the system from erasing
    // the background before each paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const wxSize line = GetTextExtent(wxString('0', hex_dump::kLineLength));
    // The division rounds down: 68 characters measuring 500 pixels give a width of 7, and as 7 *
    // 68 is 476, wholeLines_ becomes false. The minimum of 1 here and for the line height keeps
    // later divisions from dividing by zero.
    charWidth_ = std::max(1, line.x / hex_dump::kLineLength);
    // A font whose advance is not a whole number of pixels is drawn a
    // character at a time, so every column stands where the editor has it.
    wholeLines_ = line.x == charWidth_ * hex_dump::kLineLength;
    lineHeight_ = std::max(1, line.y + 1);
    textX_ = FromDIP(3);
    SetMinSize(wxSize(2 * textX_ + hex_dump::kLineLength * charWidth_ + FromDIP(2),
                      kShownLines * lineHeight_ + FromDIP(4)));

    Bind(wxEVT_PAINT, &HexDumpPanel::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &HexDumpPanel::OnLeftDown, this);
    Bind(wxEVT_KEY_DOWN, &HexDumpPanel::OnKeyDown, this);
    Bind(wxEVT_CHAR, &HexDumpPanel::OnChar, this);
    Bind(wxEVT_MOUSEWHEEL, &HexDumpPanel::OnWheel, this);
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        // The editor shows memory as it is now.
        if (Editing()) view_.UpdateView();
        e.Skip();
    });
    // Setting the line to -1 is what closes the editor. The caret keeps its old column, which
    // OpenEditor replaces at the next opening.
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        editLine_ = -1;
        Refresh();
        e.Skip();
    });
}

int HexDumpPanel::HexX() const { return textX_ + hex_dump::kHexStart * charWidth_; }

int HexDumpPanel::LineCapacity() const {
    // Signed: a panel not laid out yet holds no line.
    const int height = GetClientSize().y;
    return height > 0 ? height / lineHeight_ : 0;
}

void HexDumpPanel::SetLines(std::vector<Line> lines) {
    lines_ = std::move(lines);
    // Fewer lines can leave the editor past the end. OnPaint and TypeDigit index lines_ by
    // editLine_ without a check, so it is closed here.
    if (editLine_ >= static_cast<int>(lines_.size())) editLine_ = -1;
    Refresh();
}

// The reverse of the mapping in PressAt. Aiming at the middle of the cell makes the division there
// round back to the same line and column.
wxPoint HexDumpPanel::PointOf(int line, int column) const {
    return wxPoint(HexX() + column * charWidth_ + charWidth_ / 2, line * lineHeight_ + lineHeight_ / 2);
}

void HexDumpPanel::PressAt(const wxPoint& point) {
    if (!tool_windows::MachineStopped() || lines_.empty()) return;
    // Below the last line counts as the last line.
    const int line = point.y > 0 ? point.y / lineHeight_ : 0;
    // A press left of the hex part, on the address for instance, counts as column 0.
    const int column = point.x > HexX() ? (point.x - textX_) / charWidth_ - hex_dump::kHexStart : 0;
    // The editor must be open before SetFocus, because the focus handler refreshes the dump only
    // while editing. A panel that already has the focus gets no such event, so it is refreshed
    // directly.
    OpenEditor(line, column);
    if (!HasFocus())
        SetFocus();
    else
        view_.UpdateView();
}

void HexDumpPanel::OpenEditor(int line, int column) {
    if (lines_.empty()) return;
    editLine_ = std::clamp(line, 0, static_cast<int>(lines_.size()) - 1);
    caret_ = hex_dump::PlaceCaret(column);
    Refresh();
}

void HexDumpPanel::OnLeftDown(wxMouseEvent& event) { PressAt(event.GetPosition()); }

void HexDumpPanel::OnKeyDown(wxKeyEvent& event) {
    // Keys not handled here must be skipped, or wxWidgets sends no character event and OnChar
    // would not see the digits.
    if (!Editing()) {
        event.Skip();
        return;
    }
    hex_dump::CaretMove move{caret_, 0};
    switch (event.GetKeyCode()) {
        case WXK_RIGHT: move = hex_dump::CaretRight(caret_); break;
        case WXK_LEFT: move = hex_dump::CaretLeft(caret_); break;
        case WXK_UP: move.lineChange = -1; break;
        case WXK_DOWN: move.lineChange = +1; break;
        default: event.Skip(); return;
    }
    // Moving within a line changes only the caret and works while the machine runs; changing lines
    // needs it stopped.
    if (move.lineChange == 0) {
        caret_ = move.column;
        Refresh();
    } else if (tool_windows::MachineStopped()) {
        OpenEditor(editLine_ + move.lineChange, move.column);
    }
}

void HexDumpPanel::OnChar(wxKeyEvent& event) {
    const wxChar c = event.GetUnicodeKey();
    // Control characters such as Tab and Escape, and keys held with Ctrl or Alt, go on to the
    // default handling. Shift does not count as a modifier here, so capital A-F arrive.
    if (!Editing() || c == WXK_NONE || c < ' ' || event.HasModifiers()) {
        event.Skip();
        return;
    }
    TypeDigit(HexDigit(c));
}

void HexDumpPanel::TypeDigit(int digit) {
    // Past the last digit there is no byte to overwrite, so typing there does nothing.
    if (!Editing() || !tool_windows::MachineStopped() || caret_ == hex_dump::kHexColumns) return;
    caret_ = hex_dump::PlaceCaret(caret_);
    Refresh();
    if (digit < 0) return;
    // Line and column are copied because UpdateView below may close the editor and set editLine_
    // to -1.
    const int line = editLine_;
    const int column = caret_;
    const u32 address = lines_[static_cast<size_t>(line)].address + static_cast<u32>(hex_dump::ByteOfColumn(column));
    bool written = false;
    {
        emu::EmulationLock lock;
        // An address without memory yields no old byte, so nothing is written and the caret stays.
        if (const std::optional<u8> old = emu::Peek8(address)) {
            // Only the nibble under the caret changes. With 0x3C in memory, typing A gives 0xAC on
            // the high digit and 0x3A on the low one.
            const u8 value = hex_dump::HighNibbleAt(column) ? static_cast<u8>((digit << 4) | (*old & 0x0F))
                                                            : static_cast<u8>((*old & 0xF0) | digit);
            written = emu::Poke8(address, value);
        }
    }
    if (!written) return;
    view_.UpdateView();
    // After the last column typing goes on at the start of the next line. On the bottom line
    // OpenEditor's clamp sends the caret back to the start of that same line.
    if (column == hex_dump::kHexColumns - 1)
        OpenEditor(line + 1, 0);
    else
        OpenEditor(line, column + 1);
}

void HexDumpPanel::OnWheel(wxMouseEvent& event) {
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.GetWheelDelta() <= 0) return;
    // Fine wheels report parts of a notch, so the rest is carried over. With a delta of 120, a
    // turn of 60 gives no step and keeps 60; another 60 gives one step and leaves 0.
    wheelRotation_ += event.GetWheelRotation();
    const int steps = wheelRotation_ / event.GetWheelDelta();
    wheelRotation_ -= steps * event.GetWheelDelta();
    // Turning the wheel up is positive but must lower the address, hence the minus sign. One notch
    // up at three lines per notch moves by -0x30 bytes.
    if (steps != 0) view_.ScrollBy(-steps * event.GetLinesPerAction() * static_cast<s32>(MemoryView::kLineStep));
}

void HexDumpPanel::DrawText(wxDC& dc, const std::string& text, int x, int y) const {
    if (wholeLines_) {
        dc.DrawText(wxString::FromUTF8(text), x, y);
        return;
    }
    // Each byte takes one column of charWidth_ pixels, so the text must be single-byte characters.
    for (size_t i = 0; i < text.size(); ++i) dc.DrawText(wxString(text[i]), x + static_cast<int>(i) * charWidth_, y);
}

void HexDumpPanel::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX)));
    dc.Clear();
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT));
    for (size_t i = 0; i < lines_.size(); ++i) DrawText(dc, lines_[i].text, textX_, static_cast<int>(i) * lineHeight_);
    if (!Editing()) return;

    // The editor: the line's hex part in a box, with the caret.
    const int y = editLine_ * lineHeight_;
    const wxRect box(HexX() - 2, y, hex_dump::kHexColumns * charWidth_ + 4, lineHeight_);
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    // The filled box covers the hex digits drawn with the line, so they are drawn again on top in
    // the editor's colours.
    dc.DrawRectangle(box);
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    const std::string& text = lines_[static_cast<size_t>(editLine_)].text;
    DrawText(dc, text.substr(hex_dump::kHexStart, hex_dump::kHexColumns), HexX(), y);
    // The caret is a vertical bar at the left edge of its column, shown only while the panel has
    // the focus. Column 40 puts it just after the last digit.
    if (HasFocus()) {
        const int x = HexX() + caret_ * charWidth_;
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT), FromDIP(2)));
        dc.DrawLine(x, y + 1, x, y + lineHeight_ - 1);
    }
}
