// The builder's file list: one folder's entries in five columns (name,
// size, type, creation date, attributes), folders first. Enter or a double
// click opens a folder, Backspace goes to the parent, Tab moves on.
#pragma once

#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/builder/folder_listing.h"

class FileList : public wxListCtrl {
public:
    enum Column { kName, kSize, kType, kCreated, kAttributes, kColumnCount };

    FileList(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize);

    // Sizes the columns to the list's width: all five show, the last ends
    // inside the list. Called once the list has its size.
    void FitColumns();

    // Lists folder (one trailing "/" removed) and makes it the current
    // folder. false, with the rows left as they were, when it cannot be
    // listed: an empty path, a file, a missing or unreadable folder.
    bool ShowFolder(const std::string& folder);
    const std::string& CurrentFolder() const { return folder_; }

    // The window that shows the current folder after each listing.
    void SetPathWindow(wxTextCtrl* window) { pathWindow_ = window; }
    wxTextCtrl* PathWindow() const { return pathWindow_; }

    // The path of a name in the current folder; ".." names its parent.
    std::string BuildPath(const std::string& name) const;

    const std::vector<FileEntry>& Entries() const { return entries_; }
    // A row's text as shown.
    wxString CellText(long row, Column column) const { return OnGetItemText(row, column); }

protected:
    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long item) const override;

private:
    void OnActivated(wxListEvent& event);
    void OnKeyDown(wxKeyEvent& event);

    std::string folder_ = ".";
    std::vector<FileEntry> entries_;
    mutable std::vector<std::optional<std::string>> typeNames_;  // filled as rows show
    wxTextCtrl* pathWindow_ = nullptr;
};
