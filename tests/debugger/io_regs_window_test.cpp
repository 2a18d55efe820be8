// The I/O registers window: the documented list, the bit boxes and their
// enable states, and writes by bit clicks and "Apply", with and without a
// cartridge.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#include "core/machine/emulator.h"
#include "frontend/app/command_ids.h"
#include "frontend/debugger/io_regs_window.h"
#include "frontend/debugger/memory_window.h"
#include "frontend/debugger/tool_windows.h"
#include "tests/debugger/debugger_fixture.h"
#include "tests/support/gui/gui_test.h"

namespace {

using gui_test::FindControl;

// List positions of registers the tests use.
constexpr int kDispCnt = 0, kVCount = 2, kBg0Cnt = 3, kBg0HOfs = 7, kMosaic = 37, kKeyCnt = 106, kPause = 118;

class IoRegsWindowTest : public DebuggerTest {
protected:
    // Must run before any helper that looks up a control, since they all search in view_. A failed
    // assertion here leaves this helper but not the calling test.
    void OpenWindow() {
        view_ = OpenView<IoRegsView>(tool_windows::kIoRegs);
        ASSERT_NE(view_, nullptr);
    }
    wxChoice* List() { return FindControl<wxChoice>(view_, IoRegsView::kRegList); }
    wxTextCtrl* ValueBox() { return FindControl<wxTextCtrl>(view_, IoRegsView::kValue); }
    wxButton* Apply() { return FindControl<wxButton>(view_, IoRegsView::kApply); }
    // The ids of the boxes run on from kBit0, and those of their texts from kBitText0, so i is the
    // bit number, 0 to 15.
    wxCheckBox* Bit(int i) { return FindControl<wxCheckBox>(view_, IoRegsView::kBit0 + i); }
    wxString BitText(int i) { return FindControl<wxStaticText>(view_, IoRegsView::kBitText0 + i)->GetLabel(); }
    wxString GroupTitle() { return FindControl<wxStaticBox>(view_, IoRegsView::kGroup)->GetLabel(); }
    // SetSelection sends no event in wxWidgets, so the choice event is sent by hand; without it
    // the list would move and the window would not hear of it.
    void Select(int index) {
        List()->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, IoRegsView::kRegList);
        event.SetEventObject(List());
        event.SetInt(index);
        List()->ProcessWindowEvent(event);
    }
    // A click on a bit box, as the mouse gives it: the box toggles, then tells.
    void ClickBit(int i) {
        wxCheckBox* box = Bit(i);
        // The event below is sent straight to the box and would arrive even if it were disabled,
        // so this check keeps the test from a click no user could make.
        ASSERT_TRUE(box->IsEnabled()) << i;
        box->SetValue(!box->GetValue());
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetEventObject(box);
        event.SetInt(box->GetValue() ? 1 : 0);
        box->ProcessWindowEvent(event);
    }
    void PressApply() {
        ASSERT_TRUE(gui_test::ClickButton(view_, IoRegsView::kApply));
        gui_test::PumpPending();
    }
    // The offset counts from the start of the I/O area, 0x04000000. The lock is held just for the
    // one access.
    static u16 Reg(u32 offset) {
        emu::EmulationLock lock;
        return emu::IoRegRead16(offset);
    }
    static void SetReg(u32 offset, u16 value) {
        emu::EmulationLock lock;
        emu::IoRegWrite16(offset, value);
    }

    IoRegsView* view_ = nullptr;
};

