#include "frontend/app/hex_edit.h"

#include <algorithm>
#include <string_view>

HexEdit::HexEdit(wxWindow* parent, wxWindowID id, unsigned maxLength, const wxString& value, const wxPoint& pos,
                 const wxSize& size, long style)
    : wxTextCtrl(parent, id, value, pos, size, style), maxLength_(maxLength) {
    SetMaxLength(maxLength);
    Bind(wxEVT_CHAR, &HexEdit::OnChar, this);
    Bind(wxEVT_TEXT_PASTE, [](wxClipboardTextEvent&) {});
    // The middle button pastes the selection; the right one opens the menu
    // that holds Paste.
    Bind(wxEVT_MIDDLE_DOWN, [](wxMouseEvent&) {});
    Bind(wxEVT_MIDDLE_UP, [](wxMouseEvent&) {});
    Bind(wxEVT_RIGHT_DOWN, [](wxMouseEvent&) {});
    Bind(wxEVT_RIGHT_UP, [](wxMouseEvent&) {});
    Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
}

wxChar HexEdit::Accepted(wxChar c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) return c;
    if (c >= 'a' && c <= 'f') return static_cast<wxChar>(c - 'a' + 'A');
    return 0;
}

void HexEdit::OnChar(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const wxChar c = event.GetUnicodeKey();
    // Keys that are no characters (cursor keys, Delete, Home, End), Tab,
    // Enter and Backspace, and shortcuts with Ctrl or Alt (copy, cut, select
    // all; pasting is refused above) go on as usual.
    if (c == WXK_NONE || key == WXK_BACK || key == WXK_TAB || key == WXK_RETURN || key == WXK_NUMPAD_ENTER ||
        key == WXK_ESCAPE || event.HasModifiers()) {
        event.Skip();
        return;
    }
    const wxChar accepted = Accepted(c);
    if (accepted == 0) return;
    if (accepted == c) {
        event.Skip();
        return;
    }
    long from, to;
    GetSelection(&from, &to);
    if (maxLength_ != 0 && static_cast<unsigned long>(GetLastPosition() - (to - from)) >= maxLength_) return;
    WriteText(wxString(accepted));
}

wxSize HexEdit::DoGetBestSize() const {
    if (maxLength_ == 0) return wxTextCtrl::DoGetBestSize();
    int widest = 0;
    for (const char digit : std::string_view("0123456789ABCDEF"))
        widest = std::max(widest, GetTextExtent(wxString(digit)).x);
    // A character's width more, for the caret.
    return GetSizeFromTextSize(widest * static_cast<int>(maxLength_ + 1));
}
