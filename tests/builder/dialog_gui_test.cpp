// TavikBuilder's window, driven as a user would: start-up paths, Build with
// its two steps and live output, Stop, closing, Run Mirelo, choosing the
// paths, the About box; with fake head.sh, TavikPack and Mirelo scripts
// written by each test, and once with the real TavikPack on the sample.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/gui/gui_test.h"
#include "tests/support/gui/scroll_bar.h"
#include "platform/utf8/utf8.h"
#include "tools/builder/builder_dialog.h"
#include "tools/builder/builder_ids.h"
#include "tools/builder/paths.h"
#include "tools/builder/text.h"

namespace {

namespace fs = std::filesystem;
using gui_test::PumpUntil;
using testing_support::TempDir;

std::string ReadText(const std::string& path) {
    const std::vector<u8> bytes = testing_support::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text, bool executable = false) {
    fs::create_directories(fs::path(path).parent_path());
    testing_support::WriteBytes(path, std::vector<u8>(text.begin(), text.end()));
    if (executable) chmod(path.c_str(), 0755);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A program folder laid out as the kit is, in a temporary folder whose
// name has a blank, with a source folder and an output path that have
// blanks too. The fake programs are written by each test.
class BuilderWindow : public ::testing::Test {
protected:
    void TearDown() override {
        if (dialog_) {
            // Closed by force, as at the end of a session: a build still
            // running ends with the window.
            dialog_->Destroy();
            PumpUntil([&] { return !dialog_; });
        }
        for (const int pid : leftovers_) kill(pid, SIGKILL);
    }

    std::string Kit(const std::string& name = "") const { return tmp_.Path("kit dir/" + name); }

    // The fake head.sh and TavikPack record their arguments in NAME.args.
    void WriteHead(const std::string& body) {
        WriteText(Kit("head.sh"), "printf '%s\\n' \"$#\" \"$@\" > \"" + Kit("head.args") + "\"\n" + body);
    }
    void WritePack(const std::string& body) {
        WriteText(Kit("res/TavikPack"),
                  "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + Kit("pack.args") + "\"\n" + body, true);
    }
    // The kit's real TavikPack, its files and head.sh.
    void CopyRealKit() {
        fs::create_directories(Kit());
        fs::copy(std::string(PACK_KIT_DIR) + "/res", Kit("res"), fs::copy_options::recursive);
        fs::copy_file(std::string(PACK_KIT_DIR) + "/head.sh", Kit("head.sh"));
    }
    // A script line that waits until the test creates the file NAME.
    std::string Gate(const std::string& name) const {
        return "while [ ! -e \"" + Kit(name) + "\" ]; do sleep 0.01; done\n";
    }
    void Open(const std::string& ini = "") {
        fs::create_directories(Kit("FileSystem"));
        if (!ini.empty()) WriteText(Kit("TavikBuilder.ini"), ini);
        dialog_ = new BuilderDialog(Kit());
        dialog_->Show();
        ASSERT_TRUE(PumpUntil([&] { return dialog_->IsShownOnScreen(); }));
    }

    std::string Pane() const { return ToBytes(dialog_->OutputPane()->GetValue()); }
    wxWindow* Control(int id) const { return gui_test::FindById(dialog_, id); }
    bool BuildEnabled() const { return Control(kIdBuild)->IsEnabled(); }
    bool StopEnabled() const { return Control(kIdStop)->IsEnabled(); }
    bool WaitForPane(const std::string& part) {
        return PumpUntil([&] { return Contains(Pane(), part); });
    }
    bool WaitIdle() {
        return PumpUntil([&] { return !dialog_->Building(); });
    }
    void Build() { gui_test::PostCommand(dialog_, MenuId(kCmdBuild)); }
    // Asks the window to close as the window manager does; true when it did.
    bool CloseWindow() {
        dialog_->Close();
        gui_test::PumpPending();
        return PumpUntil([&] { return !dialog_; }, std::chrono::milliseconds(300));
    }

    TempDir tmp_;
    const std::string source_ = tmp_.Path("my books");
    const std::string output_ = tmp_.Path("out dir/my image.gba");
    wxWeakRef<BuilderDialog> dialog_;
    std::vector<int> leftovers_;
};

TEST_F(BuilderWindow, WithoutASettingsFileShowsTheDefaultsAndCreatesNothing) {
    Open();
    EXPECT_EQ(dialog_->GetTitle(), kBuilderCaption);
    EXPECT_EQ(dialog_->SourceBox()->Path(), Kit("FileSystem"));
    EXPECT_EQ(dialog_->OutputBox()->Path(), Kit("Tavik.gba"));
    EXPECT_FALSE(fs::exists(Kit("TavikBuilder.ini")));
    // The views show the source folder; the hidden path field follows the list.
    EXPECT_EQ(dialog_->List()->CurrentFolder(), Kit("FileSystem"));
    auto* pathEdit = gui_test::FindControl<wxTextCtrl>(dialog_, kIdPathEdit);
    ASSERT_NE(pathEdit, nullptr);
    EXPECT_FALSE(pathEdit->IsShown());
    EXPECT_EQ(ToBytes(pathEdit->GetValue()), Kit("FileSystem"));
    wxTreeItemIdValue cookie;
    const wxTreeItemId top = dialog_->Tree()->GetFirstChild(dialog_->Tree()->GetRootItem(), cookie);
    ASSERT_TRUE(top.IsOk());
    EXPECT_EQ(ToBytes(dialog_->Tree()->GetItemText(top)), Kit("FileSystem"));
    EXPECT_TRUE(BuildEnabled());
    EXPECT_FALSE(StopEnabled());
}

TEST_F(BuilderWindow, TheSettingsFileGivesThePathsAndKeepsOnlyItsOwnLines) {
    const struct {
        std::string ini, source, output, iniAfter;
    } cases[] = {
        // Empty values show the defaults, which are saved in their lines.
        {"SrcFolder=\nDestRom=\n", "FileSystem", "Tavik.gba",
         "SrcFolder=" + Kit("FileSystem") + "\nDestRom=" + Kit("Tavik.gba") + "\n"},
        // A comment line is skipped; a "#" inside a value is part of it.
        {"; mine\nSrcFolder = /books # 2\nDestRom = /x y.gba\n", "/books # 2", "/x y.gba",
         "; mine\nSrcFolder = /books # 2\nDestRom = /x y.gba\n"},
        // No line, no saving: a key is never added.
        {"DestRom=/x.gba\n", "FileSystem", "/x.gba", "DestRom=/x.gba\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        Open(c.ini);
        const auto expected = [&](const std::string& p) { return p[0] == '/' ? p : Kit(p); };
        EXPECT_EQ(dialog_->SourceBox()->Path(), expected(c.source));
        EXPECT_EQ(dialog_->OutputBox()->Path(), expected(c.output));
        EXPECT_EQ(ReadText(Kit("TavikBuilder.ini")), c.iniAfter);
        dialog_->Destroy();
        ASSERT_TRUE(PumpUntil([&] { return !dialog_; }));
    }
}

TEST_F(BuilderWindow, LabelsButtonsAndMenusCarryTheirTextsAndIds) {
    Open();
    const struct {
        int id;
        const wchar_t* label;
    } buttons[] = {{kIdBuild, L"编译(&B)"}, {kIdStop, L"停止(&S)"}, {kIdChooseSrcFolder, L"..."},
                   {kIdChooseDestRom, L"..."}};
    for (const auto& b : buttons) {
        wxWindow* w = Control(b.id);
        ASSERT_NE(w, nullptr) << b.id;
        EXPECT_EQ(w->GetLabel(), wxString(b.label)) << b.id;
    }
    EXPECT_NE(gui_test::FindControl<FolderTree>(dialog_, kIdFolderTree), nullptr);
    EXPECT_NE(gui_test::FindControl<FileList>(dialog_, kIdFileList), nullptr);
    EXPECT_EQ(gui_test::FindControl<wxTextCtrl>(dialog_, kIdOutputPane), dialog_->OutputPane());
    std::vector<wxString> labels;
    for (wxWindow* w : dialog_->GetChildren()[0]->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(w)) labels.push_back(text->GetLabel());
    EXPECT_EQ(labels, (std::vector<wxString>{L"源文件夹:", L"目的ROM文件:"}));

    wxMenuBar* bar = dialog_->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    std::vector<wxString> titles;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) titles.push_back(bar->GetMenuLabel(i));
    EXPECT_EQ(titles, (std::vector<wxString>{L"文件(&F)", L"工程(&P)", L"编译(&C)", L"工具(&T)", L"帮助(&H)"}));
    const struct {
        int command;
        const wchar_t* label;
    } items[] = {
        {32773, L"退出(&X)"},          {32777, L"选择源文件夹(&F)..."}, {32778, L"选择目的GBA &ROM"},
        {32779, L"编译(&B)"},          {32782, L"停止编译(&S)"},        {32780, L"运行&Mirelo..."},
        {32781, L"关于(&A)..."},
    };
    for (const auto& item : items) {
        const int id = MenuId(item.command);
        EXPECT_LT(id, 0x7FFF);
        EXPECT_GT(id, wxID_HIGHEST);
        EXPECT_EQ(CommandOf(id), item.command);
        wxMenuItem* m = bar->FindItem(id);
        ASSERT_NE(m, nullptr) << item.command;
        EXPECT_EQ(m->GetItemLabel(), wxString(item.label)) << item.command;
    }
    EXPECT_TRUE(bar->GetMenu(0)->FindItemByPosition(0)->IsSeparator());
}

// All five columns of the list show at its first size, each wide enough for
// its title, and the output's text keeps off the pane's border.
TEST_F(BuilderWindow, TheListsColumnsFitItAndTheOutputHasAMargin) {
    Open();
    auto* list = gui_test::FindControl<FileList>(dialog_, kIdFileList);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetColumnCount(), 5);
    int total = 0;
    for (int i = 0; i < list->GetColumnCount(); ++i) {
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT);
        ASSERT_TRUE(list->GetColumn(i, column));
        EXPECT_GE(list->GetColumnWidth(i), list->GetTextExtent(column.GetText()).x) << column.GetText();
        total += list->GetColumnWidth(i);
    }
    EXPECT_LE(total, list->GetClientSize().x);