TEST_F(IoRegsWindowTest, ListsTheDocumentedRegistersWithTheirTexts) {
    OpenWindow();
    // With 119 entries the last position is 118, which is kPause.
    ASSERT_EQ(List()->GetCount(), 119u);
    EXPECT_EQ(List()->GetString(0), "DISPCNT($0000)");
    EXPECT_EQ(List()->GetString(kMosaic), "MOSAIC($4C)");
    EXPECT_EQ(List()->GetString(kPause), "PAUSE($0300)");
    EXPECT_EQ(List()->GetSelection(), 0);
    EXPECT_EQ(view_->ShownIndex(), kDispCnt);
    EXPECT_EQ(GroupTitle(), "Display Control Register");
    EXPECT_EQ(BitText(0), "Video Mode (bit 0)");
    EXPECT_EQ(BitText(7), "Forced Blank");
    EXPECT_EQ(BitText(15), "Window Sprites enabled");
    EXPECT_EQ(Bit(0)->GetLabel(), " 0");
    EXPECT_EQ(Bit(15)->GetLabel(), "15");

    struct Case {
        int index;
        const char* longName;
        int bit;
        const char* text;
    };
    // The cases end on DISPCNT, the register shown at opening, so going back to an earlier entry
    // is covered too.
    for (const Case& c : {Case{kKeyCnt, "Key interrupt status", 15,
                               "interrupt Condition (0 the key triggers, 1 all keys triggers)"},
                          Case{kPause, "PAUSE?", 0, "(not used)"}, Case{kPause, "PAUSE?", 15, "Power down"},
                          Case{kDispCnt, "Display Control Register", 12, "Sprites enabled"}}) {
        Select(c.index);
        EXPECT_EQ(view_->ShownIndex(), c.index);
        EXPECT_EQ(GroupTitle(), c.longName) << c.index;
        EXPECT_EQ(BitText(c.bit), c.text) << c.index;
    }

    // A text too long for the window shows whole as its tooltip.
    Select(kBg0Cnt);
    auto* sizeText = FindControl<wxStaticText>(view_, IoRegsView::kBitText0 + 14);
    EXPECT_TRUE(sizeText->GetLabel().StartsWith("Screen size (bit 0): text 256x256"));
    ASSERT_NE(sizeText->GetToolTip(), nullptr);
    EXPECT_EQ(sizeText->GetToolTip()->GetTip(), sizeText->GetLabel());
    // Bit 0 of the same register has a short text, so it must carry no tooltip.
    EXPECT_EQ(FindControl<wxStaticText>(view_, IoRegsView::kBitText0)->GetToolTip(), nullptr);
}

TEST_F(IoRegsWindowTest, BoxesShowTheValueAndOnlyWritableBitsCanBeUsed) {
    LoadIdleCart();
    Run(cmd::kStepFrame);
    OpenWindow();
    // 0x0083 sets bits 0, 1 and 7. It is stored before the selection because selecting is what
    // reads the register into the boxes.
    SetReg(0x0000, 0x0083);
    Select(kDispCnt);
    EXPECT_EQ(ValueBox()->GetValue(), "0083");
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Bit(i)->GetValue(), i == 0 || i == 1 || i == 7) << i;
    EXPECT_TRUE(Bit(0)->IsEnabled());
    EXPECT_TRUE(Bit(7)->IsEnabled());

    // VCOUNT: the current line, and no bit a program could change.
    Select(kVCount);
    // The line depends on where the machine stopped, so the expected text is read from the
    // register instead of being fixed.
    EXPECT_EQ(ValueBox()->GetValue(), wxString::Format("%04X", Reg(0x0006)));
    for (int i = 0; i < 16; ++i) EXPECT_FALSE(Bit(i)->IsEnabled()) << i;
    // Another line: re-selecting the shown register shows the new value.
    SetReg(0x0006, 0x009F);
    Select(kVCount);
    EXPECT_EQ(ValueBox()->GetValue(), "009F");
    // 0x009F is 1001 1111 in its low byte: bits 0 to 4 and bit 7.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Bit(i)->GetValue(), i < 5 || i == 7) << i;
}

