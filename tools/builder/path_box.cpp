/*
 * A text box for a path that converts between wx strings and UTF-8 bytes at its edges and lets a
 * folder dialog replace its content.
 */
#include "tools/builder/path_box.h"

#include <wx/dirdlg.h>

#include "tools/builder/paths.h"
#include "tools/builder/text.h"

PathBox::PathBox(wxWindow* parent, wxWindowID id) : wxTextCtrl(parent, id, "") {}

std::string PathBox::Path() const { return ToBytes(GetValue()); }

// ChangeValue, unlike SetValue, sends no text-changed event.
void PathBox::SetPath(const std::string& path) { ChangeValue(FromBytes(path)); }

bool PathBox::BrowseFolder() {
    const std::string start = IsFolderPath(Path()) ? Path() : "";
    wxDirDialog browser(this, browseTitle_, FromBytes(start), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (browser.ShowModal() != wxID_OK) return false;
    SetPath(ToBytes(browser.GetPath()));
    return true;
}
