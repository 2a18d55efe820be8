// A path box: the edit that holds the source folder or the output image,
// which can open the folder browser at the path it holds.
#pragma once

#include <wx/textctrl.h>

#include <string>

class PathBox : public wxTextCtrl {
public:
    PathBox(wxWindow* parent, wxWindowID id);

    std::string Path() const;
    void SetPath(const std::string& path);

    // The folder browser's title.
    void SetBrowseTitle(const wxString& title) { browseTitle_ = title; }
    const wxString& BrowseTitle() const { return browseTitle_; }

    // Opens the folder browser at the box's path (when it names a folder)
    // and puts the chosen folder in the box. true when one was chosen; a
    // cancelled browse leaves the box as it was.
    bool BrowseFolder();

private:
    wxString browseTitle_ = "Browse for Folder";
};