    GtkWidget* view = gtk_bin_get_child(GTK_BIN(dialog_->OutputPane()->GetHandle()));
    ASSERT_TRUE(GTK_IS_TEXT_VIEW(view));
    EXPECT_GE(gtk_text_view_get_left_margin(GTK_TEXT_VIEW(view)), 3);
    EXPECT_GE(gtk_text_view_get_top_margin(GTK_TEXT_VIEW(view)), 3);
}

// TavikPack's listing in the output pane, from a build that fails at its
// end: the font is a monospace one with the Chinese characters; the size
// column lines up whatever a name holds (Chinese characters take two
// columns, as TavikPack pads them, an accent that combines none, a symbol
// the font draws wide one), and a line longer than the pane wraps, so that
// the failure's reason reads whole without scrolling sideways.
TEST_F(BuilderWindow, TheOutputPaneLinesUpTheListingAndWrapsLongLines) {
    const std::vector<std::string> names = {
        "\\Notes.txt",
        // 中文名字
        "\\\xE4\xB8\xAD\xE6\x96\x87\xE5\x90\x8D\xE5\xAD\x97.txt",
        // 故事\灯塔的故事
        "\\\xE6\x95\x85\xE4\xBA\x8B\\\xE7\x81\xAF\xE5\xA1\x94\xE7\x9A\x84\xE6\x95\x85\xE4\xBA\x8B.txt",
        // Mixed混合 name
        "\\Mixed\xE6\xB7\xB7\xE5\x90\x88 name.txt",
        // ＡＢ, full width
        "\\\xEF\xBC\xA1\xEF\xBC\xA2.txt",
        // é one character and two
        "\\caf\xC3\xA9 and cafe\xCC\x81.txt",
        // Ελληνικά
        "\\\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC.txt",
        // 第①章→※: symbols of one column that the font draws wider
        "\\\xE7\xAC\xAC\xE2\x91\xA0\xE7\xAB\xA0\xE2\x86\x92\xE2\x80\xBB.txt",
    };
    std::string listing;
    for (const std::string& name : names)
        listing += "      : " + name + std::string(52 - DisplayWidth(name), ' ') + " - 24\n";
    const std::string reason = "TavikPack: cannot write the image for " + output_ + ": File too large; " + output_ +
                               " is left as it was\n";
    WriteText(Kit("listing.txt"), listing);
    WriteText(Kit("reason.txt"), reason);
    WriteHead("");
    WritePack("cat \"" + Kit("listing.txt") + "\"\ncat \"" + Kit("reason.txt") + "\" >&2\n");
    Open();
    wxTextCtrl* pane = dialog_->OutputPane();
    EXPECT_EQ(pane->GetFont().GetFaceName(), "WenQuanYi Micro Hei Mono");
    EXPECT_EQ(pane->GetTextExtent("iiii").x, pane->GetTextExtent("MMMM").x);

    Build();
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(Pane(), listing + reason);
    gui_test::PumpPending();
    GtkTextView* view = GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(pane->GetHandle())));
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    // Where a character of the pane's text is drawn, in the view's text
    // space.
    const auto place = [&](int line, int column) {
        GtkTextIter at;
        gtk_text_buffer_get_iter_at_line_offset(buffer, &at, line, column);
        GdkRectangle r;
        gtk_text_view_get_iter_location(view, &at, &r);
        return r;
    };
    const std::vector<std::string> lines = Lines(listing);
    const int sizeColumn = static_cast<int>(FromBytes(lines[0]).find(" - "));
    const int x = place(0, sizeColumn).x;
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(place(static_cast<int>(i), static_cast<int>(FromBytes(lines[i]).find(" - "))).x, x) << lines[i];

    GdkRectangle visible;
    gtk_text_view_get_visible_rect(view, &visible);
    const int reasonLine = static_cast<int>(lines.size());
    const int reasonEnd = static_cast<int>(FromBytes(reason).length()) - 2;  // its last character, "s"
    const GdkRectangle first = place(reasonLine, 0), last = place(reasonLine, reasonEnd);
    EXPECT_GT(last.y, first.y) << "the reason is not wrapped";
    EXPECT_LE(last.x + last.width, visible.x + visible.width) << "the reason's end is out of sight";
    // What wraps is indented, lines of their own are not.
    GtkTextIter wrapped;
    gtk_text_buffer_get_iter_at_line(buffer, &wrapped, reasonLine);
    ASSERT_TRUE(gtk_text_view_forward_display_line(view, &wrapped));
    GdkRectangle rest;
    gtk_text_view_get_iter_location(view, &wrapped, &rest);
    EXPECT_GT(rest.x, first.x);
    EXPECT_EQ(first.x, place(0, 0).x);
}

