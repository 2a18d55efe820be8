// The Memory window on a cartridge that leaves known bytes in internal work
// RAM and a red backdrop (tests/carts/debugger/memory_pattern.s).
#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/scrolbar.h>

#include "core/machine/emulator.h"
#include "core/machine/io.h"
#include "frontend/app/display_panel.h"
#include "frontend/app/hex_edit.h"
#include "frontend/debugger/hex_dump.h"
#include "frontend/debugger/memory_window.h"
#include "frontend/debugger/tool_windows.h"
#include "tests/debugger/debugger_fixture.h"
#include "tests/support/files.h"
#include "tests/support/gui/gui_test.h"

namespace {

using gui_test::FindControl;
using gui_test::PumpUntil;

// Drives the memory view with real clicks, key presses and scroll events, then checks both the
// dump text it shows and the bytes in emulated memory. SetUp runs a cartridge until its known
// bytes are stored and opens the view, so a test starts from a filled panel. Tests move the dump
// with Go or fill the address and size boxes; typed digits go through Key, which waits for the
// release, before Byte reads the result under the emulation lock. The dump and import tests keep
// an Answers object alive around the button press, because the buttons bring up modal dialogs.
const std::vector<u8> kPattern = {0x30, 0x7A, 0x20, 0x7B, 0x2F, 0x00, 0xFF, 0x41,
                                  0x61, 0x5A, 0x39, 0x80, 0x12, 0x34, 0xAB, 0xCD};

class Memory : public DebuggerTest {
protected:
    void SetUp() override {
        DebuggerTest::SetUp();
        Load("debugger_memory");
        // The word directly after the sixteen pattern bytes. Once it is 1 the pattern can be
        // relied on, and the dump's second line shows it as 0100 0000, lowest byte first.
        RunUntilWord(0x03000010, 1);
        view_ = OpenView<MemoryView>(tool_windows::kMemory);
        ASSERT_NE(view_, nullptr);
        panel_ = view_->DumpPanel();
        // Counts releases for Key. Skip passes the event on, so the panel's own key handling stays
        // as it is without the test.
        panel_->Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) {
            ++keysReleased_;
            e.Skip();
        });
        ASSERT_TRUE(PumpUntil([&] { return panel_->LineCapacity() >= 4; }));
    }

    void SetBox(int id, const wxString& text) { FindControl<HexEdit>(view_, id)->ChangeValue(text); }
    void Press(int id) {
        // A failed ASSERT leaves only this helper, not the test that called it; the same holds for
        // Go, ClickAt and Key.
        ASSERT_TRUE(gui_test::ClickButton(view_, id));
        gui_test::PumpPending();
    }
    void Go(u32 address) {
        SetBox(MemoryView::kAddress, wxString::Format("%08X", address));
        Press(MemoryView::kGo);
        ASSERT_EQ(view_->Window().StartAddress, address);
    }
    // A line the panel does not have gives a text that matches no dump line, so a comparison fails
    // instead of reading past the end.
    std::string Line(size_t i) { return i < panel_->Lines().size() ? panel_->Lines()[i].text : "(none)"; }
    u8 Byte(u32 address) {
        emu::EmulationLock lock;
        // An address without memory reads as 0xEE, a value none of the literal expectations in
        // these tests use.
        return emu::Peek8(address).value_or(0xEE);
    }
    // A real click on a line's column; the editor opens there with the focus.
    void ClickAt(int line, int column) {
        ASSERT_TRUE(gui_test::FocusWindow(panel_));
        gui_test::Click(panel_, panel_->PointOf(line, column));
        // A click on a gap between digits lands on the next digit, so the wait is for the placed
        // caret and not for the clicked column.
        const int caret = hex_dump::PlaceCaret(column);
        ASSERT_TRUE(PumpUntil([&] { return panel_->Editing() && panel_->EditLine() == line && panel_->Caret() == caret; }))
            << "line " << panel_->EditLine() << " column " << panel_->Caret();
    }
    // Presses a key and waits until the panel has had all of it.
    void Key(const std::string& name) {
        // Taken before the press, so that a release handled while PressKey is still running counts
        // too.
        const int released = keysReleased_;
        ASSERT_TRUE(gui_test::PressKey(name));
        ASSERT_TRUE(PumpUntil([&] { return keysReleased_ > released; })) << name;
    }
    void Scroll(wxEventType type, int position = 0) {
        auto* bar = FindControl<wxScrollBar>(view_, MemoryView::kScrollBar);
        // The event goes straight to the bar and is handled before Scroll returns, so callers
        // check the result without waiting. The position matters to the thumb events only; line
        // and page steps pass 0.
        wxScrollEvent event(type, MemoryView::kScrollBar, position, wxVERTICAL);
        event.SetEventObject(bar);
        bar->ProcessWindowEvent(event);
    }

    MemoryView* view_ = nullptr;
    HexDumpPanel* panel_ = nullptr;
    int keysReleased_ = 0;
};

