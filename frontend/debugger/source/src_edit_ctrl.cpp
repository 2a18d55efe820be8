/*
 * Colours source text on demand and passes on keys the control leaves unused. The container lexer
 * makes the control raise a style-needed event for text it is about to show, and StyleUpTo answers
 * by running ParseSrcLine line by line. Each line's outgoing state is stored as its line state and
 * read back as the next line's input, so styling can resume at a line without parsing from the
 * top. Key presses reach the control's own bindings first and the owner's callback second.
 */
#include "frontend/debugger/source/src_edit_ctrl.h"

#include <wx/settings.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "frontend/debugger/source/src_colour.h"

namespace {

struct StyleColour {
    int style;  // the colour index of the blocks is the style number
    wxColour colour;
};

const StyleColour kStyleColours[] = {
    {kColourNormal, wxColour(0, 0, 0)},
    {kColourKeyword, wxColour(0, 0, 224)},
    {kColourComment, wxColour(0, 128, 0)},
    {kColourNumber, wxColour(192, 0, 0)},
    {kColourString, wxColour(160, 0, 160)},
    {kColourPreprocessor, wxColour(160, 80, 0)},
};

// Keys that never mean a command on their own.
bool IsModifierKey(int code) {
    switch (code) {
        case WXK_SHIFT:
        case WXK_ALT:
        case WXK_CONTROL:
        case WXK_WINDOWS_LEFT:
        case WXK_WINDOWS_RIGHT:
        case WXK_WINDOWS_MENU:
        case WXK_CAPITAL:
        case WXK_NUMLOCK:
        case WXK_SCROLL:
            return true;
        default:
            return false;
    }
}

}  // namespace

SrcEditCtrl::SrcEditCtrl(wxWindow* parent) : wxStyledTextCtrl(parent, wxID_ANY, wxDefaultPosition, parent->GetClientSize()) {
    SetLexer(wxSTC_LEX_CONTAINER);
    const wxFont font(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE));
    StyleSetFont(wxSTC_STYLE_DEFAULT, font);
    StyleSetForeground(wxSTC_STYLE_DEFAULT, *wxBLACK);
    StyleSetBackground(wxSTC_STYLE_DEFAULT, *wxWHITE);
    // Copies the default style to every style, so it has to follow the font and default colours
    // and come before the per-style foregrounds, which it would overwrite.
    StyleClearAll();
    for (const StyleColour& s : kStyleColours) StyleSetForeground(s.style, s.colour);
    SetTabWidth(4);

    // No line numbers; one margin for the bookmarks.
    SetMarginWidth(0, 0);
    SetMarginType(1, wxSTC_MARGIN_SYMBOL);
    SetMarginWidth(1, FromDIP(16));
    // The mask lets markers 0 to 24 show here, which covers the plain bookmark (0) and the
    // numbered ones (1 to 10).
    SetMarginMask(1, ~wxSTC_MASK_FOLDERS);
    SetMarginSensitive(1, false);
    MarkerDefine(kBookmarkMarker, wxSTC_MARK_CIRCLE, wxColour(0, 0, 128), wxColour(96, 160, 255));
    for (int n = 0; n < 10; ++n) {
        MarkerDefine(kNumberedMarker0 + n, wxSTC_MARK_CHARACTER + '0' + n, wxColour(0, 0, 128), wxColour(255, 255, 255));
    }

    Bind(wxEVT_STC_STYLENEEDED, &SrcEditCtrl::OnStyleNeeded, this);
    Bind(wxEVT_KEY_DOWN, &SrcEditCtrl::OnKey, this);
}

void SrcEditCtrl::OnStyleNeeded(wxStyledTextEvent& event) { StyleUpTo(event.GetPosition()); }

void SrcEditCtrl::StyleUpTo(int endPos) {
    const int lineCount = GetLineCount();
    int line = LineFromPosition(GetEndStyled());
    const int lastLine = LineFromPosition(endPos);
    // The first line has no predecessor and starts from state 0.
    u32 cookie = line > 0 ? static_cast<u32>(GetLineState(line - 1)) : 0;
    std::vector<TextBlock> blocks;
    for (; line < lineCount; ++line) {
        const int start = PositionFromLine(line);
        const int end = GetLineEndPosition(line);
        const int next = line + 1 < lineCount ? PositionFromLine(line + 1) : GetLength();
        const wxCharBuffer text = GetTextRangeRaw(start, end);
        const std::string_view bytes(text.data(), static_cast<size_t>(end - start));

        blocks.clear();
        const u32 out = ParseSrcLine(cookie, bytes, &blocks);

        StartStyling(start);
        int pos = 0;
        int colour = kColourNormal;
        // A block's colour runs until the next block starts, so each step paints the stretch
        // before it. With a keyword block at 0 and a normal one at 3 in a line of 5 bytes, the
        // second block paints bytes 0-2 as keyword and the code after the loop paints the last 2
        // as normal.
        for (const TextBlock& b : blocks) {
            const int at = std::min<int>(b.CharPos, end - start);
            if (at > pos) SetStyling(at - pos, colour);
            pos = std::max(pos, at);
            colour = b.ColourIndex;
        }
        if (end - start > pos) SetStyling(end - start - pos, colour);
        // The line-end bytes are styled too, so that the styled position reaches the start of the
        // next line.
        if (next > end) SetStyling(next - end, kColourNormal);

        // Has to be read before SetLineState replaces it, as the stop test compares the old state
        // with the new one.
        const u32 before = static_cast<u32>(GetLineState(line));
        SetLineState(line, static_cast<int>(out));
        cookie = out;
        // Past the lines asked for, go on only while the next line's
        // incoming state changes.
        if (line >= lastLine && before == out) break;
    }
}

void SrcEditCtrl::OnKey(wxKeyEvent& event) {
    // The control's own handling first; it skips the event when the key
    // means nothing to it.
    wxStyledTextCtrl::OnKeyDown(event);
    if (!event.GetSkipped() || !unusedKey_) return;
    const int code = event.GetKeyCode();
    // Ctrl and Alt together may be AltGr typing a character.
    const bool command =
        (code >= WXK_START && !IsModifierKey(code)) || (event.ControlDown() != event.AltDown());
    // When the callback declines, the event stays skipped and goes on to normal processing, such
    // as the character event.
    if (command && unusedKey_(event)) event.Skip(false);
}