TEST_F(BuilderWindow, BuildRunsHeadThenTavikPackShowingTheirOutputAsItComes) {
    WriteHead("echo 'head: begin'\n" + Gate("head.go") + "echo 'head: end' >&2\n");
    WritePack("echo 'pack: begin'\n" + Gate("pack.go") + "echo 'pack: end'\n");
    Open("SrcFolder=\nDestRom=\n");
    fs::create_directories(source_);
    dialog_->SourceBox()->SetPath(source_ + "/");
    dialog_->OutputBox()->SetPath(output_);
    ASSERT_TRUE(gui_test::ClickButton(dialog_, kIdBuild));

    // head.sh runs: its first line shows while it waits.
    ASSERT_TRUE(WaitForPane("head: begin\n"));
    EXPECT_TRUE(dialog_->Building());
    EXPECT_FALSE(BuildEnabled());
    EXPECT_TRUE(StopEnabled());
    EXPECT_FALSE(CloseWindow()) << "no closing while a build runs";
    gui_test::PostCommand(dialog_, MenuId(kCmdExit));
    EXPECT_FALSE(PumpUntil([&] { return !dialog_; }, std::chrono::milliseconds(300)));
    // A second Build meanwhile is refused.
    Build();
    gui_test::PumpPending();

    WriteText(Kit("head.go"), "");
    ASSERT_TRUE(WaitForPane("pack: begin\n"));
    EXPECT_FALSE(BuildEnabled());
    EXPECT_TRUE(StopEnabled());
    EXPECT_FALSE(CloseWindow());

    WriteText(Kit("pack.go"), "");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Pane(), "head: begin\nhead: end\npack: begin\npack: end\n");
    EXPECT_TRUE(BuildEnabled());
    EXPECT_FALSE(StopEnabled());

    // Both steps got the two paths, each as one argument, the source
    // without its trailing "/", which the box shows too.
    const std::vector<std::string> args = {"2", source_, output_};
    EXPECT_EQ(Lines(ReadText(Kit("head.args"))), args);
    EXPECT_EQ(Lines(ReadText(Kit("pack.args"))), args);
    EXPECT_EQ(dialog_->SourceBox()->Path(), source_);
    EXPECT_EQ(ReadText(Kit("TavikBuilder.ini")), "SrcFolder=" + source_ + "\nDestRom=" + output_ + "\n");

    // A second build starts with an empty pane.
    WriteHead("echo again\n");
    Build();
    ASSERT_TRUE(WaitForPane("again\n"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Pane(), "again\npack: begin\npack: end\n");

    // Idle, the window closes.
    gui_test::PostCommand(dialog_, MenuId(kCmdExit));
    EXPECT_TRUE(PumpUntil([&] { return !dialog_; }));
}