TEST_F(Memory, DumpLinesOfWorkRamAfterAKnownStore) {
    // The window starts at the cartridge.
    EXPECT_EQ(panel_->Lines()[0].address, 0x08000000u);
    Go(0x03000000);
    // The text column shows 0x30 to 0x7A as characters and the rest as dots. The pattern holds
    // both edges: 30 and 7A appear as 0 and z, while 2F and 7B are dots, as is the space, 20.
    EXPECT_EQ(Line(0), "03000000  307A 207B 2F00 FF41  615A 3980 1234 ABCD  0z.....AaZ9..4..");
    EXPECT_EQ(Line(1), "03000010  0100 0000 0000 0000  0000 0000 0000 0000  ................");
    EXPECT_EQ(static_cast<int>(panel_->Lines().size()), panel_->LineCapacity());
    for (size_t i = 0; i < panel_->Lines().size(); ++i) {
        EXPECT_EQ(panel_->Lines()[i].address, 0x03000000u + 16 * i);
        // 8 address digits, 2 spaces, 40 columns of hex, 2 spaces and 16 characters make 68.
        EXPECT_EQ(panel_->Lines()[i].text.size(), 68u);
    }
    // A panel with no height yet shows no line.
    panel_->SetSize(panel_->GetSize().x, 0);
    EXPECT_EQ(panel_->LineCapacity(), 0);
    // The lines are built by the update, so the new height shows in them only after this call.
    view_->UpdateView();
    EXPECT_TRUE(panel_->Lines().empty());
}

TEST_F(Memory, TypedDigitsOverwriteTheByteUnderTheCaret) {
    Go(0x03000000);
    ClickAt(0, 0);
    EXPECT_EQ(panel_->Caret(), 0);
    Key("a");
    // The byte was 0x30: the high digit becomes A and the 0 stays until the next key.
    EXPECT_EQ(Byte(0x03000000), 0xA0);  // the low nibble kept
    EXPECT_EQ(panel_->Caret(), 1);
    Key("b");
    EXPECT_EQ(Byte(0x03000000), 0xAB);
    // Column 0 of the hex part is character 10 of the line, after the address and two spaces.
    EXPECT_EQ(Line(0).substr(10, 4), "AB7A");
    EXPECT_EQ(panel_->Caret(), 2);
    Key("1");
    Key("2");
    EXPECT_EQ(Byte(0x03000001), 0x12);
    EXPECT_EQ(panel_->Caret(), 5) << "the separator after column 3 is skipped";
    // Not a digit: nothing changes.
    Key("g");
    EXPECT_EQ(Byte(0x03000002), 0x20);
    EXPECT_EQ(panel_->Caret(), 5);

    // 18 to 21, over the wide gap between bytes 7 and 8.
    ClickAt(0, 17);
    // Column 17 is the high digit of byte 7, 0x41. It turns into 0xC1 here and into 0xCD with the
    // next key.
    Key("c");
    EXPECT_EQ(panel_->Caret(), 18);
    Key("d");
    EXPECT_EQ(Byte(0x03000007), 0xCD);
    EXPECT_EQ(panel_->Caret(), 21);
    Key("f");
    // Byte 8 was 0x61, and only its high digit has been typed.
    EXPECT_EQ(Byte(0x03000008), 0xF1);

    // A press on a separator puts the caret after it.
    ClickAt(1, 4);
    EXPECT_EQ(panel_->Caret(), 5);

    // Column 39 is byte 15's low digit; the caret goes on at the next line.
    ClickAt(0, 39);
    Key("e");
    EXPECT_EQ(Byte(0x0300000F), 0xCE);
    EXPECT_EQ(panel_->EditLine(), 1);
    EXPECT_EQ(panel_->Caret(), 0);
    Key("9");
    EXPECT_EQ(Byte(0x03000010), 0x91);
}