TEST_F(IoRegsWindowTest, ABitClickWritesTheRegisterAtOnceAndTheMemoryWindowShowsIt) {
    Load("debugger_memory");
    RunUntilWord(0x03000010, 1);
    // Set before the view opens, so that the first dump line is the one holding DISPCNT.
    static_cast<MemoryWindow*>(WindowOf(tool_windows::kMemory))->StartAddress = 0x04000000;
    auto* memory = OpenView<MemoryView>(tool_windows::kMemory);
    ASSERT_NE(memory, nullptr);
    OpenWindow();
    ASSERT_EQ(Reg(0x0000), 0x0000);
    // Fourteen characters cover the address, two spaces and the first two bytes, which are the
    // whole register.
    ASSERT_EQ(memory->DumpPanel()->Lines().at(0).text.substr(0, 14), "04000000  0000");

    ClickBit(0);
    EXPECT_EQ(ValueBox()->GetValue(), "0001");
    EXPECT_EQ(Reg(0x0000), 0x0001);
    // The low byte comes first in memory, so 0x0001 reads 0100 in the dump. The test asks for no
    // refresh: the click itself must bring the memory window up to date.
    EXPECT_EQ(memory->DumpPanel()->Lines().at(0).text.substr(0, 14), "04000000  0100");
    ClickBit(14);
    EXPECT_EQ(ValueBox()->GetValue(), "4001");
    EXPECT_EQ(Reg(0x0000), 0x4001);
    // Clearing bit 0 takes 0x4001 to 0x4000; bit 14 from the click before must survive.
    ClickBit(0);
    EXPECT_EQ(Reg(0x0000), 0x4000);
}

TEST_F(IoRegsWindowTest, WithoutACartridgeABitClickChangesOnlyTheValueBox) {
    OpenWindow();
    // At opening "Apply" follows the machine alone: it is stopped.
    EXPECT_TRUE(Apply()->IsEnabled());
    const u16 before = Reg(0x0000);
    ClickBit(0);
    // The click flips bit 0 of the value shown, whatever it was, hence the exclusive or with the
    // value read beforehand.
    EXPECT_EQ(ValueBox()->GetValue(), wxString::Format("%04X", before ^ 1u));
    EXPECT_EQ(Reg(0x0000), before);
    // The click changed the value box: without a cartridge "Apply" goes.
    EXPECT_FALSE(Apply()->IsEnabled());
}

TEST_F(IoRegsWindowTest, ApplyWritesTheValueBoxAndAnEmptyBoxWritesZero) {
    LoadIdleCart();
    OpenWindow();
    Select(kBg0HOfs);
    struct Case {
        const char* typed;
        u16 stored;
    };
    // Each stored value differs from the one before, so an "Apply" that wrote nothing would be
    // noticed. The box is also rewritten to four digits: "7" becomes 0007 and an empty box 0000.
    for (const Case& c : {Case{"1ABC", 0x1ABC}, Case{"7", 0x0007}, Case{"", 0x0000}}) {
        ValueBox()->SetValue(c.typed);
        ASSERT_TRUE(Apply()->IsEnabled()) << c.typed;
        PressApply();
        EXPECT_EQ(Reg(0x0010), c.stored) << c.typed;
        EXPECT_EQ(ValueBox()->GetValue(), wxString::Format("%04X", c.stored)) << c.typed;
    }
    // The write is a plain store: a register no program can write reads
    // back as written.
    Select(kVCount);
    // The bit boxes of this register are disabled, but the value box and "Apply" still reach it.
    ValueBox()->SetValue("00E4");
    PressApply();
    EXPECT_EQ(Reg(0x0006), 0x00E4);
}

TEST_F(IoRegsWindowTest, ApplyFollowsTheMachineWhenTheValueBoxChanges) {
    LoadIdleCart();
    OpenWindow();
    EXPECT_TRUE(Apply()->IsEnabled());
    App().SetRunning(true);
    // SetValue sends a text event, and that is when the window decides on the button again: the
    // machine runs, so it goes grey. Stopping the machine sends none, so the button stays grey
    // until the next edit.
    ValueBox()->SetValue("12");
    EXPECT_FALSE(Apply()->IsEnabled());
    App().SetRunning(false);
    EXPECT_FALSE(Apply()->IsEnabled());  // until the box changes again
    ValueBox()->SetValue("123");
    EXPECT_TRUE(Apply()->IsEnabled());
}

}  // namespace