// A folder built from comes back whole at the next start, whatever its name
// holds: the box, the tree and the list show it again.
TEST_F(BuilderWindow, TheBuiltFolderComesBackWholeAtTheNextStart) {
    WriteHead("");
    WritePack("");
    const std::string names[] = {"Book #2", "Book ;2", "Book#3;4", "a = b", "trailing blank ", "\"quoted\"",
                                 "书 #2"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string folder = tmp_.Path("books/" + name);
        fs::create_directories(folder + "/chapter");
        WriteText(folder + "/page.txt", "text");
        Open("SrcFolder=\nDestRom=\n");
        dialog_->SourceBox()->SetPath(folder);
        ASSERT_TRUE(gui_test::ClickButton(dialog_, kIdBuild));
        ASSERT_TRUE(PumpUntil([&] { return fs::exists(Kit("pack.args")); }));
        ASSERT_TRUE(WaitIdle());
        ASSERT_TRUE(CloseWindow());

        Open();
        EXPECT_EQ(dialog_->SourceBox()->Path(), folder);
        EXPECT_EQ(dialog_->List()->CurrentFolder(), folder);
        std::vector<std::string> listed;
        for (long row = 0; row < dialog_->List()->GetItemCount(); ++row)
            listed.push_back(ToBytes(dialog_->List()->CellText(row, FileList::kName)));
        EXPECT_EQ(listed, (std::vector<std::string>{"chapter", "page.txt"}));
        wxTreeItemIdValue cookie;
        const wxTreeItemId top = dialog_->Tree()->GetFirstChild(dialog_->Tree()->GetRootItem(), cookie);
        ASSERT_TRUE(top.IsOk());
        EXPECT_EQ(dialog_->Tree()->ItemPath(top), folder);
        EXPECT_TRUE(dialog_->Tree()->ItemHasChildren(top)) << "the folder's own folder shows under it";
        ASSERT_TRUE(CloseWindow());
        fs::remove(Kit("pack.args"));
    }
}

// A click of the primary button in a scroll bar's trough, beside the thumb,
// pages the file list, the folder tree and the output by their own page,
// as their scroll bars promise; only dragging the thumb jumps.
TEST_F(BuilderWindow, ClicksBesideAScrollBarsThumbPage) {
    fs::create_directories(source_);
    for (int i = 0; i < 150; ++i) fs::create_directories(source_ + "/folder " + std::to_string(1000 + i));
    std::string lines;
    for (int i = 0; i < 300; ++i) lines += "echo line " + std::to_string(i) + "\n";
    WriteHead(lines);
    WritePack("");
    Open("SrcFolder=" + source_ + "\nDestRom=\n");
    ASSERT_TRUE(gui_test::WaitUntilFramed(dialog_));
    FileList* list = dialog_->List();
    ASSERT_EQ(list->GetItemCount(), 150);
    FolderTree* tree = dialog_->Tree();
    wxTreeItemIdValue cookie;
    tree->Expand(tree->GetFirstChild(tree->GetRootItem(), cookie));
    ASSERT_TRUE(gui_test::ClickButton(dialog_, kIdBuild));
    ASSERT_TRUE(WaitForPane("line 299\n"));
    ASSERT_TRUE(WaitIdle());

    // The output's text view, and the position of its scroll bar (in
    // pixels, a page of which need not be whole).
    GtkWidget* paneWidget = dialog_->OutputPane()->GetHandle();
    ASSERT_TRUE(GTK_IS_SCROLLED_WINDOW(paneWidget));
    GtkAdjustment* paneBar = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(paneWidget));

    // The views start at their top, the output at its end.
    const struct {
        const char* name;
        wxWindow* window;
        std::function<double()> value;
        std::function<double()> page;
        bool atTop;
    } views[] = {
        {"list", list, [&] { return list->GetTopItem(); }, [&] { return list->GetCountPerPage(); }, true},
        {"tree", tree, [&] { return tree->GetScrollPos(wxVERTICAL); }, [&] { return tree->GetScrollThumb(wxVERTICAL); },
         true},
        {"output", dialog_->OutputPane(), [&] { return gtk_adjustment_get_value(paneBar); },
         [&] { return gtk_adjustment_get_page_increment(paneBar); }, false},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        for (const bool afterThumb : {v.atTop, !v.atTop}) {
            const double before = v.value();
            ASSERT_TRUE(PumpUntil([&] { return gui_test::ClickTrough(v.window, wxVERTICAL, afterThumb); }));
            const double expected = before + (afterThumb ? v.page() : -v.page());
            EXPECT_TRUE(PumpUntil([&] { return std::abs(v.value() - expected) < 0.01; }))
                << (afterThumb ? "down" : "up") << " from " << before << ": expected " << expected << ", got "
                << v.value();
        }
    }
}