TEST_F(Memory, ArrowKeysMoveOverTheDigits) {
    Go(0x03000000);
    // Column 18 is the last digit before the wide gap at 19 and 20, so Right must land on 21 and
    // Left must come back to 18.
    ClickAt(1, 18);
    Key("Right");
    EXPECT_EQ(panel_->Caret(), 21);
    Key("Left");
    EXPECT_EQ(panel_->Caret(), 18);
    Key("Left");
    EXPECT_EQ(panel_->Caret(), 17);
    ClickAt(1, 39);
    Key("Right");
    EXPECT_EQ(panel_->EditLine(), 2);
    EXPECT_EQ(panel_->Caret(), 0);
    Key("Left");
    EXPECT_EQ(panel_->EditLine(), 1);
    EXPECT_EQ(panel_->Caret(), 39);
    // Up and Down keep the column.
    Key("Up");
    EXPECT_EQ(panel_->EditLine(), 0);
    EXPECT_EQ(panel_->Caret(), 39);
    Key("Down");
    Key("Down");
    EXPECT_EQ(panel_->EditLine(), 2);
    EXPECT_EQ(panel_->Caret(), 39);
    // The editor goes when the panel loses the focus.
    ASSERT_TRUE(gui_test::FocusWindow(FindControl<HexEdit>(view_, MemoryView::kSize)));
    EXPECT_FALSE(panel_->Editing());
    // Arrows change no memory.
    EXPECT_EQ(Line(0), "03000000  307A 207B 2F00 FF41  615A 3980 1234 ABCD  0z.....AaZ9..4..");
}

TEST_F(Memory, TheScrollBarsSteps) {
    Go(0x03000000);
    auto* bar = FindControl<wxScrollBar>(view_, MemoryView::kScrollBar);
    // One thumb unit is 0x1000 bytes, so 0x10000 units cover addresses 0 to 0x0FFFFFFF.
    EXPECT_EQ(bar->GetRange(), 0x10000);
    struct Case {
        wxEventType type;
        int position;
        u32 start;
    };
    // The cases run in order, each from the start the one before left. A page is ten lines of 16
    // bytes, 0xA0, so a page up from 0x03000000 crosses into 0x02FFFF60. A thumb position is the
    // address divided by 0x1000: 0x2001 gives 0x02001000.
    const Case cases[] = {
        {wxEVT_SCROLL_PAGEDOWN, 0, 0x030000A0}, {wxEVT_SCROLL_LINEDOWN, 0, 0x030000B0},
        {wxEVT_SCROLL_LINEUP, 0, 0x030000A0},   {wxEVT_SCROLL_PAGEUP, 0, 0x03000000},
        {wxEVT_SCROLL_PAGEUP, 0, 0x02FFFF60},   {wxEVT_SCROLL_THUMBTRACK, 0x6000, 0x06000000},
        {wxEVT_SCROLL_THUMBRELEASE, 0x2001, 0x02001000},
    };
    for (const Case& c : cases) {
        Scroll(c.type, c.position);
        EXPECT_EQ(view_->Window().StartAddress, c.start);
        EXPECT_EQ(panel_->Lines()[0].address, c.start);
        EXPECT_EQ(bar->GetThumbPosition(), static_cast<int>((c.start & 0x0FFFFFFF) >> 12));
    }
    // While the machine runs the bar does nothing.
    App().Active = false;
    App().SetRunning(true);
    Scroll(wxEVT_SCROLL_PAGEDOWN);
    // Still the start that the last case of the table left.
    EXPECT_EQ(view_->Window().StartAddress, 0x02001000u);
    App().SetRunning(false);
}


// The hooks are plain functions without state of their own, so the count has to be a global.
int HookCalls = 0;
void CountingHook() { ++HookCalls; }

TEST_F(Memory, RefreshingAnIoLineRunsNoHook) {
    Go(0x04000000);
    // The hook tables are shared by the whole machine. They are saved here and put back before the
    // result is checked, with no assertion in between that could leave the test early and keep the
    // counting hooks installed.
    IoHook savedWrite[kIoSize], savedRead[kIoSize];
    std::copy(std::begin(IoWriteHook), std::end(IoWriteHook), savedWrite);
    std::copy(std::begin(IoReadHook), std::end(IoReadHook), savedRead);
    std::fill(std::begin(IoWriteHook), std::end(IoWriteHook), &CountingHook);
    std::fill(std::begin(IoReadHook), std::end(IoReadHook), &CountingHook);
    HookCalls = 0;
    for (int i = 0; i < 100; ++i) WindowOf(tool_windows::kMemory)->Update();
    const int calls = HookCalls;
    std::copy(std::begin(savedWrite), std::end(savedWrite), IoWriteHook);
    std::copy(std::begin(savedRead), std::end(savedRead), IoReadHook);
    EXPECT_EQ(calls, 0);
    // DISPCNT (0) and DISPSTAT as stored.
    EXPECT_EQ(Line(0).substr(0, 14), "04000000  0000");
}

