// The Memory window "MEMORY": a hex dump of 16 bytes a line from a start
// address, a scroll bar over the address space, digit-by-digit editing in
// the dump, a dump of memory to "mirelo_dump.raw" and the import of a file
// into memory.
//
// It reads byte by byte through the boundary's peeks and writes through its
// pokes: looking runs no I/O hook, bytes without memory show "??", and a
// typed digit keeps what derives from the byte (the renderer's palette copy,
// the instruction the CPU holds) right. Its commands act only with a
// cartridge loaded and the machine stopped.
#pragma once

#include <string>
#include <vector>

#include "core/types.h"
#include "frontend/debugger/tool_window.h"

class HexDumpPanel;
class HexEdit;
class MemoryView;
class wxDC;
class wxScrollBar;
class wxScrollEvent;

class MemoryWindow : public ToolWindow {
public:
    using ToolWindow::ToolWindow;

    // The first line's address; kept while the window is closed.
    u32 StartAddress = 0x08000000;

protected:
    ToolView* CreateView(wxWindow* parent) override;
};

class MemoryView : public ToolView {
public:
    // Control ids.
    static constexpr int kAddress = 1035, kGo = 1034, kSize = 1037, kDump = 1038, kImport = 1039;
    static constexpr int kDumpLines = 1000, kScrollBar = 1049;

    MemoryView(wxWindow* parent, MemoryWindow& window);

    // Rebuilds the dump from memory (lines only from a start address below
    // the cartridge's, or with a cartridge loaded) and sets the scroll bar.
    void UpdateView() override;

    MemoryWindow& Window() const { return window_; }
    HexDumpPanel* DumpPanel() const { return dump_; }

    // The scroll bar's steps: a line is 0x10 bytes, a page 0xA0.
    static constexpr u32 kLineStep = 0x10;
    static constexpr u32 kPageStep = 0xA0;
    // Moves the start address by delta bytes and rebuilds (machine stopped).
    void ScrollBy(s32 delta);

private:
    void OnGo(wxCommandEvent& event);
    void OnDump(wxCommandEvent& event);
    void OnImport(wxCommandEvent& event);
    void OnScroll(wxScrollEvent& event);
    void Message(bool error, const std::string& text, const std::string& detail = "");

    MemoryWindow& window_;
    HexEdit* address_ = nullptr;
    HexEdit* size_ = nullptr;
    HexDumpPanel* dump_ = nullptr;
    wxScrollBar* scroll_ = nullptr;
};

// The dump lines, drawn in the window's fixed-pitch font, and the hex editor
// over one of them: a left press opens it on the pressed line and column,
// hexadecimal digits overwrite the byte under the caret, the arrow keys move
// the caret over the digits (skipping the separators and running on to the
// next or previous line), and it goes when the panel loses the focus.
class HexDumpPanel : public wxPanel {
public:
    struct Line {
        u32 address;
        std::string text;  // 68 characters
    };

    HexDumpPanel(wxWindow* parent, MemoryView& view);

    void SetLines(std::vector<Line> lines);
    const std::vector<Line>& Lines() const { return lines_; }
    // The number of whole lines the panel shows (0 before it has a size).
    int LineCapacity() const;

    // The editor: whether it is open, on which line, and its caret column
    // (0-39 on a digit, 40 past the end).
    bool Editing() const { return editLine_ >= 0; }
    int EditLine() const { return editLine_; }
    int Caret() const { return caret_; }

    // Geometry of the drawn lines, from the font's metrics.
    int LineHeight() const { return lineHeight_; }
    int CharWidth() const { return charWidth_; }
    // The point in the middle of a hex column of a line.
    wxPoint PointOf(int line, int column) const;

    // A left press at a point of the panel, as the mouse gives it.
    void PressAt(const wxPoint& point);

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnWheel(wxMouseEvent& event);
    // Opens the editor on a line (kept within the lines shown) with the
    // caret put on `column`.
    void OpenEditor(int line, int column);
    void TypeDigit(int digit);
    void DrawText(wxDC& dc, const std::string& text, int x, int y) const;
    // Where the hex part of a line begins.
    int HexX() const;

    MemoryView& view_;
    std::vector<Line> lines_;
    int lineHeight_ = 14;
    int charWidth_ = 7;
    int textX_ = 2;
    bool wholeLines_ = true;
    int editLine_ = -1;
    int caret_ = 0;
    int wheelRotation_ = 0;
};
