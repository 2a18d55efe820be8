// One pane of the source editor: a styled text control coloured line by line
// with ParseSrcLine. Panes that show the same document share one text
// buffer (with its undo history, modified state, line ends, read-only flag,
// bookmarks and colouring).
#pragma once

#include <wx/stc/stc.h>

#include <functional>

class SrcEditCtrl : public wxStyledTextCtrl {
public:
    // Bookmark markers: one for plain bookmarks, then one per numbered
    // bookmark 0-9.
    static constexpr int kBookmarkMarker = 0;
    static constexpr int kNumberedMarker0 = 1;

    explicit SrcEditCtrl(wxWindow* parent);

    // Keys that the control has no use for (function keys, and keys with
    // Ctrl or Alt that it does not bind) go to this callback, which returns
    // true when it took the key.
    void SetUnusedKeyHandler(std::function<bool(const wxKeyEvent&)> handler) { unusedKey_ = std::move(handler); }

    // Colours the lines from the one holding GetEndStyled() to the one
    // holding endPos, then on while a line's outgoing state changes, so a
    // "/*" typed on one line recolours the lines after it. Each line's
    // outgoing state (its cookie) is kept as its line state.
    void StyleUpTo(int endPos);

private:
    void OnStyleNeeded(wxStyledTextEvent& event);
    void OnKey(wxKeyEvent& event);

    std::function<bool(const wxKeyEvent&)> unusedKey_;
};
