/*
 * Shows the processor's registers, status flags and code state, and writes the user's changes
 * back. UpdateView copies the state under the emulation lock and fills the controls from that
 * copy. The edit handlers go the other way: they act only while the machine is stopped and take
 * the lock just around the write. A flag or state click then refreshes the whole view, while a
 * register edit leaves the boxes alone.
 */
#include "frontend/debugger/cpu_window.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/machine/emulator.h"
#include "frontend/app/helpers.h"
#include "frontend/app/hex_edit.h"
#include "frontend/debugger/tool_windows.h"

namespace {

// The flag boxes left to right, with their CPSR bits.
struct Flag {
    int id;
    const char* label;
    u32 bit;
};
// The constructor and UpdateView match flags_[i] to entry i of this table, while clicks are
// matched by control id.
constexpr Flag kFlags[] = {
    {CpuView::kFlagN, "N", emu::kCpsrN}, {CpuView::kFlagV, "V", emu::kCpsrV}, {CpuView::kFlagZ, "Z", emu::kCpsrZ},
    {CpuView::kFlagC, "C", emu::kCpsrC}, {CpuView::kFlagI, "I", emu::kCpsrI}, {CpuView::kFlagF, "F", emu::kCpsrF},
};

constexpr const char* kRegisterLabels[16] = {"R0", "R1", "R2",  "R3",  "R4",  "R5",     "R6",     "R7",
                                             "R8", "R9", "R10", "R11", "R12", "R13/SP", "R14/LR", "R15/PC"};

// Sets a box's text without a change event, and only when it differs (the
// caret of a box being typed into stays where it is).
void SetBoxText(wxTextCtrl* box, const wxString& text) {
    // SetValue would send wxEVT_TEXT, and every refresh would then run OnRegisterEdited and write
    // the registers back.
    if (box->GetValue() != text) box->ChangeValue(text);
}

}  // namespace

