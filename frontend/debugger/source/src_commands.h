// The source editor's commands (menu 163) by their numbers, the wx ids they
// get in menus and events, and the menu bar.
//
// wx refuses menu ids at or above 0x7FFF, where most of these numbers lie, so
// each command has a fixed wx id: wx's stock id where wx has one (the
// document manager answers those), else one of our own block.
#pragma once

#include <wx/accel.h>
#include <wx/menu.h>

#include <string>
#include <vector>

#include "core/types.h"

namespace srcedit {

enum Command : u32 {
    kFileNew = 57600,
    kFileOpen = 57601,
    kFileSave = 57603,
    kFileSaveAs = 57604,
    kSelectSourcesDir = 32875,
    kFileExit = 57665,

    kEditUndo = 57643,
    kEditRedo = 57644,
    kEditCut = 57635,
    kEditCopy = 57634,
    kEditPaste = 57637,
    kEditDelete = 38000,
    kEditSelectAll = 57642,
    kEditFind = 57636,
    kEditFindNext = 57640,
    kEditFindPrevious = 38126,
    kEditReplace = 57641,
    kReadOnly = 32795,  // the main window's Step Into has the same number

    // Bookmarks: ten numbered ones, and any number of plain ones.
    kToggleBookmark0 = 38200,  // ... 38209
    kGoBookmark0 = 38210,      // ... 38219
    kClearNumberedBookmarks = 38220,
    kToggleBookmark = 38221,
    kNextBookmark = 38222,
    kPreviousBookmark = 38223,
    kClearAllBookmarks = 38224,

    kWindowNew = 57648,
    kWindowArrange = 57649,
    kWindowCascade = 57650,
    kWindowTile = 57651,
    kWindowSplitRows = 38300,
    kWindowSplitColumns = 38301,
};

struct CommandInfo {
    u32 command;
    int wxId;
    std::string caption;  // with its mnemonic and, after a tab, its shortcut
};

// Every command of the menu, in menu order.
const std::vector<CommandInfo>& Commands();

// The wx id of a command, or wxID_NONE for a number that is not one.
int WxIdOf(u32 command);
// The command of a wx id, or 0.
u32 CommandOf(int wxId);

// The key that closes the document window it is typed in (Ctrl+F4), and the
// command it sends to that window (a wx id of our own block, after the
// table's). Not a menu item: it acts as the button on the window's tab does.
wxAcceleratorEntry CloseWindowKey();

// Menu 163: File, Edit (with the bookmark submenus) and Window. Cascade,
// Tile and Arrange Icons are there but never enabled: the windows of a
// document are notebook pages here.
wxMenuBar* MakeMenuBar();

}  // namespace srcedit
