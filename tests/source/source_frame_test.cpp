// The source editor's frame, hosted as the program hosts it: placement and
// the close hook, colouring in the control, files kept byte for byte,
// windows and panes sharing one document, the read-only toggle, the close
// sequence and keys passed on to the owner.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/clipbrd.h>
#include <wx/dnd.h>
#include <wx/msgdlg.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/debugger/source/source_frame.h"
#include "frontend/debugger/source/src_colour.h"
#include "frontend/debugger/source/src_commands.h"
#include "frontend/debugger/source/src_doc.h"
#include "frontend/debugger/source/src_edit_ctrl.h"
#include "tests/support/files.h"
#include "tests/support/gui/gui_test.h"
#include "tests/support/gui/screenshot.h"

namespace {

namespace fs = std::filesystem;
using namespace srcedit;
using gui_test::PumpPending;
using gui_test::PumpUntil;

// The temporary stream is closed at the end of the statement, so the bytes are on disk when the
// function returns. Binary mode and the string's own length keep CR, LF and NUL bytes as given,
// and a file already there is overwritten.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Reads the whole file without translating line ends. An empty file and one that cannot be opened
// both give an empty string, so a comparison with expected bytes fails rather than throws when the
// file is missing.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Answers every modal dialog with the next answer of a list (wxID_NONE when
// they run out) and keeps each message box's text.
class Answers {
public:
    // Create this before the step that raises the dialog: Open and Command both run their dialogs
    // before they return. The hook captures `this`, so the object has to stay where it was built.
    explicit Answers(std::vector<int> answers)
        : answers_(std::move(answers)), hook_([this](wxDialog* dialog) {
              // A message box is recorded by its message, any other dialog by its title in
              // parentheses, so a test can tell the two apart in `texts`.
              if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
                  texts.push_back(box->GetMessage().utf8_string());
              else
                  texts.push_back(wxString::Format("(%s)", dialog->GetTitle()).utf8_string());
              // The text is stored before the answer is chosen, so a dialog beyond the end of the
              // list is counted too.
              if (next_ < answers_.size()) return answers_[next_++];
              // Out of answers, the test is marked as failed but the dialog is still cancelled, so
              // its modal loop ends instead of waiting for a user. The cast gives both returns of
              // the lambda the same type, int.
              ADD_FAILURE() << "an unexpected dialog: " << texts.back();
              return static_cast<int>(wxID_CANCEL);
          }) {}
    // The number of dialogs seen, not of answers used: with a list of one, a count of 2 means that
    // a second dialog came up.
    int Count() const { return static_cast<int>(texts.size()); }
    std::vector<std::string> texts;

private:
    std::vector<int> answers_;
    // Index of the next unused answer; it only moves forward, so answers are given in list order.
    size_t next_ = 0;
    // Declared last, so it is built after the list and the texts it uses and is destroyed before
    // them.
    gui_test::ModalAnswerer hook_;
};

// Gives each test its own folder and its own editor frame. The host's callbacks only record what
// the frame reports, in the fields at the end of the class, and the tests compare those records
// with what they did.
class SourceEditor : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep test programs running at the same time out of
        // each other's folders. A test has to be running here, since the name comes from the
        // current test's info.
        dir_ = fs::temp_directory_path() / ("source-editor-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are used again, so a folder of the same name may be left from an earlier
        // run; its files would upset the tests that count directory entries.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        SourceFrameHost host;
        host.placement = wxRect(120, 80, 700, 500);
        // Every report is kept, not just the last, because one move or resize may be reported in
        // several steps.
        host.placementChanged = [this](const wxRect& r) { placements_.push_back(r); };
        // Clearing the pointer keeps TearDown from destroying a frame that has already closed
        // itself.
        host.closed = [this] {
            ++closed_;
            frame_ = nullptr;
        };
        // The key code and the Ctrl state go into two lists in step with each other: entry i of
        // both belongs to the same key.
        host.forwardKey = [this](const wxKeyEvent& key) {
            forwarded_.push_back(key.GetKeyCode());
            forwardedCtrl_.push_back(key.ControlDown());
            return true;
        };
        frame_ = SourceFrame::Open(std::move(host));
        ASSERT_NE(frame_, nullptr);
        // Showing a window takes a round of events with the display, so the test body starts only
        // once the frame is really on screen.
        ASSERT_TRUE(PumpUntil([&] { return frame_->IsShownOnScreen(); }));
    }

    // Destroys the frame directly instead of closing it, so a test may end with a modified
    // document and no question is asked. wx defers the deletion of a top-level window, hence the
    // pumping straight after.
    void TearDown() override {
        if (frame_) frame_->Destroy();
        PumpPending();
        // A selection made in the text is offered as the X primary selection,
        // which wx keeps until it is replaced, past the end of the run.
        wxTheClipboard->UsePrimarySelection(true);
        if (wxTheClipboard->Open()) {
            wxTheClipboard->Clear();
            wxTheClipboard->Close();
        }
        // The flag belongs to the one global clipboard object, so it is set back for the tests
        // that follow.
        wxTheClipboard->UsePrimarySelection(false);
        // With an error code the filesystem calls report failure instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    fs::path File(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        WriteBytes(path, bytes);
        return path;
    }

