/*
 * Mirrors folders on disk as tree items whose attached names are joined back into paths. A
 * subfolder with something to show starts with one nameless placeholder, enough to give it an
 * expand button; expanding reads the folder through FillChildren, and collapsing deletes the
 * children and puts a placeholder back. SelectPath relies on the same events: it expands one part
 * of the path at a time, so each level is filled before the next name is looked up in it.
 */
#include "tools/builder/folder_tree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <wx/artprov.h>
#include <wx/imaglist.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "tools/builder/paths.h"
#include "tools/builder/text.h"

namespace {

// The values are positions in the image list, so the constructor has to add its bitmaps in this
// order.
enum Image { kFolder, kOpenFolder, kFile };

// What an item stands for: its name below its parent, or its full path for
// a top item. Placeholders (the children of unread folders) have none.
class PathData : public wxTreeItemData {
public:
    explicit PathData(std::string name) : name(std::move(name)) {}
    const std::string name;
};

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

bool IsDots(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// Whether an entry of the open folder is a folder (links followed).
bool IsFolder(DIR* dir, const dirent* d) {
    // The type from readdir saves a stat for ordinary entries. Links, and file systems that report
    // no type, need the call below; a broken link fails it and counts as no folder.
    if (d->d_type == DT_DIR) return true;
    if (d->d_type != DT_LNK && d->d_type != DT_UNKNOWN) return false;
    struct stat st;
    return fstatat(dirfd(dir), d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

std::string LastComponent(const std::string& path) {
    const std::string p = RemoveTrailingSeparator(path);
    const size_t slash = p.rfind('/');
    return slash == std::string::npos || p == "/" ? p : p.substr(slash + 1);
}

// Names without regard to case, then exactly, so the order is stable.
void SortNames(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int order = FromBytes(a).CmpNoCase(FromBytes(b));
        return order != 0 ? order < 0 : a < b;
    });
}

}  // namespace

FolderTree::FolderTree(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxTreeCtrl(parent, id, pos, size,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE | wxBORDER_SUNKEN) {
    const wxSize icon = FromDIP(wxSize(16, 16));
    auto* images = new wxImageList(icon.x, icon.y);
    images->Add(wxArtProvider::GetBitmap(wxART_FOLDER, wxART_OTHER, icon));
    images->Add(wxArtProvider::GetBitmap(wxART_FOLDER_OPEN, wxART_OTHER, icon));
    images->Add(wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_OTHER, icon));
    // Hands the list over to the control, which deletes it; SetImageList would leave that to the
    // caller.
    AssignImageList(images);
    Bind(wxEVT_TREE_ITEM_EXPANDING, &FolderTree::OnItemExpanding, this);
    Bind(wxEVT_TREE_ITEM_COLLAPSED, &FolderTree::OnItemCollapsed, this);
}

bool FolderTree::SetRoot(const std::string& path, bool withFiles) {
    DeleteAllItems();
    const wxTreeItemId hidden = AddRoot("");
    // Set before the first item goes in: InsertPathItem, HasChildren and FillChildren all go by
    // it.
    withFiles_ = withFiles;
    if (path.empty()) {
        // The whole file system, from its one root.
        const wxTreeItemId top = InsertPathItem(hidden, {}, "/", true);
        if (!top.IsOk()) return false;
        // Only a placeholder here, so the subfolders are read when the item opens; a given path is
        // filled at once below.
        if (HasChildren("/")) AddPlaceholder(top);
        return true;
    }
    const wxTreeItemId top = InsertPathItem(hidden, {}, path, true);
    if (!top.IsOk()) return false;
    FillChildren(top, path);
    return true;
}

wxTreeItemId FolderTree::InsertPathItem(const wxTreeItemId& parent, const wxTreeItemId& previous,
                                        const std::string& path, bool topLevel) {
    // A top item shows its whole path, the others their own name.
    const std::string name = topLevel ? RemoveTrailingSeparator(path) : LastComponent(path);
    const bool folder = !withFiles_ || IsFolderPath(path);
    const int image = folder ? kFolder : kFile, selected = folder ? kOpenFolder : kFile;
    // Owned by the tree once inserted. Lookups compare this name, byte for byte, not the shown
    // text.
    auto* data = new PathData(name);
    const wxTreeItemId item = previous.IsOk()
                                  ? InsertItem(parent, previous, FromBytes(name), image, selected, data)
                                  : PrependItem(parent, FromBytes(name), image, selected, data);
    if (folder) SetItemImage(item, kOpenFolder, wxTreeItemIcon_Expanded);
    return item;
}

void FolderTree::FillChildren(const wxTreeItemId& item, const std::string& path) {
    std::vector<std::string> folders, files;
    {
        // A folder that cannot be opened leaves both lists empty, and the item's old children are
        // then all removed below.
        std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
        if (dir) {
            while (const dirent* d = readdir(dir.get())) {
                if (IsDots(d->d_name)) continue;
                if (IsFolder(dir.get(), d))
                    folders.push_back(JoinPath(path, d->d_name));
                else if (withFiles_)
                    files.push_back(JoinPath(path, d->d_name));
            }
        }
    }
    SortNames(folders);
    SortNames(files);
    folders.insert(folders.end(), files.begin(), files.end());

    // The children are brought in line with the folder rather than made
    // anew: an item that still stands keeps its id (opening a branch to
    // show a selected item must not delete that item).
    wxWindowUpdateLocker noRedraw(this);
    wxBusyCursor busy;
    std::vector<std::pair<std::string, wxTreeItemId>> existing;
    std::vector<wxTreeItemId> stale;
    wxTreeItemIdValue cookie;
    // Gathered first and deleted at the end, since deleting during the walk would upset the
    // cookie.
    for (wxTreeItemId c = GetFirstChild(item, cookie); c.IsOk(); c = GetNextChild(item, cookie)) {
        const auto* data = dynamic_cast<const PathData*>(GetItemData(c));
        if (data == nullptr)
            stale.push_back(c);
        else
            existing.emplace_back(data->name, c);
    }
    wxTreeItemId previous;
    for (size_t i = 0; i < folders.size(); ++i) {
        const std::string name = LastComponent(folders[i]);
        // By now folders holds the files too. With 3 folders and 2 files it has 5 names: i = 2
        // gives 4 < 5, a folder; i = 3 gives 5 < 5, a file.
        const bool folder = i + files.size() < folders.size();
        auto kept = std::find_if(existing.begin(), existing.end(), [&](const auto& e) { return e.first == name; });
        if (kept != existing.end()) {
            // The kept item marks where the next new one goes. With A and C standing and A, B, C
            // on disk, A is kept, B goes in after it and C stays; what is left in existing has
            // gone from the disk.
            previous = kept->second;
            existing.erase(kept);
            continue;
        }
        previous = InsertPathItem(item, previous, folders[i], false);
        if (folder && HasChildren(folders[i])) AddPlaceholder(previous);
    }
    for (const auto& gone : existing) stale.push_back(gone.second);
    for (const wxTreeItemId& c : stale) Delete(c);
}

bool FolderTree::HasChildren(const std::string& path) const {
    std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
    if (!dir) return false;
    while (const dirent* d = readdir(dir.get())) {
        if (IsDots(d->d_name)) continue;
        if (IsFolder(dir.get(), d) || (withFiles_ && d->d_name[0] != '.')) return true;
    }
    return false;
}

// Having no PathData is what marks it: FillChildren discards it and ItemPath gives an empty path
// for it.
void FolderTree::AddPlaceholder(const wxTreeItemId& item) { AppendItem(item, ""); }

std::string FolderTree::ItemPath(const wxTreeItemId& item) const {
    std::vector<std::string> names;
    // Climbs to the hidden root, which has no name, so the names come deepest first and are joined
    // in reverse.
    for (wxTreeItemId i = item; i.IsOk() && i != GetRootItem(); i = GetItemParent(i)) {
        const auto* data = dynamic_cast<const PathData*>(GetItemData(i));
        if (data == nullptr) return "";
        names.push_back(data->name);
    }
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) path = path.empty() ? *name : JoinPath(path, *name);
    return RemoveTrailingSeparator(path);
}