TEST_F(BuilderWindow, StopDuringHeadEndsItAndWhatItStartedAndTavikPackStillRuns) {
    WriteHead("sleep 300 &\necho $! > \"" + Kit("head.pid") + "\"\necho started\nwait\n");
    WritePack("echo 'pack ran'\n");
    Open();
    Build();
    ASSERT_TRUE(WaitForPane("started\n"));
    const int grandchild = std::stoi(ReadText(Kit("head.pid")));
    leftovers_.push_back(grandchild);
    ASSERT_FALSE(testing_support::ProcessEnded(grandchild));

    ASSERT_TRUE(gui_test::ClickButton(dialog_, kIdStop));
    ASSERT_TRUE(WaitForPane("Cancelled."));
    EXPECT_TRUE(PumpUntil([&] { return testing_support::ProcessEnded(grandchild); }, std::chrono::milliseconds(500)))
        << "the script's own child is stopped with it";
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Pane(), "started\n\nCancelled.\n\nProcess terminated successfully.\npack ran\n");
}

TEST_F(BuilderWindow, StopDuringTavikPackEndsTheBuild) {
    WriteHead("echo head\n");
    WritePack("echo packing\nsleep 300 &\necho $! > \"" + Kit("pack.pid") + "\"\nwait\necho never\n");
    Open();
    Build();
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(Kit("pack.pid")) && Contains(Pane(), "packing\n"); }));
    PumpUntil([&] { return !ReadText(Kit("pack.pid")).empty(); });
    const int grandchild = std::stoi(ReadText(Kit("pack.pid")));
    leftovers_.push_back(grandchild);
    gui_test::PostCommand(dialog_, MenuId(kCmdStopBuild));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Pane(), "head\npacking\n\nCancelled.\n\nProcess terminated successfully.\n");
    EXPECT_TRUE(PumpUntil([&] { return testing_support::ProcessEnded(grandchild); }, std::chrono::milliseconds(500)));
    EXPECT_TRUE(BuildEnabled());
    EXPECT_FALSE(StopEnabled());
}

// Stop first asks the running step to end (SIGTERM), so that it can clean
// up after itself; a step that will not end is killed with all it started
// after a grace period.
TEST_F(BuilderWindow, StopLetsAStepCleanUpAndEndsOneThatWillNot) {
    const struct {
        std::string trap, pane;
    } cases[] = {
        {"trap 'echo \"cleaning up\"; exit 1' TERM\n",
         "head\npacking\ncleaning up\n\nCancelled.\n\nProcess terminated successfully.\n"},
        {"trap '' TERM\n", "head\npacking\n\nCancelled.\n\nProcess terminated successfully.\n"},
    };
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trap);
        fs::remove(Kit("pack.pid"));
        WriteHead("echo head\n");
        WritePack(c.trap + "echo packing\nsleep 300 &\necho $! > \"" + Kit("pack.pid") + ".part\"\nmv \"" +
                  Kit("pack.pid") + ".part\" \"" + Kit("pack.pid") + "\"\nwait\n");
        Build();
        ASSERT_TRUE(PumpUntil([&] { return fs::exists(Kit("pack.pid")) && Contains(Pane(), "packing\n"); }));
        const int grandchild = std::stoi(ReadText(Kit("pack.pid")));
        leftovers_.push_back(grandchild);
        gui_test::PostCommand(dialog_, MenuId(kCmdStopBuild));
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(Pane(), c.pane);
        EXPECT_TRUE(
            PumpUntil([&] { return testing_support::ProcessEnded(grandchild); }, std::chrono::milliseconds(500)));
    }
}

TEST_F(BuilderWindow, AHeadThatLeavesABackgroundSleepDoesNotHoldTheBuild) {
    WriteHead("sleep 60 &\necho $! > \"" + Kit("head.pid") + "\"\necho 'head done'\n");
    WritePack("echo 'pack done'\n");
    Open();
    Build();
    ASSERT_TRUE(WaitIdle());
    leftovers_.push_back(std::stoi(ReadText(Kit("head.pid"))));
    EXPECT_EQ(Pane(), "head done\npack done\n");
    EXPECT_TRUE(BuildEnabled());
}