    // Returns null when the frame does not open the file. The dialog that reports this runs inside
    // the call, so an Answers object has to exist already.
    SrcDoc* Open(const fs::path& path) {
        SrcDoc* doc = frame_->OpenDocument(wxString::FromUTF8(path.string()));
        PumpPending();
        return doc;
    }

    // The i-th view in the order the document holds them, or null past the last one. PaneOf below
    // does not check for null, so the view it is asked for has to exist.
    static SrcView* ViewOf(SrcDoc* doc, size_t i = 0) {
        const wxViewVector views = doc->GetViewsVector();
        return i < views.size() ? static_cast<SrcView*>(views[i]) : nullptr;
    }
    static SrcEditCtrl* PaneOf(SrcDoc* doc, size_t view = 0) { return ViewOf(doc, view)->ActivePane(); }

    // The raw bytes of the buffer, taken with their length so that a NUL does not cut them short.
    // Offsets into this string are therefore the control's own positions, which the colouring test
    // relies on.
    static std::string Text(SrcEditCtrl* pane) {
        const wxCharBuffer raw = pane->GetTextRaw();
        return std::string(raw.data(), raw.length());
    }

    // Runs a command as its menu item does (after its enable state is
    // brought up to date, as opening the menu would).
    void Command(u32 command) {
        frame_->GetMenuBar()->UpdateMenus();
        wxMenuItem* item = frame_->GetMenuBar()->FindItem(WxIdOf(command));
        // A failed assertion in this helper only leaves the helper: the test is marked as failed,
        // but its body goes on.
        ASSERT_NE(item, nullptr) << command;
        ASSERT_TRUE(item->IsEnabled()) << "command " << command << " is disabled";
        // The command is posted, not called, so it has no effect until the pumping below. Modal
        // dialogs it opens run during that pumping, and the command has normally finished when
        // Command returns.
        gui_test::PostCommand(frame_, WxIdOf(command));
        PumpPending();
    }

    // Updates the menus first, because check marks and enable states are only brought up to date
    // on request. The command has to be in the menu bar, as the item found is used without a
    // check.
    bool MenuChecked(u32 command) {
        frame_->GetMenuBar()->UpdateMenus();
        return frame_->GetMenuBar()->FindItem(WxIdOf(command))->IsChecked();
    }
    bool MenuEnabled(u32 command) {
        frame_->GetMenuBar()->UpdateMenus();
        return frame_->GetMenuBar()->FindItem(WxIdOf(command))->IsEnabled();
    }

    size_t DocumentCount() const { return frame_->Documents()->GetDocumentsVector().size(); }

    fs::path dir_;
    // Null once the frame has reported that it closed, so a test that goes on after that needs its
    // own copy of the pointer.
    SourceFrame* frame_ = nullptr;
    std::vector<wxRect> placements_;
    int closed_ = 0;
    std::vector<int> forwarded_;
    std::vector<bool> forwardedCtrl_;
};

TEST(SourceCommands, KeepTheirNumbersAndGetDistinctWxIds) {
    std::set<int> ids;
    std::set<u32> numbers;
    for (const CommandInfo& info : Commands()) {
        // The second part of what insert returns is false for a value already in the set, which is
        // how a number or id used twice shows up.
        EXPECT_TRUE(ids.insert(info.wxId).second) << "wx id " << info.wxId << " twice";
        EXPECT_TRUE(numbers.insert(info.command).second) << "command " << info.command << " twice";
        EXPECT_GT(info.wxId, 0);
        EXPECT_LT(info.wxId, 0x7FFF);
        // Checks both directions for each entry, so neither lookup can drift from the table.
        EXPECT_EQ(CommandOf(info.wxId), info.command);
        EXPECT_EQ(WxIdOf(info.command), info.wxId);
    }
    // The document manager's own commands keep wx's ids.
    EXPECT_EQ(WxIdOf(kFileNew), wxID_NEW);
    EXPECT_EQ(WxIdOf(kFileOpen), wxID_OPEN);
    EXPECT_EQ(WxIdOf(kFileSave), wxID_SAVE);
    EXPECT_EQ(WxIdOf(kFileSaveAs), wxID_SAVEAS);
    EXPECT_EQ(WxIdOf(kFileExit), wxID_EXIT);
    // The two lookups report a miss differently: wxID_NONE for an unknown command number, 0 for an
    // unknown wx id.
    EXPECT_EQ(WxIdOf(12345), wxID_NONE);
    EXPECT_EQ(CommandOf(wxID_ABOUT), 0u);
    // The ten numbered bookmarks are addressed as base plus digit, so their command numbers have
    // to stay consecutive.
    for (u32 n = 0; n < 10; ++n) {
        EXPECT_NE(WxIdOf(kToggleBookmark0 + n), wxID_NONE);
        EXPECT_NE(WxIdOf(kGoBookmark0 + n), wxID_NONE);
    }
}

