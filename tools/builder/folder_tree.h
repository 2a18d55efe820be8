// The builder's folder tree: rooted at one folder (or at "/" when given no
// path), filled only when a branch opens and read afresh each time it
// opens, names sorted without regard to case.
#pragma once

#include <wx/treectrl.h>

#include <string>

class FolderTree : public wxTreeCtrl {
public:
    FolderTree(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);

    // Shows path as the one top item with its subfolders (and files, with
    // withFiles); an empty path shows "/" instead. false when that fails.
    bool SetRoot(const std::string& path, bool withFiles);
    // The full path of an item.
    std::string ItemPath(const wxTreeItemId& item) const;
    // Opens the branches down to path and selects its item, matching the
    // parts of path from the top items down: a top item's text is its full
    // path, so below a one-folder root nothing matches and nothing is
    // selected. true when an item was selected.
    bool SelectPath(const std::string& path);

private:
    // A new child of parent after previous (first when previous is not set).
    wxTreeItemId InsertPathItem(const wxTreeItemId& parent, const wxTreeItemId& previous, const std::string& path,
                                bool topLevel);
    // Reads the folder at path into item's children.
    void FillChildren(const wxTreeItemId& item, const std::string& path);
    bool HasChildren(const std::string& path) const;
    void AddPlaceholder(const wxTreeItemId& item);
    wxTreeItemId FindChild(const wxTreeItemId& parent, const std::string& name) const;
    bool IsUnderRoots(const std::string& path) const;
    void OnItemExpanding(wxTreeEvent& event);
    void OnItemCollapsed(wxTreeEvent& event);

    bool withFiles_ = false;
};