TEST_F(BuilderWindow, AMissingStepSaysWhyAndTheBuildGoesOn) {
    const std::string headMissing = "Error creating process\n" + Kit("head.sh") + ": No such file or directory\n";
    const std::string packMissing = "Error creating process\n" + Kit("res/TavikPack") + ": No such file or directory\n";
    const std::string packNotRunnable = "Error creating process\n" + Kit("res/TavikPack") + ": Permission denied\n";
    const struct {
        bool head;
        int pack;  // 0 missing, 1 present, 2 not executable
        std::string pane;
    } cases[] = {
        {false, 1, headMissing + "pack\n"},
        {true, 0, "head\n" + packMissing},
        {false, 0, headMissing + packMissing},
        {true, 2, "head\n" + packNotRunnable},
    };
    Open();
    for (const auto& c : cases) {
        fs::remove(Kit("head.sh"));
        fs::remove(Kit("res/TavikPack"));
        if (c.head) WriteHead("echo head\n");
        if (c.pack > 0) WritePack("echo pack\n");
        if (c.pack == 2) chmod(Kit("res/TavikPack").c_str(), 0644);
        Build();
        ASSERT_TRUE(PumpUntil([&] { return !dialog_->Building() && BuildEnabled(); }));
        EXPECT_EQ(Pane(), c.pane);
    }
}

TEST_F(BuilderWindow, OutputIsDecodedAcrossReadsAndTheLastWordsShow) {
    // A character split between two writes, a CR LF, and a last line
    // without a line break written just before the end.
    WriteHead("printf '\\344\\270'\nsleep 0.2\nprintf '\\255\\r\\n'\nprintf 'final words'\n");
    WritePack("printf '\\nx\\by\\n'\n");
    Open();
    Build();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Pane(), "中\nfinal words\nx y\n");
}

TEST_F(BuilderWindow, RunMireloStartsTheProgramOnTheImageWithoutWaiting) {
    const std::string record = tmp_.Path("mirelo.txt");
    WriteText(Kit("res/Mirelo"),
              "#!/bin/sh\n{ echo $$; pwd; printf '%s\\n' \"$#\" \"$@\";"
              // ls writes to a file, not a pipe: a pipeline's ends would be the
              // shell's own descriptors while ls looks.
              " ls /proc/$$/fd > \"" + record + ".fds\"; tr '\\n' ' ' < \"" + record + ".fds\"; echo; }"
              " > \"" + record + ".part\"\nmv \"" + record + ".part\" \"" + record + "\"\n",
              true);
    Open();
    const struct {
        std::string box;
        std::vector<std::string> args;
    } cases[] = {
        {output_, {output_}},
        // Mirelo runs in the program's folder: a relative path is given whole.
        {"relative image.gba", {(fs::current_path() / "relative image.gba").string()}},
        // No image, no cartridge.
        {"", {}},
    };
    for (const auto& c : cases) {
        fs::remove(record);
        dialog_->OutputBox()->SetPath(c.box);
        gui_test::PostCommand(dialog_, MenuId(kCmdRunMirelo));
        ASSERT_TRUE(PumpUntil([&] { return fs::exists(record); }));
        const std::vector<std::string> lines = Lines(ReadText(record));
        ASSERT_EQ(lines.size(), 4 + c.args.size());
        EXPECT_EQ(lines[1], RemoveTrailingSeparator(Kit()));
        EXPECT_EQ(lines[2], std::to_string(c.args.size()));
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end() - 1), c.args);
        // Only the standard streams and the shell's own (10 and up): no
        // pipe or window-system connection of ours.
        std::istringstream fds(lines.back());
        for (int fd; fds >> fd;) EXPECT_TRUE(fd <= 2 || fd >= 10) << lines.back();
        // Not waited for, yet reaped when it ends: no zombie stays.
        const int pid = std::stoi(lines[0]);
        EXPECT_TRUE(PumpUntil([&] { return kill(pid, 0) != 0 && errno == ESRCH; }));
    }
    EXPECT_EQ(Pane(), "");
}

TEST_F(BuilderWindow, RunMireloWithoutTheProgramSaysSo) {
    Open();
    gui_test::PostCommand(dialog_, MenuId(kCmdRunMirelo));
    EXPECT_TRUE(WaitForPane("Error creating process\n" + Kit("res/Mirelo") + ": No such file or directory\n"));
}

TEST_F(BuilderWindow, ChoosingTheSourceFolderReRootsTheViews) {
    const std::string picked = tmp_.Path("picked 书");
    fs::create_directories(picked + "/inner");
    fs::create_directories(source_);
    Open("SrcFolder=\n");
    dialog_->SourceBox()->SetPath(source_);

    std::string answer = picked;
    gui_test::ModalAnswerer chooser([&](wxDialog* d) -> int {
        return dynamic_cast<wxDirDialog*>(d) ? gui_test::AcceptFileDialog(d, answer) : wxID_CANCEL;
    });
    ASSERT_TRUE(gui_test::ClickButton(dialog_, kIdChooseSrcFolder));
    ASSERT_TRUE(PumpUntil([&] { return dialog_->SourceBox()->Path() == picked; }));
    EXPECT_EQ(chooser.Titles(), std::vector<wxString>{L"请选择您想要编译的文件夹: "});
    EXPECT_EQ(dialog_->List()->CurrentFolder(), picked);
    EXPECT_EQ(ReadText(Kit("TavikBuilder.ini")), "SrcFolder=" + picked + "\n");
    wxTreeItemIdValue cookie;
    const wxTreeItemId top = dialog_->Tree()->GetFirstChild(dialog_->Tree()->GetRootItem(), cookie);
    EXPECT_EQ(dialog_->Tree()->ItemPath(top), picked);

    // The browser opens at the box's folder: accepted at once, it gives it
    // back.
    answer.clear();
    dialog_->SourceBox()->SetPath(source_);
    gui_test::PostCommand(dialog_, MenuId(kCmdChooseSrcFolder));
    ASSERT_TRUE(PumpUntil([&] { return chooser.Count() == 2 && dialog_->List()->CurrentFolder() == source_; }));
    EXPECT_EQ(dialog_->SourceBox()->Path(), source_);
}