TEST_F(SourceEditor, OpensEmptyAtItsPlacementWithItsMenusAndReportsMoves) {
    EXPECT_EQ(frame_->GetTitle(), "C/C++ SOURCE");
    EXPECT_EQ(frame_->GetPosition(), wxPoint(120, 80));
    EXPECT_EQ(frame_->GetSize(), wxSize(700, 500));
    EXPECT_EQ(DocumentCount(), 0u);

    wxMenuBar* bar = frame_->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    EXPECT_EQ(bar->GetMenuLabel(1), "&Edit");
    EXPECT_EQ(bar->GetMenuLabel(2), "&Window");
    EXPECT_EQ(bar->FindItem(WxIdOf(kSelectSourcesDir))->GetItemLabelText(), "Select sources directory");
    EXPECT_EQ(bar->FindItem(WxIdOf(kReadOnly))->GetItemLabelText(), "Read Only");
    // With no document only File New, Open, "Select sources directory" and
    // Exit do anything; the notebook has no Cascade, Tile or Arrange Icons.
    for (u32 c : {kFileNew, kFileOpen, kSelectSourcesDir, kFileExit}) EXPECT_TRUE(MenuEnabled(c)) << c;
    // UpdateMenus runs before each check, so what is tested is the enabled state a user would see
    // on opening the menu.
    for (u32 c : {kFileSave, kEditUndo, kEditPaste, kReadOnly, kWindowNew, kWindowCascade, kWindowTile,
                  kWindowArrange, kWindowSplitRows})
        EXPECT_FALSE(MenuEnabled(c)) << c;

    // File New: an empty document that starts lines with LF and asks for a
    // name when it is first saved.
    Command(kFileNew);
    ASSERT_EQ(DocumentCount(), 1u);
    auto* doc = static_cast<SrcDoc*>(frame_->Documents()->GetDocumentsVector()[0]);
    SrcEditCtrl* pane = PaneOf(doc);
    EXPECT_EQ(pane->GetEOLMode(), wxSTC_EOL_LF);
    pane->AddText("int a;");
    pane->NewLine();
    const fs::path named = dir_ / "new.c";
    {
        // Saving an unnamed document raises a file dialog, which needs a path rather than a button
        // id; that is why this is not an Answers object. The hook lasts only for this block.
        gui_test::ModalAnswerer accept([&](wxDialog* d) { return gui_test::AcceptFileDialog(d, named.string()); });
        Command(kFileSave);
        ASSERT_TRUE(PumpUntil([&] { return fs::exists(named); }));
    }
    // NewLine wrote a single LF, following the mode checked above.
    EXPECT_EQ(ReadBytes(named), "int a;\n");
    EXPECT_EQ(ViewOf(doc)->ChildFrame()->GetTitle(), "new.c");

    frame_->Move(200, 150);
    // The window system carries out a move later and may report places in between, so the test
    // waits for the wanted position to be the latest report. The empty check has to come first, as
    // back() needs an element.
    ASSERT_TRUE(PumpUntil([&] { return !placements_.empty() && placements_.back().GetPosition() == wxPoint(200, 150); }));
    frame_->SetSize(640, 420);
    // The position from the move has to survive the resize: the last report holds both, 200, 150
    // and 640 x 420.
    ASSERT_TRUE(PumpUntil([&] { return placements_.back() == wxRect(200, 150, 640, 420); }));
}

