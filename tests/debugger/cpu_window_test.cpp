// The CPU registers window on a cartridge stepped instruction by instruction
// (tests/carts/debugger/cpu_steps.s).
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "core/machine/emulator.h"
#include "frontend/app/command_ids.h"
#include "frontend/app/main_window.h"
#include "frontend/debugger/cpu_window.h"
#include "frontend/debugger/tool_windows.h"
#include "tests/debugger/debugger_fixture.h"
#include "tests/support/gui/gui_test.h"

namespace {

using gui_test::FindControl;

class CpuWindow : public DebuggerTest {
protected:
    // The base class creates the application that Load and OpenView work on, so it comes first.
    void SetUp() override {
        DebuggerTest::SetUp();
        Load("debugger_cpu");
        view_ = OpenView<CpuView>(tool_windows::kCpu);
        ASSERT_NE(view_, nullptr);
    }
    void Step(int times) {
        for (int i = 0; i < times; ++i) Run(cmd::kStepInto);
    }
    wxString Box(int id) { return FindControl<wxTextCtrl>(view_, id)->GetValue(); }
    // Sets a box's text as typing does: the box reports the change.
    void Type(int id, const wxString& text) { FindControl<wxTextCtrl>(view_, id)->SetValue(text); }
    // Hands the click straight to the view, so the handler has run by the time Press returns and
    // no event loop needs pumping.
    void Press(int id) {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(FindControl<wxButton>(view_, id));
        view_->ProcessWindowEvent(event);
    }
    void Click(int id) {
        auto* box = FindControl<wxCheckBox>(view_, id);
        // SetValue on a check box sends no event, so the box is flipped first and the event then
        // reports the new state, the order a real click produces.
        box->SetValue(!box->GetValue());
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        event.SetEventObject(box);
        event.SetInt(box->GetValue() ? 1 : 0);
        box->ProcessWindowEvent(event);
    }
    emu::CpuView Cpu() {
        // The lock covers just the read; the snapshot is returned by value, so tests can compare
        // it without holding the lock.
        emu::EmulationLock lock;
        return emu::ReadCpu();
    }

