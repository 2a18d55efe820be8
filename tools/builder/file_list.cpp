/*
 * Keeps one folder's entries in memory and lets the control ask for the text and icon of each row
 * it draws. ShowFolder is the way in: it reads and sorts a folder, replaces entries_ and the
 * matching typeNames_, then tells the control the new row count. Opening a row and going up both
 * turn a name into a path with BuildPath and come back through ShowFolder, so a failed read leaves
 * the current rows standing.
 */
#include "tools/builder/file_list.h"

#include <wx/dirctrl.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include "tools/builder/paths.h"
#include "tools/builder/text.h"

namespace {

struct ColumnSpec {
    const char* title;
    wxListColumnFormat format;
    int width;  // before FitColumns
};
// Indexed by Column, as the widths and samples in FitColumns are, so the order has to stay that of
// the enum.
constexpr ColumnSpec kColumns[] = {
    {"Filename", wxLIST_FORMAT_LEFT, 120}, {"Size", wxLIST_FORMAT_RIGHT, 60},
    {"Type", wxLIST_FORMAT_LEFT, 120},     {"Created", wxLIST_FORMAT_LEFT, 60},
    {"Attributes", wxLIST_FORMAT_LEFT, 60},
};

}  // namespace

FileList::FileList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxListCtrl(parent, id, pos, size, wxLC_REPORT | wxLC_VIRTUAL | wxBORDER_SUNKEN) {
    for (int i = 0; i < kColumnCount; ++i)
        InsertColumn(i, kColumns[i].title, kColumns[i].format, FromDIP(kColumns[i].width));
    FitColumns();
    // The icons are shared with every other file view of the program.
    SetImageList(wxTheFileIconsTable->GetSmallImageList(), wxIMAGE_LIST_SMALL);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &FileList::OnActivated, this);
    Bind(wxEVT_KEY_DOWN, &FileList::OnKeyDown, this);
}

void FileList::FitColumns() {
    // Each column shows its title and a typical value in this font; the size,
    // date and attribute columns get just that, the name and the type share
    // what is left of the list's width (a vertical scroll bar's width kept
    // free), so the last column ends inside the list.
    FileEntry today;
    today.created = std::time(nullptr);
    const wxString samples[] = {"", "1,234,567", "", FromBytes(FormatCreated(today)), "RH"};
    int widths[kColumnCount];
    for (int i = 0; i < kColumnCount; ++i)
        widths[i] = std::max(GetTextExtent(kColumns[i].title).x, GetTextExtent(samples[i]).x) + FromDIP(16);
    const int available = GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    const int fixed = widths[kSize] + widths[kCreated] + widths[kAttributes];
    const int shared = available - fixed;
    if (shared >= widths[kName] + widths[kType]) {
        // With 600 available and 250 fixed, shared is 350: a name needing 120 gets 175 and the
        // type the other 175. The type takes the remainder, so the two add up to shared exactly
        // whatever the rounding.
        widths[kName] = std::max(widths[kName], shared / 2);
        widths[kType] = shared - widths[kName];
    } else if (available > 0) {
        // Too narrow even for the titles: every column gives up its share.
        const int wanted = fixed + widths[kName] + widths[kType];
        // Multiplying before dividing keeps the proportion in whole numbers: 100 out of 500
        // wanted, in 300 pixels, gives 60. The minimum of 1 keeps a column from reaching zero.
        for (int& w : widths) w = std::max(1, w * available / wanted);
    }
    for (int i = 0; i < kColumnCount; ++i) SetColumnWidth(i, widths[i]);
}

bool FileList::ShowFolder(const std::string& path) {
    if (path.empty()) return false;
    const std::string folder = RemoveTrailingSeparator(path);
    std::vector<FileEntry> entries;
    if (!ReadFolder(folder, entries)) return false;
    wxBusyCursor busy;
    SortEntries(entries);
    entries_ = std::move(entries);
    // One empty slot for each row: this drops the names cached for the last folder and keeps the
    // index OnGetItemText uses within range.
    typeNames_.assign(entries_.size(), std::nullopt);
    folder_ = folder;
    SetItemCount(static_cast<long>(entries_.size()));
    Refresh();
    if (pathWindow_ != nullptr) pathWindow_->ChangeValue(FromBytes(folder_));
    return true;
}

std::string FileList::BuildPath(const std::string& name) const {
    return name == ".." ? ParentFolder(folder_) : JoinPath(folder_, name);
}

wxString FileList::OnGetItemText(long item, long column) const {
    if (item < 0 || static_cast<size_t>(item) >= entries_.size()) return "";
    const FileEntry& e = entries_[static_cast<size_t>(item)];
    switch (column) {
        case kName:
            return FromBytes(e.name);
        case kSize:
            return e.isFolder ? "" : FormatSize(e.size);
        case kType: {
            // Looked up the first time the row's type is asked for and kept until the next
            // listing, so a large folder costs no lookups for rows never shown.
            std::optional<std::string>& type = typeNames_[static_cast<size_t>(item)];
            if (!type) type = TypeName(e);
            return FromBytes(*type);
        }
        case kCreated:
            return FromBytes(FormatCreated(e));
        case kAttributes:
            return AttributeLetters(e);
        default:
            return "";
    }
}

int FileList::OnGetItemImage(long item) const {
    if (item < 0 || static_cast<size_t>(item) >= entries_.size()) return -1;
    const FileEntry& e = entries_[static_cast<size_t>(item)];
    if (e.isFolder) return wxFileIconsTable::folder;
    const size_t dot = e.name.rfind('.');
    // A leading dot starts a hidden name, not an extension, so ".profile" gets the plain file
    // icon, while "a.tar.gz" is looked up as "gz".
    if (dot == std::string::npos || dot == 0) return wxFileIconsTable::file;
    return wxTheFileIconsTable->GetIconID(FromBytes(e.name.substr(dot + 1)));
}

void FileList::OnActivated(wxListEvent& event) {
    const long row = event.GetIndex();
    // On a file's row ShowFolder fails and nothing changes.
    if (row >= 0 && static_cast<size_t>(row) < entries_.size())
        ShowFolder(BuildPath(entries_[static_cast<size_t>(row)].name));
}

void FileList::OnKeyDown(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_BACK:
            ShowFolder(BuildPath(".."));
            break;
        case WXK_TAB:
            Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
            break;
        default:
            event.Skip();
    }
}
