// An edit box that takes hexadecimal digits only: 0-9 and A-F pass, a-f
// pass as A-F, Backspace and the cursor keys work, every other character is
// dropped, and nothing can be pasted (Ctrl+V, Shift+Insert, the context
// menu and the middle button are all refused). For the tool windows'
// address and value boxes.
#pragma once

#include <wx/textctrl.h>

class HexEdit : public wxTextCtrl {
public:
    HexEdit(wxWindow* parent, wxWindowID id, unsigned maxLength, const wxString& value = wxString(),
            const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);

    // The character a typed character becomes: itself for 0-9 and A-F, the
    // upper-case letter for a-f, 0 when it is dropped.
    static wxChar Accepted(wxChar c);

protected:
    // Wide enough for maxLength of the widest digit, as the box shows them.
    wxSize DoGetBestSize() const override;

private:
    void OnChar(wxKeyEvent& event);

    unsigned maxLength_;
};
