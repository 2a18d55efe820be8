/*
 * Keeps one table that ties the editor's command numbers to wx ids and menu captions, and answers
 * lookups from it in both directions. The table is built on first use and does not change
 * afterwards, so menus, event bindings and lookups agree on the ids. The menu bar takes ids and
 * captions from the table but sets its own order and grouping. The key that closes a window gets
 * an id just past the table's highest, so it cannot collide with a menu command.
 */
#include "frontend/debugger/source/src_commands.h"

#include <algorithm>
#include <string>

namespace srcedit {

namespace {

// Our own wx ids follow wx's reserved block, in table order.
constexpr int kOwn = 0;

// Rows marked kOwn get their id in the last step, by position. Adding or moving such a row shifts
// the ids after it, so ask WxIdOf for an id rather than writing it down as a number.
std::vector<CommandInfo> BuildCommands() {
    std::vector<CommandInfo> list = {
        {kFileNew, wxID_NEW, "&New\tCtrl+N"},
        {kFileOpen, wxID_OPEN, "&Open...\tCtrl+O"},
        {kFileSave, wxID_SAVE, "&Save\tCtrl+S"},
        {kFileSaveAs, wxID_SAVEAS, "Save &As..."},
        {kSelectSourcesDir, kOwn, "Select sources directory"},
        {kFileExit, wxID_EXIT, "E&xit"},

        {kEditUndo, wxID_UNDO, "&Undo\tCtrl+Z"},
        {kEditRedo, wxID_REDO, "&Redo\tCtrl+Y"},
        {kEditCut, wxID_CUT, "Cu&t\tCtrl+X"},
        {kEditCopy, wxID_COPY, "&Copy\tCtrl+C"},
        {kEditPaste, wxID_PASTE, "&Paste\tCtrl+V"},
        {kEditDelete, wxID_DELETE, "&Delete\tDel"},
        {kEditSelectAll, wxID_SELECTALL, "Select A&ll\tCtrl+A"},
        {kEditFind, wxID_FIND, "&Find...\tCtrl+F"},
        {kEditFindNext, kOwn, "Find &Next\tF3"},
        {kEditFindPrevious, kOwn, "Find Pre&vious\tShift+F3"},
        {kEditReplace, wxID_REPLACE, "R&eplace...\tCtrl+H"},
        {kReadOnly, kOwn, "Read &Only"},

        {kToggleBookmark, kOwn, "&Toggle Bookmark\tCtrl+F2"},
        {kNextBookmark, kOwn, "&Next Bookmark\tF2"},
        {kPreviousBookmark, kOwn, "&Previous Bookmark\tShift+F2"},
        {kClearAllBookmarks, kOwn, "&Clear All Bookmarks\tCtrl+Shift+F2"},
    };
    // The ten numbers must stay consecutive in the enum: n = 3 gives command 38203, shown as
    // "Bookmark 3" with Ctrl+Alt+3.
    for (u32 n = 0; n < 10; ++n) {
        const std::string digit = std::to_string(n);
        list.push_back({kToggleBookmark0 + n, kOwn, "Bookmark &" + digit + "\tCtrl+Alt+" + digit});
    }
    // Same scheme for the jumps: n = 3 gives command 38213 with Ctrl+3.
    for (u32 n = 0; n < 10; ++n) {
        const std::string digit = std::to_string(n);
        list.push_back({kGoBookmark0 + n, kOwn, "Bookmark &" + digit + "\tCtrl+" + digit});
    }
    list.insert(list.end(), {
                                {kClearNumberedBookmarks, kOwn, "Clear N&umbered Bookmarks"},
                                {kWindowNew, kOwn, "&New Window"},
                                {kWindowCascade, kOwn, "&Cascade"},
                                {kWindowTile, kOwn, "&Tile"},
                                {kWindowArrange, kOwn, "&Arrange Icons"},
                                {kWindowSplitRows, kOwn, "Split Into &Rows"},
                                {kWindowSplitColumns, kOwn, "Split Into C&olumns"},
                            });
    // Starting above wxID_HIGHEST keeps clear of wx's stock ids. kSelectSourcesDir, the first kOwn
    // row, gets wxID_HIGHEST + 1, kEditFindNext the next, and so on without gaps.
    int next = wxID_HIGHEST + 1;
    for (CommandInfo& info : list)
        if (info.wxId == kOwn) info.wxId = next++;
    return list;
}

// A number not in the table yields a static placeholder with wxID_NONE, so the returned reference
// is valid either way and outlives the call.
const CommandInfo& Info(u32 command) {
    for (const CommandInfo& info : Commands())
        if (info.command == command) return info;
    static const CommandInfo none{0, wxID_NONE, {}};
    return none;
}

// wx reads the part of the caption after the tab as the item's accelerator, so the shortcut needs
// no separate table.
void Append(wxMenu* menu, u32 command, wxItemKind kind = wxITEM_NORMAL) {
    const CommandInfo& info = Info(command);
    menu->Append(info.wxId, wxString::FromUTF8(info.caption), wxString(), kind);
}

}  // namespace

const std::vector<CommandInfo>& Commands() {
    // Built once, on the first call. Since the vector is never changed later, references into it
    // stay valid.
    static const std::vector<CommandInfo> list = BuildCommands();
    return list;
}

int WxIdOf(u32 command) { return Info(command).wxId; }

// 0 can mean "not ours" because no command has that number. The id from CloseWindowKey is not in
// the table either, so it also gives 0.
u32 CommandOf(int wxId) {
    for (const CommandInfo& info : Commands())
        if (info.wxId == wxId) return info.command;
    return 0;
}

wxAcceleratorEntry CloseWindowKey() {
    // Its command is ours alone, after the table's: the document manager
    // answers wxID_CLOSE by closing the document with all its windows.
    static const int id = [] {
        // The maximum is taken over the finished table, so rows added there later move this id up
        // by themselves.
        int last = wxID_HIGHEST;
        for (const CommandInfo& info : Commands()) last = std::max(last, info.wxId);
        return last + 1;
    }();
    return {wxACCEL_CTRL, WXK_F4, id};
}

// The caller gets a bar that owns its menus; each submenu belongs to the menu it is appended to.
wxMenuBar* MakeMenuBar() {
    auto* file = new wxMenu;
    for (u32 c : {kFileNew, kFileOpen, kFileSave, kFileSaveAs}) Append(file, c);
    file->AppendSeparator();
    Append(file, kSelectSourcesDir);
    file->AppendSeparator();
    Append(file, kFileExit);

    auto* toggleNumbered = new wxMenu;
    auto* goNumbered = new wxMenu;
    for (u32 n = 0; n < 10; ++n) {
        Append(toggleNumbered, kToggleBookmark0 + n);
        Append(goNumbered, kGoBookmark0 + n);
    }
    auto* bookmarks = new wxMenu;
    for (u32 c : {kToggleBookmark, kNextBookmark, kPreviousBookmark, kClearAllBookmarks}) Append(bookmarks, c);
    bookmarks->AppendSeparator();
    bookmarks->AppendSubMenu(toggleNumbered, "Toggle &Numbered Bookmark");
    bookmarks->AppendSubMenu(goNumbered, "&Go To Numbered Bookmark");
    Append(bookmarks, kClearNumberedBookmarks);

    auto* edit = new wxMenu;
    Append(edit, kEditUndo);
    Append(edit, kEditRedo);
    edit->AppendSeparator();
    for (u32 c : {kEditCut, kEditCopy, kEditPaste, kEditDelete}) Append(edit, c);
    edit->AppendSeparator();
    Append(edit, kEditSelectAll);
    edit->AppendSeparator();
    for (u32 c : {kEditFind, kEditFindNext, kEditFindPrevious, kEditReplace}) Append(edit, c);
    edit->AppendSeparator();
    // Must be a check item: the document's update handler sets its check mark. The two split items
    // below are check items for the same reason.
    Append(edit, kReadOnly, wxITEM_CHECK);
    edit->AppendSeparator();
    edit->AppendSubMenu(bookmarks, "&Bookmarks");

    auto* window = new wxMenu;
    Append(window, kWindowNew);
    for (u32 c : {kWindowCascade, kWindowTile, kWindowArrange}) Append(window, c);
    window->AppendSeparator();
    Append(window, kWindowSplitRows, wxITEM_CHECK);
    Append(window, kWindowSplitColumns, wxITEM_CHECK);

    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    bar->Append(edit, "&Edit");
    bar->Append(window, "&Window");
    return bar;
}

}  // namespace srcedit