TEST_F(Memory, BytesPastTheEndOfAShortCartridgeShowQuestionMarks) {
    // 0xC4 bytes: the header and one word.
    std::vector<u8> bytes(0xC4);
    // The bytes from 0xB0 to 0xC3 become 0x30 to 0x43, all of them visible in the text column.
    for (size_t i = 0xB0; i < bytes.size(); ++i) bytes[i] = static_cast<u8>(0x30 + i - 0xB0);
    LoadBytes(bytes);
    Go(0x080000B0);
    EXPECT_EQ(Line(0), "080000B0  3031 3233 3435 3637  3839 3A3B 3C3D 3E3F  0123456789:;<=>?");
    EXPECT_EQ(Line(1), "080000C0  4041 4243 ???? ????  ???? ???? ???? ????  @ABC............");
    EXPECT_EQ(Line(2), "080000D0  ???? ???? ???? ????  ???? ???? ???? ????  ................");
    // An unaligned start reads the same bytes.
    Go(0x080000BE);
    // Lines begin at the exact start address and are not rounded down to 16. From 0xBE six bytes
    // remain before the end at 0xC4.
    EXPECT_EQ(Line(0), "080000BE  3E3F 4041 4243 ????  ???? ???? ???? ????  >?@ABC..........");
    // A digit typed over a byte without memory changes nothing.
    Go(0x080000B0);
    // Column 10 is byte 4 of the line at 0x080000C0, so 0x080000C4, the first address past the
    // cartridge.
    ClickAt(1, 10);
    Key("5");
    EXPECT_EQ(panel_->Caret(), 10);
    EXPECT_EQ(Line(1).substr(20, 4), "????");
}

TEST_F(Memory, APaletteDigitChangesTheRenderedColour) {
    App().DebugStep(emu::StepKind::Frame);
    {
        // The braces end the lock before the window is worked and the next frame is stepped.
        emu::EmulationLock lock;
        ASSERT_EQ(emu::FrameBuffer()[0] & emu::kPixelColourMask, 0x001F);
    }
    Go(0x05000000);
    ClickAt(0, 0);
    // The digits go in memory order, low byte first: 00, then 7C, which the halfword reads as
    // 0x7C00.
    for (const char* key : {"0", "0", "7", "c"}) Key(key);  // 0x7C00: blue
    EXPECT_EQ(Line(0).substr(10, 4), "007C");
    App().DebugStep(emu::StepKind::Frame);
    {
        emu::EmulationLock lock;
        EXPECT_EQ(emu::FrameBuffer()[0] & emu::kPixelColourMask, 0x7C00);
        // The last pixel of the 240 x 160 picture, so the colour has reached both ends of the
        // frame.
        EXPECT_EQ(emu::FrameBuffer()[239 + 240 * 159] & emu::kPixelColourMask, 0x7C00);
    }
    EXPECT_EQ(App().DxWnd->Pixels()[0], PixelToArgb(0x7C00));
}

// Answers the file dialog with `file` and every message box with OK,
// keeping their titles and texts.
struct Answers {
    // The callback writes to the lists through this, so an object has to stay where it was built.
    // File dialogs are answered without being recorded; the first title and text therefore belong
    // to the first message box, even in an import.
    explicit Answers(std::string file = "")
        : answerer([this, file](wxDialog* d) {
              if (dynamic_cast<wxFileDialog*>(d) != nullptr) return gui_test::AcceptFileDialog(d, file);
              titles.push_back(d->GetTitle());
              if (auto* box = dynamic_cast<wxMessageDialogBase*>(d)) texts.push_back(box->GetMessage());
              return static_cast<int>(wxID_OK);
          }) {}
    gui_test::ModalAnswerer answerer;
    std::vector<wxString> titles, texts;
};