TEST_F(SourceEditor, StylesEqualTheBlocksOfEachLineAndAnOpenedCommentRecoloursTheRest) {
    const std::string sample =
        "#include <stdio.h>\n"
        "static const char* s = \"a\\\"b\\\n"
        "c\"; char q = '\\'';\n"
        "  #define N 3.14e+5 /* half */ 7\n"
        "int \xC3\xA9t\xC3\xA9 = 42;\n"
        "\n"
        "/* caf\xC3\xA9 and\n"
        "   more */ int x = 0x1F; // note\n"
        "return main(x.y);\n";
    SrcDoc* doc = Open(File("sample.c", sample));
    ASSERT_NE(doc, nullptr);
    SrcEditCtrl* pane = PaneOf(doc);
    ASSERT_EQ(Text(pane), sample);
    pane->Colourise(0, -1);

    // The style of every byte is the colour of the block it lies in.
    auto expectStylesMatch = [&](const char* when) {
        // The parser's state at the end of a line is its input for the next, so the lines have to
        // be walked in order from state 0. The control keeps the same value as its line state,
        // which is compared on the way.
        u32 cookie = 0;
        for (int line = 0; line < pane->GetLineCount(); ++line) {
            const int start = pane->PositionFromLine(line);
            // The line end position lies before the CR or LF, so those bytes are neither parsed
            // nor compared.
            const int end = pane->GetLineEndPosition(line);
            const std::string text = Text(pane).substr(start, end - start);
            std::vector<TextBlock> blocks;
            cookie = ParseSrcLine(cookie, text, &blocks);
            EXPECT_EQ(static_cast<u32>(pane->GetLineState(line)), cookie) << when << ", line " << line;
            for (int i = 0; i < end - start; ++i) {
                // Bytes before the first block count as normal text. After that the last block
                // starting at or before the byte wins: with blocks at 0 and 4, byte 3 takes the
                // first colour and byte 4 the second. This needs the blocks in ascending order.
                int colour = kColourNormal;
                for (const TextBlock& b : blocks)
                    if (b.CharPos <= i) colour = b.ColourIndex;
                EXPECT_EQ(pane->GetStyleAt(start + i), colour) << when << ", line " << line << " byte " << i;
            }
        }
    };
    expectStylesMatch("as opened");
    gui_test::SaveScreenshot(frame_, "source-editor.png");

    // "/*" typed at the start of the first line: styling asked only for that
    // line goes on through every line whose incoming state changed, up to
    // the "*/" on line 3.
    pane->InsertText(0, "/*");
    pane->Colourise(0, pane->GetLineEndPosition(0));
    EXPECT_EQ(pane->GetEndStyled(), pane->PositionFromLine(4));
    for (int line : {1, 2, 3})
        EXPECT_EQ(pane->GetStyleAt(pane->PositionFromLine(line)), kColourComment) << line;
    pane->Colourise(0, -1);
    expectStylesMatch("after /*");

    // Closing it again brings the old colours back.
    pane->InsertText(2, "*/");
    pane->Colourise(0, pane->GetLineEndPosition(0));
    EXPECT_EQ(pane->GetStyleAt(pane->PositionFromLine(4)), kColourKeyword);
    pane->Colourise(0, -1);
    expectStylesMatch("after /**/");
}

TEST_F(SourceEditor, KeepsEachFilesLineEndsAndBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string saved;  // after a line added at the end
    };
    // The NUL case gives its lengths because a plain literal would stop at the NUL: 4 bytes are x,
    // NUL, y and LF, and the 7 bytes of "int c;" with its LF make 11.
    const Case cases[] = {
        {"crlf.c", "int a;\r\nint b;\r\n", "int a;\r\nint b;\r\nint c;\r\n"},
        {"lf.c", "int a;\nint b;\n", "int a;\nint b;\nint c;\n"},
        {"cr.c", "int a;\rint b;\r", "int a;\rint b;\rint c;\r"},
        // Mixed ends stay as they are; new lines follow the first.
        {"mixed.c", "a\r\nb\nc\r", "a\r\nb\nc\rint c;\r\n"},
        // Text with a NUL byte keeps it.
        {"nul.c", std::string("x\0y\n", 4), std::string("x\0y\nint c;\n", 11)},
    };
    for (const Case& c : cases) {
        const fs::path path = File(c.name, c.bytes);
        SrcDoc* doc = Open(path);
        ASSERT_NE(doc, nullptr) << c.name;
        SrcEditCtrl* pane = PaneOf(doc);
        EXPECT_EQ(Text(pane), c.bytes) << c.name;
        // Each sample's text ends with a line end, so the caret now stands on an empty last line
        // and the added text becomes a line of its own.
        pane->DocumentEnd();
        pane->AddText("int c;");
        // Uses the line end chosen when the file was opened. For mixed.c the first end is CR LF,
        // so the new line gets CR LF although the line before it ends in CR.
        pane->NewLine();
        EXPECT_TRUE(doc->IsModified());
        Command(kFileSave);
        EXPECT_FALSE(doc->IsModified()) << c.name;
        EXPECT_EQ(ReadBytes(path), c.saved) << c.name;
    }
}

