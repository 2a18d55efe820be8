// The folder tree and the file list on their own: rows, columns and order,
// keys and clicks that move between folders, and the tree's lazy branches.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include <clocale>
#include <filesystem>

#include "tests/support/files.h"
#include "tests/support/gui/gui_test.h"
#include "tools/builder/file_list.h"
#include "tools/builder/folder_tree.h"
#include "tools/builder/text.h"

namespace {

namespace fs = std::filesystem;
using gui_test::PumpUntil;
using testing_support::TempDir;

// The default size leaves an empty file; otherwise the content is a run of "x", so only name, size
// and mode tell the files apart.
void Touch(const std::string& path, size_t size = 0) {
    testing_support::WriteBytes(path, std::vector<u8>(size, 'x'));
}

// A frame holding a tree, a list, the list's path field and an edit after
// them (where Tab goes).
class Views : public ::testing::Test {
protected:
    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "views");
        auto* panel = new wxPanel(frame_);
        tree_ = new FolderTree(panel, 1004, wxDefaultPosition, wxSize(250, 300));
        list_ = new FileList(panel, 1001, wxDefaultPosition, wxSize(500, 300));
        // Created right after the list, because Tab follows the order in which siblings are made,
        // not the sizer.
        after_ = new wxTextCtrl(panel, 2000, "");
        pathField_ = new wxTextCtrl(panel, 1002, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
        pathField_->Hide();
        // From here on the list writes its current folder into this field, which the tests compare
        // with CurrentFolder.
        list_->SetPathWindow(pathField_);
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(tree_, 1, wxEXPAND);
        sizer->Add(list_, 2, wxEXPAND);
        sizer->Add(after_, 0);
        panel->SetSizer(sizer);
        frame_->SetClientSize(900, 320);
        frame_->Show();
        // The key and mouse tests need a window that is really on the screen. When this fails, the
        // test body is skipped but TearDown still runs.
        ASSERT_TRUE(PumpUntil([&] { return frame_->IsShownOnScreen(); }));
        // A null locale only asks for the current one. The name is copied because a later
        // setlocale call may overwrite the returned string.
        collate_ = std::setlocale(LC_COLLATE, nullptr);
    }
    void TearDown() override {
        // The locale belongs to the whole process, so a change made by one test would otherwise
        // reach the next.
        std::setlocale(LC_COLLATE, collate_.c_str());
        frame_->Destroy();
        // Destroy on a frame only schedules the deletion. Events are pumped until the weak
        // reference turns null, so that no window of this test is left when the next one starts.
        PumpUntil([&] { return !frame_; });
    }

    std::vector<std::string> Column(FileList::Column column) const {
        std::vector<std::string> cells;
        for (long row = 0; row < list_->GetItemCount(); ++row) cells.push_back(ToBytes(list_->CellText(row, column)));
        return cells;
    }
    // Takes direct children only, in the order shown. A branch that can open but has not been read
    // gives a single empty name.
    std::vector<std::string> Children(const wxTreeItemId& item) const {
        std::vector<std::string> names;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree_->GetFirstChild(item, cookie); c.IsOk(); c = tree_->GetNextChild(item, cookie))
            names.push_back(ToBytes(tree_->GetItemText(c)));
        return names;
    }
    // Without a match the returned item is invalid, which callers can tell by IsOk.
    wxTreeItemId Child(const wxTreeItemId& item, const std::string& name) const {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree_->GetFirstChild(item, cookie); c.IsOk(); c = tree_->GetNextChild(item, cookie))
            if (ToBytes(tree_->GetItemText(c)) == name) return c;
        return {};
    }
    // The control's root item only holds the tree; the first folder a user sees is its first
    // child.
    wxTreeItemId Top() const {
        wxTreeItemIdValue cookie;
        return tree_->GetFirstChild(tree_->GetRootItem(), cookie);
    }
    long Row(const std::string& name) const {
        for (long row = 0; row < list_->GetItemCount(); ++row)
            if (ToBytes(list_->CellText(row, FileList::kName)) == name) return row;
        return -1;
    }
    // The point in the middle of a row's name, in the list's coordinates.
    wxPoint RowPoint(long row) const {
        // The label rectangle covers the name alone, so the click lands on the text and not on
        // another column.
        wxRect rect;
        list_->GetItemRect(row, rect, wxLIST_RECT_LABEL);
        return rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2);
    }
    void FocusRow(long row) {
        // The states are passed twice: once as the new values and once as the mask of bits to
        // change.
        list_->SetItemState(row, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED,
                            wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
    }

    TempDir tmp_;
    // Turns null by itself once the frame is deleted, which is what TearDown waits for. The plain
    // pointers below belong to their parent windows and must not be deleted here.
    wxWeakRef<wxFrame> frame_;
    FolderTree* tree_ = nullptr;
    FileList* list_ = nullptr;
    wxTextCtrl* after_ = nullptr;
    wxTextCtrl* pathField_ = nullptr;
    std::string collate_;
};