wxTreeItemId FolderTree::FindChild(const wxTreeItemId& parent, const std::string& name) const {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = GetFirstChild(parent, cookie); c.IsOk(); c = GetNextChild(parent, cookie)) {
        const auto* data = dynamic_cast<const PathData*>(GetItemData(c));
        if (data != nullptr && data->name == name) return c;
    }
    return {};
}

bool FolderTree::IsUnderRoots(const std::string& path) const {
    const std::string p = RemoveTrailingSeparator(path);
    wxTreeItemIdValue cookie;
    for (wxTreeItemId top = GetFirstChild(GetRootItem(), cookie); top.IsOk();
         top = GetNextChild(GetRootItem(), cookie)) {
        const std::string text = ItemPath(top);
        if (p.compare(0, text.size(), text) == 0) return IsFolderPath(p);
    }
    return false;
}

bool FolderTree::SelectPath(const std::string& path) {
    // Refused here before a branch opens: a tree that has had no SetRoot yet, and a path that is
    // no existing folder.
    if (!GetRootItem().IsOk() || !IsUnderRoots(path)) return false;
    // The parts: the leading "/" first (the name of the whole file
    // system's item), then each folder name.
    std::vector<std::string> parts;
    size_t start = 0;
    if (path[0] == '/') {
        parts.push_back("/");
        start = 1;
    }
    // Empty parts are dropped: "/home//rom/" gives "/", "home" and "rom".
    for (size_t slash; start < path.size(); start = slash + 1) {
        slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
    }
    wxWindowUpdateLocker noRedraw(this);
    wxTreeItemId current = GetRootItem();
    size_t found = 0;
    for (const std::string& part : parts) {
        const wxTreeItemId child = FindChild(current, part);
        if (!child.IsOk()) break;
        // An open branch is closed first, so that it is read afresh.
        if (IsExpanded(child)) Collapse(child);
        // Sends the expanding event, whose handler fills child, so the next part can be found
        // below it. The last part is opened as well.
        Expand(child);
        current = child;
        ++found;
    }
    // A path matched only part of the way selects nothing, though the branches opened so far stay
    // open.
    if (found == 0 || found != parts.size()) return false;
    SelectItem(current);
    return true;
}

void FolderTree::OnItemExpanding(wxTreeEvent& event) {
    const wxTreeItemId item = event.GetItem();
    FillChildren(item, ItemPath(item));
}

void FolderTree::OnItemCollapsed(wxTreeEvent& event) {
    const wxTreeItemId item = event.GetItem();
    // Forgets the whole branch, with what was open inside it, so the next opening reads the disk
    // again.
    DeleteChildren(item);
    // Without a child the item would lose its button and Expand would do nothing.
    AddPlaceholder(item);
}