TEST_F(SourceEditor, ALatin1FileComesBackByteForByte) {
    // Not valid UTF-8: the E9 byte, for instance, would need continuation bytes but is followed by
    // a space. This makes the file open as Latin-1.
    const std::string latin1 = "/* caf\xE9 */\nchar c = '\xFF';\n\xA0\xB5\xD7 end\n";
    const fs::path path = File("latin1.c", latin1);
    SrcDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->Encoding(), SrcEncoding::Latin1);
    SrcEditCtrl* pane = PaneOf(doc);
    // The control holds the text as characters, not as the file's bytes: byte E9 has become é,
    // which is C3 A9 in UTF-8.
    EXPECT_EQ(pane->GetLineText(0), wxString::FromUTF8("/* caf\xC3\xA9 */"));

    // Saved untouched under another name: the same bytes.
    const fs::path copy = dir_ / "copy.c";
    {
        gui_test::ModalAnswerer accept([&](wxDialog* d) { return gui_test::AcceptFileDialog(d, copy.string()); });
        Command(kFileSaveAs);
        ASSERT_TRUE(PumpUntil([&] { return fs::exists(copy); }));
    }
    EXPECT_EQ(ReadBytes(copy), latin1);

    // A character Latin-1 has goes in as its byte.
    pane->GotoPos(0);
    // The two UTF-8 bytes C3 BC are ü, U+00FC, which Latin-1 stores as the single byte FC.
    pane->AddText(wxString::FromUTF8("\xC3\xBC"));
    Command(kFileSave);
    EXPECT_EQ(ReadBytes(copy), "\xFC" + latin1);

    // One it has not: the user chooses; No saves nothing.
    pane->AddText(wxString::FromUTF8("\xE2\x82\xAC"));
    {
        Answers answers({wxID_NO});
        Command(kFileSave);
        // The euro sign, U+20AC, lies above FF and has no Latin-1 byte, so the save stops to ask
        // and names the line, counted from 1.
        ASSERT_EQ(answers.Count(), 1);
        EXPECT_NE(answers.texts[0].find("Latin-1"), std::string::npos) << answers.texts[0];
        EXPECT_NE(answers.texts[0].find("line 1"), std::string::npos) << answers.texts[0];
    }
    EXPECT_EQ(ReadBytes(copy), "\xFC" + latin1);
    EXPECT_TRUE(doc->IsModified());
    {
        Answers answers({wxID_YES});
        Command(kFileSave);
        EXPECT_EQ(answers.Count(), 1);
    }
    // After Yes the file holds the buffer's own UTF-8 bytes, so it can be compared with the raw
    // text directly.
    EXPECT_EQ(ReadBytes(copy), Text(pane));
    // Eight bytes: two for ü, three for the euro sign and three for the start of the old comment.
    EXPECT_EQ(ReadBytes(copy).substr(0, 8), "\xC3\xBC\xE2\x82\xAC/* ");
    // The document itself changes its encoding, not just this one save.
    EXPECT_EQ(doc->Encoding(), SrcEncoding::Utf8);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(SourceEditor, SavesThroughALinkKeepingTheModeAndAFailedSaveKeepsTheFile) {
    const fs::path target = File("target.c", "old\n");
    fs::permissions(target, fs::perms(0640));
    const fs::path link = dir_ / "link.c";
    fs::create_symlink(target, link);
    SrcDoc* doc = Open(link);
    ASSERT_NE(doc, nullptr);
    PaneOf(doc)->DocumentEnd();
    PaneOf(doc)->AddText("new\n");
    Command(kFileSave);
    // The save went to the file behind the link; had it put a new file at the link's path, the
    // link would be gone.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(target), "old\nnew\n");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0640));
    // The two entries are target.c and link.c; a leftover working file from the save would make
    // three.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2) << "no file left behind";

    // A save that cannot be made says why and keeps what was there: here a
    // folder has taken the file's place.
    const fs::path gone = File("gone.c", "old\n");
    doc = Open(gone);
    ASSERT_NE(doc, nullptr);
    // The swap happens while the document is open, so the failure is met by the save and not by
    // the opening.
    fs::remove(gone);
    fs::create_directory(gone);
    PaneOf(doc)->AddText("lost? ");
    {
        Answers answers({wxID_OK});
        Command(kFileSave);
        ASSERT_EQ(answers.Count(), 1);
        EXPECT_NE(answers.texts[0].find("Cannot save"), std::string::npos) << answers.texts[0];
        EXPECT_NE(answers.texts[0].find("not a regular file"), std::string::npos) << answers.texts[0];
    }
    EXPECT_TRUE(fs::is_directory(gone));
    EXPECT_TRUE(doc->IsModified());

    // And a folder that may not be written to, as a user's is (root's
    // override of the permissions is off meanwhile).
    const fs::path locked = dir_ / "locked";
    fs::create_directory(locked);
    const fs::path file = locked / "file.c";
    WriteBytes(file, "keep me\n");
    doc = Open(file);
    ASSERT_NE(doc, nullptr);
    // Read and search rights only. The file is written and opened before this, since afterwards
    // nothing new can be created in the folder.
    fs::permissions(locked, fs::perms(0555));
    PaneOf(doc)->AddText("lost? ");
    {
        testing_support::WithoutPermissionOverride asAUser;
        // Checks the premise first: if the folder still took new files, the save could succeed and
        // the test would prove nothing.
        ASSERT_FALSE(testing_support::CanCreateIn(locked.string())) << "the folder takes new files all the same";
        Answers answers({wxID_OK});
        Command(kFileSave);
        ASSERT_EQ(answers.Count(), 1);
        EXPECT_NE(answers.texts[0].find("Permission denied"), std::string::npos) << answers.texts[0];
    }
    EXPECT_EQ(ReadBytes(file), "keep me\n");
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(SourceEditor, AFileThatCannotBeReadIsReportedAndNotOpened) {
    // Has to stand before Open, because the error box comes up while the document is being opened.
    Answers answers({wxID_OK});
    EXPECT_EQ(Open(dir_), nullptr);
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_NE(answers.texts[0].find("Cannot open"), std::string::npos) << answers.texts[0];
    EXPECT_NE(answers.texts[0].find("Is a directory"), std::string::npos) << answers.texts[0];
    EXPECT_EQ(DocumentCount(), 0u);
}

TEST_F(SourceEditor, WindowsAndPanesOfADocumentShareItsTextUndoAndModifiedMark) {
    SrcDoc* doc = Open(File("shared.c", "int a;\n"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(ViewOf(doc)->ChildFrame()->GetTitle(), "shared.c");
    Command(kWindowNew);
    ASSERT_EQ(doc->GetViewsVector().size(), 2u);
    SrcEditCtrl* first = PaneOf(doc, 0);
    SrcEditCtrl* second = PaneOf(doc, 1);
    // The number is added only while a document has more than one window; with a single window the
    // title is the bare name.
    EXPECT_EQ(ViewOf(doc, 0)->ChildFrame()->GetTitle(), "shared.c:1");
    EXPECT_EQ(ViewOf(doc, 1)->ChildFrame()->GetTitle(), "shared.c:2");

    second->DocumentEnd();
    second->AddText("int b;");
    EXPECT_EQ(Text(first), "int a;\nint b;");
    // The text is shared at once, but the titles follow through events, so the test waits for the
    // star.
    ASSERT_TRUE(PumpUntil([&] { return ViewOf(doc, 0)->ChildFrame()->GetTitle() == "shared.c:1*"; }));
    EXPECT_EQ(ViewOf(doc, 1)->ChildFrame()->GetTitle(), "shared.c:2*");
    ASSERT_TRUE(first->CanUndo());
    // Undone from the other window: the history belongs to the buffer and not to the pane where
    // the text was typed.
    first->Undo();
    EXPECT_EQ(Text(second), "int a;\n");
    // Undoing back to the state last saved clears the modified mark as well.
    EXPECT_FALSE(doc->IsModified());
    ASSERT_TRUE(PumpUntil([&] { return ViewOf(doc, 1)->ChildFrame()->GetTitle() == "shared.c:2"; }));

    // Split into 2 x 2: four panes on the same buffer.
    SrcChildFrame* window = ViewOf(doc, 1)->ChildFrame();
    Command(kWindowSplitRows);
    Command(kWindowSplitColumns);
    EXPECT_TRUE(MenuChecked(kWindowSplitRows));
    EXPECT_TRUE(MenuChecked(kWindowSplitColumns));
    const std::vector<SrcEditCtrl*> panes = window->Panes();
    ASSERT_EQ(panes.size(), 4u);
    // The same document pointer means one Scintilla buffer, not copies kept in step.
    for (SrcEditCtrl* pane : panes) EXPECT_EQ(pane->GetDocPointer(), first->GetDocPointer());
    panes[3]->InsertText(0, "x");
    EXPECT_EQ(Text(panes[0]), "xint a;\n");
    EXPECT_EQ(Text(first), "xint a;\n");
    EXPECT_TRUE(doc->IsModified());
    // Taking off the column split leaves the row split, so four panes become two; taking off the
    // rows then leaves one.
    Command(kWindowSplitColumns);
    EXPECT_EQ(window->Panes().size(), 2u);
    Command(kWindowSplitRows);
    EXPECT_EQ(window->Panes().size(), 1u);
    EXPECT_FALSE(MenuChecked(kWindowSplitRows));
    EXPECT_EQ(Text(window->ActivePane()), "xint a;\n");

    // Closing one of two windows of a modified document asks nothing.
    {
        // With an empty list any dialog at all fails the test.
        Answers none({});
        window->Close();
        ASSERT_TRUE(PumpUntil([&] { return doc->GetViewsVector().size() == 1; }));
        EXPECT_EQ(none.Count(), 0);
    }
    // Down to one window, the title loses its number but keeps the star, as the document is still
    // modified.
    EXPECT_EQ(ViewOf(doc)->ChildFrame()->GetTitle(), "shared.c*");
    EXPECT_EQ(Text(PaneOf(doc)), "xint a;\n");
}

TEST_F(SourceEditor, ReadOnlyToggleShowsItsMessageOnceAndLeavesTheTextWritable) {
    SrcDoc* doc = Open(File("ro.c", "int a;\n"));
    ASSERT_NE(doc, nullptr);
    SrcEditCtrl* pane = PaneOf(doc);
    // One answer for the whole test: turning read-only off must not bring up a second box.
    Answers answers({wxID_OK});
    Command(kReadOnly);
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_EQ(answers.texts[0], "file is now read-only!");
    EXPECT_TRUE(MenuChecked(kReadOnly));
    // The control drops the insertion while it is read-only, so the text has to stay unchanged.
    pane->AddText("no");
    EXPECT_EQ(Text(pane), "int a;\n");
    Command(kReadOnly);
    EXPECT_EQ(answers.Count(), 1);
    EXPECT_FALSE(MenuChecked(kReadOnly));
    pane->AddText("yes");
    EXPECT_EQ(Text(pane), "yesint a;\n");
}

TEST_F(SourceEditor, QueryCloseAsksForModifiedDocumentsAndCancelRefuses) {
    const fs::path path = File("ask.c", "int a;\n");
    SrcDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    PaneOf(doc)->AddText("x");
    {
        Answers answers({wxID_CANCEL});
        EXPECT_FALSE(frame_->QueryClose());
        ASSERT_EQ(answers.Count(), 1);
        // The question names the file without its folder.
        EXPECT_EQ(answers.texts[0], "Save changes to ask.c?");
    }
    EXPECT_EQ(DocumentCount(), 1u);
    EXPECT_TRUE(doc->IsModified());
    // No to the window's question, then the same document is asked about
    // again with the others; Cancel there refuses too.
    {
        Answers answers({wxID_NO, wxID_CANCEL});
        EXPECT_FALSE(frame_->QueryClose());
        EXPECT_EQ(answers.Count(), 2);
    }
    // No twice: everything closes unsaved.
    {
        Answers answers({wxID_NO, wxID_NO});
        EXPECT_TRUE(frame_->QueryClose());
        EXPECT_EQ(answers.Count(), 2);
    }
    PumpPending();
    // The documents are gone now, so the old pointer must not be used; the next part opens the
    // file again.
    EXPECT_EQ(DocumentCount(), 0u);
    EXPECT_EQ(ReadBytes(path), "int a;\n");
    EXPECT_EQ(closed_, 0) << "asking is not closing";

    // Yes saves.
    doc = Open(path);
    ASSERT_NE(doc, nullptr);
    PaneOf(doc)->AddText("y");
    {
        Answers answers({wxID_YES});
        EXPECT_TRUE(frame_->QueryClose());
        // One question is enough here: the save clears the modified mark, so the second round has
        // nothing to ask about.
        EXPECT_EQ(answers.Count(), 1);
    }
    EXPECT_EQ(ReadBytes(path), "yint a;\n");
}

TEST_F(SourceEditor, FileExitClosesOnlyTheEditorAndTellsTheOwner) {
    SrcDoc* doc = Open(File("exit.c", "int a;\n"));
    ASSERT_NE(doc, nullptr);
    PaneOf(doc)->AddText("x");
    // The closed callback sets frame_ to null, so a copy is kept for the final check.
    SourceFrame* frame = frame_;
    {
        Answers answers({wxID_CANCEL});
        Command(kFileExit);
        EXPECT_EQ(answers.Count(), 1);
    }
    EXPECT_EQ(closed_, 0);
    EXPECT_TRUE(frame->IsShown());
    // Undo takes the document back to its saved state, so the second Exit closes without a
    // question.
    PaneOf(doc)->Undo();
    Command(kFileExit);
    EXPECT_EQ(closed_, 1);
    // The frame may be deleted at any time now, so the pointer is only compared with the windows
    // still shown and not followed.
    ASSERT_TRUE(PumpUntil([&] {
        const std::vector<wxWindow*> shown = gui_test::ShownTopLevelWindows();
        return std::find(shown.begin(), shown.end(), frame) == shown.end();
    }));
}

TEST_F(SourceEditor, DroppedFilesOpenAsDocuments) {
    const fs::path a = File("a.c", "int a;\n");
    const fs::path b = File("b.h", "int b;\n");
    // The event owns its array.
    auto* files = new wxString[3]{wxString::FromUTF8(a.string()), wxString::FromUTF8(b.string()),
                                  wxString::FromUTF8(a.string())};
    // Three names but only two files: a.c is listed twice.
    wxDropFilesEvent drop(wxEVT_DROP_FILES, 3, files);
    frame_->GetEventHandler()->ProcessEvent(drop);
    PumpPending();
    ASSERT_EQ(DocumentCount(), 2u) << "a file already open is not opened twice";

    // Files dragged onto the text arrive as a list of URIs.
    const fs::path c = File("c dir.c", "int c;\n");
    // False tells that the text is no list of files.
    EXPECT_FALSE(frame_->OpenDroppedUris("int x;"));
    // The %20 has to be decoded to a space to find "c dir.c", and the CR LF that ends an entry in
    // a URI list must not end up in the name.
    EXPECT_TRUE(frame_->OpenDroppedUris(wxString::FromUTF8("file://" + (dir_ / "c%20dir.c").string() + "\r\n")));
    ASSERT_TRUE(PumpUntil([&] { return DocumentCount() == 3; }));
}

TEST_F(SourceEditor, KeysTheEditorDoesNotUseGoToTheOwner) {
    SrcDoc* doc = Open(File("keys.c", "int a;\n"));
    ASSERT_NE(doc, nullptr);
    SrcEditCtrl* pane = PaneOf(doc);
    // The key presses go to the window that has the focus, so without it the control would see
    // none of them.
    ASSERT_TRUE(gui_test::FocusWindow(pane));

    // A function key the editor does not bind goes to the owner, and does
    // not reach the editor's Read Only (the same command number as the main
    // window's Step Into).
    ASSERT_TRUE(gui_test::PressKey("F7"));
    ASSERT_TRUE(gui_test::PressKey("q", gui_test::kControl));
    ASSERT_TRUE(PumpUntil([&] { return forwarded_.size() == 2; }));
    EXPECT_EQ(forwarded_[0], WXK_F7);
    // wx reports letter keys by their upper-case code, even though a lower-case q was pressed.
    EXPECT_EQ(forwarded_[1], 'Q');
    EXPECT_TRUE(forwardedCtrl_[1]);
    EXPECT_FALSE(pane->GetReadOnly());

    // Text keys and the editor's own shortcuts stay in the editor.
    ASSERT_TRUE(gui_test::PressKey("z"));
    ASSERT_TRUE(gui_test::PressKey("F2", gui_test::kControl));
    // Keys arrive in order, so once the bookmark from Ctrl+F2 is there, the z before it has been
    // handled too.
    ASSERT_TRUE(PumpUntil([&] { return (pane->MarkerGet(0) & (1 << SrcEditCtrl::kBookmarkMarker)) != 0; }));
    EXPECT_EQ(Text(pane), "zint a;\n");
    EXPECT_EQ(forwarded_.size(), 2u);
}

TEST_F(SourceEditor, BookmarksFindAndReplace) {
    SrcDoc* doc = Open(File("marks.c", "one\ntwo\nthree\nfour\ntwo\n"));
    ASSERT_NE(doc, nullptr);
    SrcEditCtrl* pane = PaneOf(doc);
    pane->GotoLine(1);
    Command(kToggleBookmark);
    pane->GotoLine(3);
    Command(kToggleBookmark);
    // Puts numbered bookmark 4 on the same line as a plain one; the two are separate markers, as
    // the clearing below shows.
    Command(kToggleBookmark0 + 4);
    pane->GotoLine(0);
    Command(kNextBookmark);
    EXPECT_EQ(pane->GetCurrentLine(), 1);
    Command(kNextBookmark);
    EXPECT_EQ(pane->GetCurrentLine(), 3);
    Command(kNextBookmark);
    EXPECT_EQ(pane->GetCurrentLine(), 1) << "wraps round";
    Command(kPreviousBookmark);
    EXPECT_EQ(pane->GetCurrentLine(), 3);
    pane->GotoLine(0);
    Command(kGoBookmark0 + 4);
    EXPECT_EQ(pane->GetCurrentLine(), 3);
    Command(kClearAllBookmarks);
    EXPECT_EQ(pane->MarkerNext(0, 1 << SrcEditCtrl::kBookmarkMarker), -1);
    EXPECT_EQ(pane->MarkerNext(0, 1 << (SrcEditCtrl::kNumberedMarker0 + 4)), 3);

    // Find Next goes on from the selection and wraps round.
    pane->GotoPos(0);
    pane->SetSelection(pane->PositionFromLine(1), pane->PositionFromLine(1) + 3);
    Command(kEditFind);
    Command(kEditFindNext);
    EXPECT_EQ(pane->GetCurrentLine(), 4);
    Command(kEditFindNext);
    EXPECT_EQ(pane->GetCurrentLine(), 1);
    Command(kEditFindPrevious);
    EXPECT_EQ(pane->GetCurrentLine(), 4);

    // Replace All, undone in one step.
    wxFindDialogEvent replaceAll(wxEVT_FIND_REPLACE_ALL, wxID_ANY);
    // In capitals on purpose: without the match-case flag it finds both "two" lines, and with the
    // flag further down it finds none.
    replaceAll.SetFindString("TWO");
    replaceAll.SetReplaceString("2");
    replaceAll.SetFlags(wxFR_DOWN);
    frame_->GetEventHandler()->ProcessEvent(replaceAll);
    EXPECT_EQ(Text(pane), "one\n2\nthree\nfour\n2\n");
    pane->Undo();
    // A single Undo has put both replacements back, which also leaves "two" in the text for the
    // next search.
    EXPECT_EQ(Text(pane), "one\ntwo\nthree\nfour\ntwo\n");
    // Matching case, nothing is found: the user is told.
    Answers answers({wxID_OK});
    // The same event is sent again with new flags; its search and replacement strings are
    // unchanged.
    replaceAll.SetFlags(wxFR_DOWN | wxFR_MATCHCASE);
    frame_->GetEventHandler()->ProcessEvent(replaceAll);
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_EQ(answers.texts[0], "Cannot find the string 'TWO'.");
}

}  // namespace