TEST_F(Views, TheListShowsFoldersFirstInTheLocalesOrderWithTheirColumns) {
    // The expected order holds only for this collation: it passes over the dot, so ".hidden" falls
    // between "data.bin7" and "locked", and "a" comes before "B.TXT". Plain byte order would put
    // ".hidden" first.
    if (std::setlocale(LC_COLLATE, "en_US.UTF-8") == nullptr)
        GTEST_SKIP() << "the en_US.UTF-8 locale is not installed (scripts/setup makes it)";
    const std::string dir = tmp_.Path("folder");
    fs::create_directories(dir + "/b");
    fs::create_directories(dir + "/A");
    Touch(dir + "/x.txt", 3);
    Touch(dir + "/B.TXT", 1234567);
    Touch(dir + "/a");
    Touch(dir + "/data.bin7", 1000);
    Touch(dir + "/.hidden", 5);
    Touch(dir + "/locked", 7);
    // No write bit for anyone: this is the row that shows "R" below, as the leading dot gives
    // ".hidden" its "H".
    chmod((dir + "/locked").c_str(), 0444);

    ASSERT_TRUE(list_->ShowFolder(dir + "/"));
    // The trailing slash given to ShowFolder is dropped from the stored path.
    EXPECT_EQ(list_->CurrentFolder(), dir);
    EXPECT_EQ(ToBytes(pathField_->GetValue()), dir);
    EXPECT_EQ(Column(FileList::kName),
              (std::vector<std::string>{"A", "b", "a", "B.TXT", "data.bin7", ".hidden", "locked", "x.txt"}));
    // Folders have an empty size cell, while an empty file shows "0".
    EXPECT_EQ(Column(FileList::kSize), (std::vector<std::string>{"", "", "0", "1,234,567", "1,000", "5", "7", "3"}));
    EXPECT_EQ(Column(FileList::kAttributes), (std::vector<std::string>{"", "", "", "", "", "H", "R", ""}));
    // The type follows the name, not the content: "B.TXT" matches in spite of its case, an
    // extension without a known type is shown in capitals ("BIN7 File"), ".hidden" counts as all
    // extension, and a name without a dot is just "File".
    EXPECT_EQ(Column(FileList::kType), (std::vector<std::string>{"folder", "folder", "File", "plain text document",
                                                                 "BIN7 File", "HIDDEN File", "File",
                                                                 "plain text document"}));
    // The creation time may be empty and its value changes from run to run, so only the slash of a
    // date is looked for.
    for (const std::string& created : Column(FileList::kCreated))
        EXPECT_TRUE(created.empty() || created.find('/') != std::string::npos) << created;

    const wxString titles[] = {"Filename", "Size", "Type", "Created", "Attributes"};
    ASSERT_EQ(list_->GetColumnCount(), 5);
    for (int i = 0; i < 5; ++i) {
        wxListItem column;
        // GetColumn fills in only the fields named in the mask, so it has to be set before the
        // call.
        column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
        list_->GetColumn(i, column);
        EXPECT_EQ(column.GetText(), titles[i]);
        EXPECT_EQ(column.GetAlign(), i == 1 ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT);
    }
}

TEST_F(Views, AFolderThatCannotBeListedKeepsTheRows) {
    const std::string dir = tmp_.Path("folder");
    fs::create_directories(dir + "/sub");
    Touch(dir + "/file.txt");
    ASSERT_TRUE(list_->ShowFolder(dir));
    // A file, a missing folder and an empty path must each fail before the rows, the folder or the
    // path field are touched.
    for (const std::string& bad : {dir + "/file.txt", dir + "/missing", std::string()}) {
        EXPECT_FALSE(list_->ShowFolder(bad)) << bad;
        EXPECT_EQ(list_->CurrentFolder(), dir);
        EXPECT_EQ(list_->GetItemCount(), 2);
        EXPECT_EQ(ToBytes(pathField_->GetValue()), dir);
    }
}