TEST_F(BuilderWindow, ACancelledChoiceStillReRootsTheViewsAtTheBox) {
    fs::create_directories(source_ + "/typed");
    Open("SrcFolder=\n");
    gui_test::ModalAnswerer cancel([&](wxDialog*) { return wxID_CANCEL; });
    // A path typed into the box, then the browser cancelled.
    dialog_->SourceBox()->SetPath(source_ + "/typed");
    gui_test::PostCommand(dialog_, MenuId(kCmdChooseSrcFolder));
    ASSERT_TRUE(PumpUntil([&] { return dialog_->List()->CurrentFolder() == source_ + "/typed"; }));
    EXPECT_EQ(cancel.Count(), 1);
    EXPECT_EQ(dialog_->SourceBox()->Path(), source_ + "/typed");
    EXPECT_EQ(ReadText(Kit("TavikBuilder.ini")), "SrcFolder=" + source_ + "/typed\n");
    wxTreeItemIdValue cookie;
    const wxTreeItemId top = dialog_->Tree()->GetFirstChild(dialog_->Tree()->GetRootItem(), cookie);
    EXPECT_EQ(dialog_->Tree()->ItemPath(top), source_ + "/typed");
}

TEST_F(BuilderWindow, ChoosingTheOutputImage) {
    fs::create_directories(tmp_.Path("out dir"));
    Open("DestRom=\n");
    dialog_->OutputBox()->SetPath(output_);
    const struct {
        std::string chosen;  // empty: cancelled
        std::string box;
    } cases[] = {
        {tmp_.Path("out dir/new image.gba"), tmp_.Path("out dir/new image.gba")},
        {tmp_.Path("out dir/no extension"), tmp_.Path("out dir/no extension.gba")},
        {"", tmp_.Path("out dir/no extension.gba")},
    };
    for (const auto& c : cases) {
        wxString wildcard, name;
        long style = 0;
        gui_test::ModalAnswerer chooser([&](wxDialog* d) -> int {
            auto* save = dynamic_cast<wxFileDialog*>(d);
            if (save == nullptr) return wxID_CANCEL;
            wildcard = save->GetWildcard();
            name = save->GetFilename();
            style = save->GetWindowStyle();
            return c.chosen.empty() ? wxID_CANCEL : gui_test::AcceptFileDialog(d, c.chosen);
        });
        gui_test::ClickButton(dialog_, kIdChooseDestRom);
        ASSERT_TRUE(PumpUntil([&] { return chooser.Count() == 1 && dialog_->OutputBox()->Path() == c.box; }))
            << dialog_->OutputBox()->Path();
        EXPECT_EQ(wildcard, "GBA Fils|*.gba|AllFiles(*.*)|*.*");
        EXPECT_EQ(name, "Tavik.gba");
        EXPECT_TRUE((style & wxFD_SAVE) && (style & wxFD_OVERWRITE_PROMPT));
        EXPECT_EQ(ReadText(Kit("TavikBuilder.ini")), "DestRom=" + c.box + "\n");
    }
}

TEST_F(BuilderWindow, TheAboutBoxNamesTheProgram) {
    Open();
    std::vector<wxString> texts;
    bool hasOk = false;
    gui_test::ModalAnswerer about([&](wxDialog* d) -> int {
        for (wxWindow* w : d->GetChildren()) {
            if (auto* text = dynamic_cast<wxStaticText*>(w)) texts.push_back(text->GetLabel());
            hasOk |= w->GetId() == wxID_OK;
        }
        return wxID_OK;
    });
    gui_test::PostCommand(dialog_, MenuId(kCmdAbout));
    ASSERT_TRUE(PumpUntil([&] { return about.Count() == 1; }));
    EXPECT_EQ(about.Titles()[0], "About Quillet");
    EXPECT_EQ(texts, std::vector<wxString>{"Quillet Version 1.0"});
    EXPECT_TRUE(hasOk);
}

TEST_F(BuilderWindow, EscapeNeverClosesTheWindowAndAnIdleCloseDoes) {
    Open();
    ASSERT_TRUE(gui_test::FocusWindow(dialog_->SourceBox()));
    ASSERT_TRUE(gui_test::PressKey("Escape"));
    ASSERT_TRUE(gui_test::FocusWindow(dialog_->List()));
    ASSERT_TRUE(gui_test::PressKey("Escape"));
    EXPECT_FALSE(PumpUntil([&] { return !dialog_; }, std::chrono::milliseconds(300)));
    EXPECT_TRUE(CloseWindow());
}

TEST_F(BuilderWindow, SelectingAFolderInTheTreeListsIt) {
    fs::create_directories(Kit("FileSystem/Stories/Old"));
    WriteText(Kit("FileSystem/Stories/tale.txt"), "once");
    Open();
    FolderTree* tree = dialog_->Tree();
    wxTreeItemIdValue cookie;
    const wxTreeItemId top = tree->GetFirstChild(tree->GetRootItem(), cookie);
    const wxTreeItemId stories = tree->GetFirstChild(top, cookie);
    ASSERT_TRUE(stories.IsOk());
    tree->SelectItem(stories);
    ASSERT_TRUE(PumpUntil([&] { return dialog_->List()->CurrentFolder() == Kit("FileSystem/Stories"); }));
    EXPECT_EQ(dialog_->List()->GetItemCount(), 2);
}