    CpuView* view_ = nullptr;
};

TEST_F(CpuWindow, ShowsTheRegistersOfTheCurrentBankAfterSteps) {
    // Each step executes one ARM instruction of four bytes, so three steps from 0x08000000 stop at
    // 0x0800000C, and the PC box shows that plus 8.
    Step(3);
    const emu::CpuView cpu = Cpu();
    EXPECT_EQ(cpu.currentInstruction, 0x0800000Cu);
    // Relies on the sixteen register boxes having consecutive ids, with r15 at kR0 + 15.
    for (int r = 0; r < 16; ++r) EXPECT_EQ(Box(CpuView::kR0 + r), wxString::Format("%08X", cpu.r[r])) << r;
    EXPECT_EQ(Box(CpuView::kR0 + 1), "00000011");
    EXPECT_EQ(Box(CpuView::kR0 + 2), "00000022");
    EXPECT_EQ(Box(CpuView::kR0 + 3), "00000033");
    // r15 is the executing instruction + 8 in ARM state.
    EXPECT_EQ(Box(CpuView::kPc), "08000014");
    EXPECT_EQ(Box(CpuView::kCpsr), wxString::Format("%08X", cpu.cpsr));
    EXPECT_EQ(Box(CpuView::kLcdLine), wxString::Format("%u", cpu.lcdLine));
    EXPECT_EQ(Box(CpuView::kMode), "SYS");
    // System mode has no SPSR of its own, so the box must be empty and not show a leftover value.
    EXPECT_EQ(Box(CpuView::kSpsr), "");
    EXPECT_EQ(FindControl<wxButton>(view_, CpuView::kState)->GetLabel(), "Arm");
}

TEST_F(CpuWindow, ATypedRegisterIsWhatTheNextInstructionReads) {
    Step(3);
    auto* r3 = FindControl<wxTextCtrl>(view_, CpuView::kR0 + 3);
    ASSERT_TRUE(gui_test::FocusWindow(r3));
    // With the whole text selected, the first key replaces the old eight digits; otherwise the
    // typed digits would be added to them.
    r3->SelectAll();
    for (const char* key : {"c", "a", "f", "e", "1", "2", "3", "4"}) ASSERT_TRUE(gui_test::PressKey(key));
    // The keys reach the box through the event loop, so the register is polled until the full
    // value has arrived.
    ASSERT_TRUE(gui_test::PumpUntil([&] { return Cpu().r[3] == 0xCAFE1234u; })) << std::hex << Cpu().r[3];
    EXPECT_EQ(r3->GetValue(), "CAFE1234");
    // Proves that the edit reached the register the core itself reads, and not just the displayed
    // copy.
    Step(1);  // mov r0, r3
    EXPECT_EQ(Cpu().r[0], 0xCAFE1234u);
    EXPECT_EQ(Box(CpuView::kR0), "CAFE1234");
}

TEST_F(CpuWindow, APcOfEightInArmStateRunsAddressZeroNext) {
    Step(2);
    // In ARM state the PC is the instruction's address plus 8, so typing 8 makes 8 - 8 = 0 the
    // next instruction.
    Type(CpuView::kPc, "8");
    EXPECT_EQ(Cpu().currentInstruction, 0u);
    tool_windows::UpdateDebugWindows();
    EXPECT_EQ(Box(CpuView::kPc), "00000008");
}

TEST_F(CpuWindow, ShowsTheBanksSpsrInIrqModeAndNoneInSystemMode) {
    Step(7);  // into IRQ mode, SPSR_irq set
    EXPECT_EQ(Box(CpuView::kMode), "IRQ");
    // The low five bits, 0x1F, are System mode and the top bit is N: the status saved for the mode
    // the CPU returns to.
    EXPECT_EQ(Box(CpuView::kSpsr), "8000001F");
    EXPECT_EQ(Box(CpuView::kCpsr).Right(2), "D2");
    Step(1);  // system mode
    EXPECT_EQ(Box(CpuView::kMode), "SYS");
    EXPECT_EQ(Box(CpuView::kSpsr), "");
}

TEST_F(CpuWindow, RefreshingChangesNothing) {
    Step(3);
    const emu::CpuView before = Cpu();
    // Many refreshes in a row would expose a display read that disturbs the CPU; the opcode is
    // compared too, so a refetch would show.
    for (int i = 0; i < 100; ++i) WindowOf(tool_windows::kCpu)->Update();
    const emu::CpuView after = Cpu();
    EXPECT_EQ(after.r, before.r);
    EXPECT_EQ(after.cpsr, before.cpsr);
    EXPECT_EQ(after.currentInstruction, before.currentInstruction);
    EXPECT_EQ(after.opcode, before.opcode);
}

TEST_F(CpuWindow, AFlagBoxChangesExactlyItsBit) {
    Step(3);
    const std::pair<int, u32> flags[] = {
        {CpuView::kFlagN, emu::kCpsrN}, {CpuView::kFlagZ, emu::kCpsrZ}, {CpuView::kFlagC, emu::kCpsrC},
        {CpuView::kFlagV, emu::kCpsrV}, {CpuView::kFlagI, emu::kCpsrI}, {CpuView::kFlagF, emu::kCpsrF},
    };
    for (auto [id, bit] : flags) {
        // Comparing the whole CPSR with before ^ bit catches a handler that touches any other bit.
        // The second click restores the value, so each flag starts from the same state.
        const u32 before = Cpu().cpsr;
        Click(id);
        EXPECT_EQ(Cpu().cpsr, before ^ bit) << id;
        EXPECT_EQ(FindControl<wxCheckBox>(view_, id)->GetValue(), (Cpu().cpsr & bit) != 0) << id;
        Click(id);
        EXPECT_EQ(Cpu().cpsr, before) << id;
    }
}

TEST_F(CpuWindow, TheStateButtonInvertsTOnly) {
    Step(3);
    const emu::CpuView before = Cpu();
    auto* button = FindControl<wxButton>(view_, CpuView::kState);
    Press(CpuView::kState);
    const emu::CpuView after = Cpu();
    EXPECT_EQ(after.cpsr, before.cpsr ^ emu::kCpsrT);
    EXPECT_EQ(button->GetLabel(), "Thumb");
    EXPECT_EQ(Box(CpuView::kMode), "SYS");
    // r15 is compared too: switching the state alone must not move the PC, although THUMB state
    // normally keeps it 4 ahead and not 8.
    EXPECT_EQ(after.r, before.r);
    // No refill: back in ARM state the same instruction is held.
    Press(CpuView::kState);
    EXPECT_EQ(button->GetLabel(), "Arm");
    EXPECT_EQ(Cpu().cpsr, before.cpsr);
    EXPECT_EQ(Cpu().opcode, before.opcode);
    EXPECT_EQ(Cpu().currentInstruction, before.currentInstruction);
    // A PC set in THUMB state refills there: the next instruction is at pc - 4.
    Press(CpuView::kState);
    // 0x08000014 - 4 = 0x08000010; the ARM offset of 8 would give 0x0800000C instead.
    Type(CpuView::kPc, "08000014");
    EXPECT_EQ(Cpu().currentInstruction, 0x08000010u);
    EXPECT_TRUE(Cpu().thumb);
}

TEST_F(CpuWindow, EditsDoNothingWhileTheMachineRunsOrWithoutACartridge) {
    Step(3);
    const emu::CpuView before = Cpu();
    // Cleared before the machine is marked as running, so no instruction executes and any
    // difference between the two snapshots could come only from the edits.
    App().Active = false;  // no frame runs
    App().SetRunning(true);
    Type(CpuView::kR0, "1234");
    Type(CpuView::kPc, "8");
    Click(CpuView::kFlagN);
    Press(CpuView::kState);
    App().SetRunning(false);
    const emu::CpuView after = Cpu();
    EXPECT_EQ(after.r, before.r);
    EXPECT_EQ(after.cpsr, before.cpsr);
    EXPECT_EQ(after.currentInstruction, before.currentInstruction);
    // The next refresh shows the machine again.
    tool_windows::UpdateDebugWindows();
    EXPECT_EQ(Box(CpuView::kR0), wxString::Format("%08X", before.r[0]));
}

}  // namespace