TEST_F(Views, EnterAndDoubleClickOpenFoldersBackspaceGoesUpTabMovesOn) {
    const std::string dir = tmp_.Path("top");
    fs::create_directories(dir + "/empty");
    fs::create_directories(dir + "/full/inner");
    Touch(dir + "/note.txt");
    ASSERT_TRUE(list_->ShowFolder(dir));
    // Key presses go to the window with the focus, so the list needs it first.
    ASSERT_TRUE(gui_test::FocusWindow(list_));

    // Enter on an empty folder opens it: it could be listed.
    FocusRow(Row("empty"));
    ASSERT_TRUE(gui_test::PressKey("Return"));
    ASSERT_TRUE(PumpUntil([&] { return list_->CurrentFolder() == dir + "/empty"; }));
    EXPECT_EQ(list_->GetItemCount(), 0);

    ASSERT_TRUE(gui_test::PressKey("BackSpace"));
    ASSERT_TRUE(PumpUntil([&] { return list_->CurrentFolder() == dir; }));

    // Enter on a file lists nothing: the rows stay.
    FocusRow(Row("note.txt"));
    ASSERT_TRUE(gui_test::PressKey("Return"));
    // Here the wait is meant to run out: false means that 200 ms of events passed without the
    // folder changing.
    EXPECT_FALSE(PumpUntil([&] { return list_->CurrentFolder() != dir; }, std::chrono::milliseconds(200)));

    // A double click on a folder's row opens it.
    gui_test::DoubleClick(list_, RowPoint(Row("full")));
    ASSERT_TRUE(PumpUntil([&] { return list_->CurrentFolder() == dir + "/full"; }));
    EXPECT_EQ(Row("inner"), 0);

    // Backspace climbs to "/" and stops there.
    for (std::string folder = dir + "/full"; folder != "/";) {
        // Each round expects exactly one level up, for instance "/a/b" to "/a" and then to "/",
        // where the loop ends.
        const std::string parent = fs::path(folder).parent_path().string();
        ASSERT_TRUE(gui_test::FocusWindow(list_));
        ASSERT_TRUE(gui_test::PressKey("BackSpace"));
        ASSERT_TRUE(PumpUntil([&] { return list_->CurrentFolder() == parent; })) << list_->CurrentFolder();
        folder = parent;
    }
    ASSERT_TRUE(gui_test::PressKey("BackSpace"));
    EXPECT_FALSE(PumpUntil([&] { return list_->CurrentFolder() != "/"; }, std::chrono::milliseconds(200)));
    EXPECT_EQ(ToBytes(pathField_->GetValue()), "/");

    // Tab moves to the next control.
    ASSERT_TRUE(gui_test::PressKey("Tab"));
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == after_; }));
}

TEST_F(Views, TheTreeReadsEachBranchWhenItOpens) {
    const std::string dir = tmp_.Path("root");
    // Only "c" and "b" get a subfolder; "A" and "B2" stay leaves.
    for (const char* sub : {"c/deep", "A", "b/x", "B2"}) fs::create_directories(dir + "/" + sub);
    Touch(dir + "/file.txt");
    ASSERT_TRUE(tree_->SetRoot(dir, false));

    const wxTreeItemId top = Top();
    EXPECT_EQ(ToBytes(tree_->GetItemText(top)), dir);
    EXPECT_EQ(Children(tree_->GetRootItem()), std::vector<std::string>{dir});
    // "file.txt" is left out, since the tree holds folders only, and capitals do not sort ahead of
    // small letters.
    EXPECT_EQ(Children(top), (std::vector<std::string>{"A", "b", "B2", "c"}));
    // Branches with subfolders can open; their rows are not read yet.
    const wxTreeItemId c = Child(top, "c"), a = Child(top, "A");
    EXPECT_TRUE(tree_->ItemHasChildren(c));
    // The one unnamed child is a placeholder that lets the branch be opened before its folder is
    // read; "A" has no subfolders and gets none.
    EXPECT_EQ(Children(c), std::vector<std::string>{""});
    EXPECT_FALSE(tree_->ItemHasChildren(a));

    tree_->Expand(c);
    // Opening replaced the placeholder with the real subfolders.
    EXPECT_EQ(Children(c), std::vector<std::string>{"deep"});
    EXPECT_EQ(tree_->ItemPath(Child(c, "deep")), dir + "/c/deep");
    EXPECT_EQ(tree_->ItemPath(top), dir);

    // A folder made after the first opening shows on the next one.
    fs::create_directories(dir + "/c/Later");
    // The branch is read as it opens, so it has to be closed before a second Expand can find
    // "Later".
    tree_->Collapse(c);
    tree_->Expand(c);
    EXPECT_EQ(Children(c), (std::vector<std::string>{"deep", "Later"}));

    // Rooted at one folder, SelectPath finds no top item by its parts.
    const wxTreeItemId selected = tree_->GetSelection();
    EXPECT_FALSE(tree_->SelectPath(dir + "/c"));
    // A failed SelectPath leaves the selection where it was.
    EXPECT_EQ(tree_->GetSelection(), selected);
}

TEST_F(Views, WithoutAPathTheTreeStartsAtTheTopOfTheFileSystem) {
    ASSERT_TRUE(tree_->SetRoot("", false));
    EXPECT_EQ(Children(tree_->GetRootItem()), std::vector<std::string>{"/"});
    EXPECT_TRUE(tree_->ItemHasChildren(Top()));
    const std::string dir = tmp_.Path("deep/down");
    fs::create_directories(dir);
    // The items for this path are not there at the start, so SelectPath has to have each branch
    // read on its way down from "/".
    ASSERT_TRUE(tree_->SelectPath(dir));
    EXPECT_EQ(tree_->ItemPath(tree_->GetSelection()), dir);
    EXPECT_FALSE(tree_->SelectPath(tmp_.Path("missing")));
}

}  // namespace