TEST_F(Memory, DumpWritesTheBytesAndReportsAClippedDump) {
    SetBox(MemoryView::kAddress, "03000000");
    // Sizes are read as hexadecimal: 10 means the 16 bytes of kPattern. The dump takes its range
    // from the two boxes, while the window itself still starts at the cartridge.
    SetBox(MemoryView::kSize, "10");
    {
        Answers answers;
        Press(MemoryView::kDump);
        ASSERT_TRUE(PumpUntil([&] { return answers.texts.size() == 1; }));
        EXPECT_EQ(answers.titles[0], "MIRELO INFO");
        EXPECT_EQ(answers.texts[0], "Dump to mirelo_dump.raw successful !");
    }
    EXPECT_EQ(testing_support::ReadBytes(dir_.Path("mirelo_dump.raw")), kPattern);

    struct Case {
        const char* address;
        const char* size;
        const char* text;
        size_t fileBytes;  // what the file holds afterwards
    };
    // The file carries over from case to case. The two missing entries leave the 16 bytes of the
    // good dump, the clipped one leaves 8, and the address without memory leaves that size as it
    // was.
    const Case cases[] = {
        {"", "10", "You must enter the starting address of the dump !", 16},
        {"03000000", "", "You must enter the dump size !", 16},
        // Internal work RAM ends at 0x03008000: 8 of 16 bytes.
        {"03007FF8", "10", "Problem while dumping to mirelo_dump.raw !", 8},
        {"01000000", "10", "Problem while dumping to mirelo_dump.raw !", 8},
    };
    for (const Case& c : cases) {
        SetBox(MemoryView::kAddress, c.address);
        SetBox(MemoryView::kSize, c.size);
        // A new object for each case, so its count of messages starts at zero.
        Answers answers;
        Press(MemoryView::kDump);
        ASSERT_TRUE(PumpUntil([&] { return answers.texts.size() == 1; })) << c.text;
        EXPECT_EQ(answers.titles[0], "MIRELO ERROR") << c.text;
        EXPECT_EQ(answers.texts[0], c.text);
        EXPECT_EQ(testing_support::ReadBytes(dir_.Path("mirelo_dump.raw")).size(), c.fileBytes) << c.text;
    }
}

TEST_F(Memory, ImportReadsTheFileIntoMemory) {
    const std::vector<u8> data = testing_support::Pattern(40, 3);
    const std::string file = dir_.Path("import.raw");
    testing_support::WriteBytes(file, data);
    Go(0x02000000);
    SetBox(MemoryView::kAddress, "02000000");
    // With no size the whole file is read, all 40 bytes.
    SetBox(MemoryView::kSize, "");
    {
        Answers answers(file);
        Press(MemoryView::kImport);
        ASSERT_TRUE(PumpUntil([&] { return answers.texts.size() == 1; }));
        EXPECT_EQ(answers.texts[0], "Import to memory successful !");
    }
    for (u32 i = 0; i < data.size(); ++i) ASSERT_EQ(Byte(0x02000000 + i), data[i]) << i;
    // The window shows the new bytes.
    EXPECT_EQ(Line(0).substr(10, 4), wxString::Format("%02X%02X", data[0], data[1]).ToStdString());

    // A size: that many bytes.
    SetBox(MemoryView::kAddress, "02000100");
    SetBox(MemoryView::kSize, "4");
    {
        Answers answers(file);
        Press(MemoryView::kImport);
        ASSERT_TRUE(PumpUntil([&] { return answers.texts.size() == 1; }));
    }
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(Byte(0x02000100 + i), data[i]);
    // The byte after the four imported ones. The earlier import ended at 0x02000027, so nothing
    // has been written here.
    EXPECT_EQ(Byte(0x02000104), 0x00);

    struct Case {
        const char* address;
        const char* size;
        const char* text;
    };
    // The size 100 is 256 bytes against a file of 40. From 0x0203FFF0 only 16 bytes remain before
    // 0x02040000, so the first 16 of the 40 are stored and the error is still shown.
    const Case cases[] = {
        // Asked only once the file was chosen.
        {"", "", "You must enter the starting address of the dump !"},
        // More than the file holds: nothing is written.
        {"02000200", "100", "Problem while importing file !"},
        // Past the end of the region's memory: cut there, and reported.
        {"0203FFF0", "", "Problem while importing file !"},
    };
    for (const Case& c : cases) {
        SetBox(MemoryView::kAddress, c.address);
        SetBox(MemoryView::kSize, c.size);
        Answers answers(file);
        Press(MemoryView::kImport);
        ASSERT_TRUE(PumpUntil([&] { return answers.texts.size() == 1; })) << c.text;
        EXPECT_EQ(answers.titles[0], "MIRELO ERROR");
        EXPECT_EQ(answers.texts[0], c.text);
    }
    // The refused import left its target untouched, while the clipped one filled memory up to its
    // very last byte with data[15].
    EXPECT_EQ(Byte(0x02000200), 0x00);
    EXPECT_EQ(Byte(0x0203FFF0), data[0]);
    EXPECT_EQ(Byte(0x0203FFFF), data[15]);
}

}  // namespace