// The real TavikPack builds the sample folder from the kit: the image is the
// one TavikPack makes by hand, and the headless runner boots it.
TEST_F(BuilderWindow, TheRealTavikPackBuildsTheSampleIntoABootableImage) {
    CopyRealKit();
    const std::string sample = std::string(PACK_KIT_DIR) + "/FileSystem";
    Open("SrcFolder=" + sample + "\nDestRom=" + output_ + "\n");
    fs::create_directories(tmp_.Path("out dir"));
    Build();
    ASSERT_TRUE(WaitIdle());
    const std::string pane = Pane();
    EXPECT_TRUE(Contains(pane, "TavikBuilder: packing " + sample + "\n")) << pane;
    EXPECT_TRUE(Contains(pane, "Generate Base Rom ... OK\n")) << pane;
    EXPECT_TRUE(Contains(pane, "Error(s): 0  warning(s): 0\n")) << pane;

    const std::string byHand = tmp_.Path("by hand.gba");
    const testing_support::RunResult direct = testing_support::RunProgram({Kit("res/TavikPack"), sample, byHand});
    ASSERT_EQ(direct.exitCode, 0) << direct.out << direct.err;
    const std::vector<u8> image = testing_support::ReadBytes(output_);
    ASSERT_GT(image.size(), 0x70000u);
    EXPECT_EQ(image, testing_support::ReadBytes(byHand));

    const testing_support::RunResult boot =
        testing_support::RunHeadless(testing_support::ShellQuote(output_) + " --frames 30");
    EXPECT_EQ(boot.exitCode, 0) << boot.out;
    EXPECT_TRUE(Contains(boot.out, "frames=30")) << boot.out;
}

// A source folder that is not there (a typo in the box): the real TavikPack
// refuses it, the pane says why as it shows any failed run, the image built
// before stays as it was, and nothing runs Mirelo on it.
TEST_F(BuilderWindow, AMistypedSourceFolderFailsAndKeepsThePreviousImage) {
    CopyRealKit();
    fs::remove(Kit("res/Mirelo"));
    WriteText(Kit("res/Mirelo"), "#!/bin/sh\n: > \"" + Kit("mirelo.ran") + "\"\n", true);
    const std::vector<u8> previous = testing_support::Pattern(0x80000, 9);
    fs::create_directories(tmp_.Path("out dir"));
    testing_support::WriteBytes(output_, previous);
    const std::string typo = tmp_.Path("my bokos");
    Open("SrcFolder=" + typo + "\nDestRom=" + output_ + "\n");

    Build();
    ASSERT_TRUE(WaitIdle());
    const std::string pane = Pane();
    EXPECT_TRUE(Contains(pane, "TavikBuilder: packing " + typo + "\n")) << pane;
    EXPECT_TRUE(Contains(pane, "Error: Specifiled [FSDir: " + typo + "] is invalid!\n")) << pane;
    EXPECT_TRUE(Contains(pane, "TavikPack: cannot read the source folder " + typo +
                                   ": No such file or directory; " + output_ + " is left as it was\n"))
        << pane;
    // Nothing that a finished image would show.
    EXPECT_FALSE(Contains(pane, "Generate Base Rom")) << pane;
    EXPECT_FALSE(Contains(pane, "Error(s):")) << pane;
    EXPECT_EQ(testing_support::ReadBytes(output_), previous);
    EXPECT_EQ(testing_support::ListFolder(tmp_.Path("out dir")), std::vector<std::string>{"my image.gba"});
    EXPECT_TRUE(BuildEnabled());
    gui_test::PumpPending();
    EXPECT_FALSE(PumpUntil([&] { return fs::exists(Kit("mirelo.ran")); }, std::chrono::milliseconds(500)))
        << "Mirelo started on a failed build";
}

// Stop while the real TavikPack builds over an image made before: the
// image stays as it was and no temporary file is left beside it or in the
// kit. The stand-in converter says when it runs, after the large files
// before the picture were stored, and then waits to be stopped.
TEST_F(BuilderWindow, StopDuringARealBuildLeavesThePreviousImage) {
    CopyRealKit();
    fs::remove(Kit("res/pictrans"));
    WriteText(Kit("res/pictrans"), "#!/bin/sh\n: > \"" + Kit("converter.runs") + "\"\nexec sleep 300\n", true);
    for (int i = 0; i < 4; ++i) WriteText(source_ + "/a" + std::to_string(i) + ".txt", std::string(1 << 20, 'a' + i));
    WriteText(source_ + "/z.png", "a picture");
    WriteText(output_, "the previous image");
    Open("SrcFolder=" + source_ + "\nDestRom=" + output_ + "\n");
    const std::vector<std::string> kitFiles = testing_support::ListFolder(Kit("res"));

    Build();
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(Kit("converter.runs")); }));
    ASSERT_TRUE(gui_test::ClickButton(dialog_, kIdStop));
    ASSERT_TRUE(WaitIdle());
    const std::string pane = Pane();
    EXPECT_TRUE(Contains(pane, "\\a3.txt")) << pane;
    EXPECT_TRUE(Contains(pane, "\nCancelled.\n\nProcess terminated successfully.\n")) << pane;
    EXPECT_TRUE(ReadText(output_) == "the previous image");
    EXPECT_EQ(testing_support::ListFolder(tmp_.Path("out dir")), std::vector<std::string>{"my image.gba"});
    EXPECT_EQ(testing_support::ListFolder(Kit("res")), kitFiles);
}

}  // namespace