CpuView::CpuView(wxWindow* parent, ToolWindow& window) : ToolView(parent, window) {
    const int gap = FromDIP(4);

    auto label = [this](const char* text) { return new wxStaticText(this, wxID_ANY, text); };
    auto readOnly = [this](int id) { return new HexEdit(this, id, 8, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY | wxTE_CENTRE); };

    // r0-r7 on the left, r8-r15 on the right, then the status registers.
    auto* grid = new wxFlexGridSizer(4, wxSize(gap, gap));
    // Each call fills two of the grid's four cells in a row, so calls must alternate left and
    // right.
    auto add = [&](const char* text, wxWindow* box, bool right) {
        grid->Add(label(text), 0, wxALIGN_CENTER_VERTICAL | (right ? wxLEFT : 0), gap * 2);
        grid->Add(box);
    };
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 2; ++column) {
            // Row 3 gives r3 in the left column and r11 in the right, because the grid is filled
            // row by row.
            const int r = row + 8 * column;
            registers_[static_cast<size_t>(r)] =
                new HexEdit(this, kR0 + r, 8, "", wxDefaultPosition, wxDefaultSize, wxTE_CENTRE);
            add(kRegisterLabels[r], registers_[static_cast<size_t>(r)], column == 1);
        }
    }
    cpsr_ = readOnly(kCpsr);
    spsr_ = readOnly(kSpsr);
    lcdLine_ = readOnly(kLcdLine);
    mode_ = readOnly(kMode);
    add("CPSR", cpsr_, false);
    add("SPSR", spsr_, true);
    add("LCD line", lcdLine_, false);
    add("mode", mode_, true);

    auto* flags = new wxBoxSizer(wxHORIZONTAL);
    flags->Add(label("flags"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap * 2);
    for (size_t i = 0; i < std::size(kFlags); ++i) {
        flags_[i] = new wxCheckBox(this, kFlags[i].id, kFlags[i].label);
        flags->Add(flags_[i], 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    }
    flags->AddStretchSpacer();
    flags->Add(label("code"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    state_ = new wxButton(this, kState, "Arm");
    // Sized for the longer label, so the button keeps its width when the text changes between Arm
    // and Thumb.
    state_->SetMinSize(wxSize(GetTextExtent("Thumb").x + FromDIP(20), -1));
    flags->Add(state_, 0, wxALIGN_CENTER_VERTICAL);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(grid, 0, wxALL, gap * 2);
    column->Add(flags, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap * 2);
    SetSizer(column);

    // One handler serves the whole id range; it gets the register number back as id - kR0, so the
    // ids must stay consecutive.
    Bind(wxEVT_TEXT, &CpuView::OnRegisterEdited, this, kR0, kPc);
    for (const Flag& f : kFlags) Bind(wxEVT_CHECKBOX, &CpuView::OnFlagClicked, this, f.id);
    Bind(wxEVT_BUTTON, &CpuView::OnStateClicked, this, kState);
}

void CpuView::UpdateView() {
    // Copied inside the block so that the lock is released before the slower work on the controls.
    emu::CpuView cpu;
    {
        emu::EmulationLock lock;
        cpu = emu::ReadCpu();
    }
    for (size_t r = 0; r < 16; ++r) SetBoxText(registers_[r], NumberToHex(cpu.r[r], 8));
    SetBoxText(cpsr_, NumberToHex(cpu.cpsr, 8));
    // Without an SPSR the box is blanked, so no value from an earlier mode stays visible.
    SetBoxText(spsr_, cpu.spsr ? wxString(NumberToHex(*cpu.spsr, 8)) : wxString());
    SetBoxText(lcdLine_, wxString::Format("%u", cpu.lcdLine));
    SetBoxText(mode_, wxString::FromUTF8(cpu.modeName));
    // SetValue on a check box sends no click event, so this does not come back through
    // OnFlagClicked.
    for (size_t i = 0; i < std::size(kFlags); ++i) flags_[i]->SetValue((cpu.cpsr & kFlags[i].bit) != 0);
    const wxString state = cpu.thumb ? "Thumb" : "Arm";
    if (state_->GetLabel() != state) state_->SetLabel(state);
}

void CpuView::OnRegisterEdited(wxCommandEvent& event) {
    // Runs on every change of the text, so half-typed numbers are written too. UpdateView is not
    // called here: it would replace the text under the caret with the eight-digit form.
    if (!tool_windows::MachineStopped()) return;
    const int id = event.GetId();
    const u32 value = HexToNumber(event.GetString().utf8_string());
    {
        emu::EmulationLock lock;
        // The program counter has its own call; the other boxes pass their number, so kR0 + 13
        // writes register 13.
        if (id == kPc)
            emu::SetPc(value);
        else
            emu::WriteRegister(static_cast<u32>(id - kR0), value);
    }
    // The disassembly is refreshed after the lock is released, and only for a new program counter.
    if (id == kPc) tool_windows::UpdateIfShown(tool_windows::kDisasm);
}

void CpuView::OnFlagClicked(wxCommandEvent& event) {
    if (!tool_windows::MachineStopped()) return;
    for (const Flag& f : kFlags) {
        if (f.id != event.GetId()) continue;
        emu::EmulationLock lock;
        // The first argument selects the bit, the second gives its new value: the bit itself when
        // checked, 0 when not.
        emu::WriteCpsrBits(f.bit, event.IsChecked() ? f.bit : 0);
    }
    UpdateView();
}

void CpuView::OnStateClicked(wxCommandEvent&) {
    if (!tool_windows::MachineStopped()) return;
    {
        emu::EmulationLock lock;
        // Reading and writing under one lock means the flipped value comes from the current CPSR.
        // T is bit 5, so 0x1F becomes 0x3F, and the mask limits the write to T.
        emu::WriteCpsrBits(emu::kCpsrT, emu::ReadCpu().cpsr ^ emu::kCpsrT);
    }
    // UpdateView takes the emulation lock itself, so the block above must have ended first.
    UpdateView();
}
