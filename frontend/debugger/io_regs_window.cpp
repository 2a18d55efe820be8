/*
 * Carries one 16-bit I/O register between the machine and a set of controls. The window object
 * owns the parsed register list and the view borrows it. UpdateView brings data in: it reads the
 * value and write masks under the emulation lock, then fills the texts, bit boxes and value box.
 * Apply and bit clicks go the other way through Write, which stores the value under the same lock.
 * Typing in the value box leaves the bit boxes alone until the next UpdateView.
 */
#include "frontend/debugger/io_regs_window.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>

#include "core/machine/emulator.h"
#include "frontend/app/app.h"
#include "frontend/app/helpers.h"
#include "frontend/app/hex_edit.h"
#include "frontend/debugger/tool_windows.h"

namespace {

// The widest bit text shown whole, in characters.
constexpr size_t kTextColumns = 80;

}  // namespace

IoRegsWindow::IoRegsWindow(const ToolWindowInfo& info) : ToolWindow(info), regs_(ParseIoRegText(IoRegText())) {}

ToolView* IoRegsWindow::CreateView(wxWindow* parent) { return new IoRegsView(parent, *this); }

// The view keeps a reference to the window's vector, not a copy, so the window has to outlive it.
IoRegsView::IoRegsView(wxWindow* parent, IoRegsWindow& window) : ToolView(parent, window), regs_(window.Regs()) {
    const int gap = FromDIP(4);

    list_ = new wxChoice(this, kRegList);
    for (const IoRegDesc& reg : regs_) list_->Append(wxString::FromUTF8(IoRegListText(reg)));
    list_->SetSelection(0);
    value_ = new HexEdit(this, kValue, 4);
    apply_ = new wxButton(this, kApply, "Apply");
    apply_->SetMinSize(wxSize(GetTextExtent("Apply").x + FromDIP(24), -1));

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(list_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap * 3);
    top->Add(new wxStaticText(this, wxID_ANY, "0x"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    top->Add(value_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    top->Add(apply_, 0, wxALIGN_CENTER_VERTICAL);

    // The window keeps its size: the text column is as wide as the longest
    // text of any register, up to kTextColumns characters; a longer text
    // ends in "..." and shows whole as the text's tooltip.
    int textWidth = 0;
    for (const IoRegDesc& reg : regs_) {
        textWidth = std::max(textWidth, GetTextExtent(wxString::FromUTF8(reg.LongName)).x);
        for (const std::string& text : reg.BitText)
            textWidth = std::max(textWidth, GetTextExtent(wxString::FromUTF8(text)).x);
    }
    textWidth = std::min(textWidth, GetTextExtent(wxString('0', kTextColumns)).x);

    group_ = new wxStaticBox(this, kGroup, "");
    auto* groupSizer = new wxStaticBoxSizer(group_, wxVERTICAL);
    auto* rows = new wxFlexGridSizer(2, wxSize(gap * 2, 0));
    for (int i = 0; i < 16; ++i) {
        // Ids follow the bit number: bit 5 has box 1076 and text 1093. The single range binding
        // for the check boxes below relies on the boxes' ids being consecutive.
        bits_[static_cast<size_t>(i)] = new wxCheckBox(group_, kBit0 + i, wxString::Format("%2d", i));
        bitTexts_[static_cast<size_t>(i)] = new wxStaticText(group_, kBitText0 + i, "", wxDefaultPosition,
                                                             wxDefaultSize, wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
        bitTexts_[static_cast<size_t>(i)]->SetMinSize(wxSize(textWidth + gap, -1));
        rows->Add(bits_[static_cast<size_t>(i)], 0, wxALIGN_CENTER_VERTICAL);
        rows->Add(bitTexts_[static_cast<size_t>(i)], 0, wxALIGN_CENTER_VERTICAL);
    }
    groupSizer->Add(rows, 0, wxALL, gap);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(top, 0, wxEXPAND | wxALL, gap * 2);
    column->Add(groupSizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap * 2);
    SetSizer(column);

    Bind(wxEVT_TEXT, &IoRegsView::OnValueEdited, this, kValue);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateView(); }, kRegList);
    Bind(wxEVT_BUTTON, &IoRegsView::OnApply, this, kApply);
    Bind(wxEVT_CHECKBOX, &IoRegsView::OnBitClicked, this, kBit0, kBit0 + 15);

    EmuApp* app = EmuApp::Instance();
    apply_->Enable(app == nullptr || !app->Running);
    // This call ends in ValueBoxChanged, so opening_ must stay true until it returns; otherwise
    // the test there would replace the Apply state set on the line above.
    UpdateView();
    opening_ = false;
}

void IoRegsView::UpdateView() {
    // With no selection the index is -1, which also covers an empty register list.
    const int sel = list_->GetSelection();
    if (sel < 0 || sel >= static_cast<int>(regs_.size())) return;
    const IoRegDesc& reg = regs_[static_cast<size_t>(sel)];
    u16 value = 0;
    u8 maskLow = 0, maskHigh = 0;
    {
        // Value and masks are read under one lock so they belong to the same moment. It is
        // released before the controls are touched.
        emu::EmulationLock lock;
        value = emu::IoRegRead16(reg.Address);
        maskLow = emu::IoWriteMaskAt(reg.Address);
        maskHigh = emu::IoWriteMaskAt(reg.Address + 1);
    }
    if (sel != shownIndex_) {
        group_->SetLabel(wxString::FromUTF8(reg.LongName));
        for (size_t i = 0; i < 16; ++i) {
            const wxString text = wxString::FromUTF8(reg.BitText[i]);
            bitTexts_[i]->SetLabel(text);
            if (text.length() > kTextColumns)
                bitTexts_[i]->SetToolTip(text);
            else
                bitTexts_[i]->UnsetToolTip();
        }
        shownIndex_ = sel;
    }
    // The mask byte at the address covers bits 0-7 and the next byte bits 8-15. Masks 0xF7 and
    // 0xFF give 0xFFF7, so only box 3 is disabled.
    const u16 mask = static_cast<u16>(maskLow | (maskHigh << 8));
    for (int i = 0; i < 16; ++i) {
        wxCheckBox* box = bits_[static_cast<size_t>(i)];
        // SetValue sends no check box event, so filling the boxes does not run OnBitClicked and
        // write the register back.
        box->SetValue(((value >> i) & 1) != 0);
        box->Enable(((mask >> i) & 1) != 0);
    }
    SetValueBox(value);
}

// ChangeValue sends no text event, unlike typing, so ValueBoxChanged has to be called by hand
// here.
void IoRegsView::SetValueBox(u16 value) {
    value_->ChangeValue(wxString::Format("%04X", value));
    ValueBoxChanged();
}

void IoRegsView::ValueBoxChanged() {
    // While the window opens, "Apply" keeps the state the opening gave it.
    if (!opening_) apply_->Enable(tool_windows::MachineStopped());
}

void IoRegsView::OnValueEdited(wxCommandEvent&) { ValueBoxChanged(); }

void IoRegsView::Write(u16 value) {
    const int sel = list_->GetSelection();
    if (sel < 0 || sel >= static_cast<int>(regs_.size())) return;
    {
        // The lock covers only the store, because MemoryView's refresh takes the lock for its own
        // reads.
        emu::EmulationLock lock;
        emu::IoRegWrite16(regs_[static_cast<size_t>(sel)].Address, value);
    }
    tool_windows::UpdateIfShown(tool_windows::kMemory);
}

void IoRegsView::OnApply(wxCommandEvent&) {
    // At most four digits; an empty box is 0.
    Write(static_cast<u16>(HexToNumber(value_->GetValue().Left(4).utf8_string())));
    // Reading the register back brings the bit boxes in line with the value written.
    UpdateView();
}

// Builds the value from all sixteen boxes, disabled ones included, so bits that cannot be clicked
// go back as last shown. Boxes 0, 1 and 8 ticked give 0x0103.
void IoRegsView::OnBitClicked(wxCommandEvent&) {
    u16 value = 0;
    for (int i = 0; i < 16; ++i)
        if (bits_[static_cast<size_t>(i)]->GetValue()) value = static_cast<u16>(value | (1u << i));
    SetValueBox(value);
    EmuApp* app = EmuApp::Instance();
    if (app != nullptr && app->Rom) Write(static_cast<u16>(HexToNumber(value_->GetValue().utf8_string())));
}
