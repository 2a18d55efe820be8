// The I/O registers window "IO REGS": one 16-bit register of the machine,
// chosen from the register documentation's list, as a hexadecimal value and
// as sixteen bit boxes, each with the documentation's text for its bit.
//
// The value is read and written straight in the register file: looking runs
// no read hook, and a write runs no write hook and ignores the write mask, so
// nothing in the machine reacts until the program next uses the register.
// A bit box can be used only where a program's write could change the bit.
// "Apply" writes the value box (an empty box writes 0); it is enabled when
// the machine was stopped with a cartridge loaded when the box last changed
// (and, at opening, whenever the machine is stopped). A bit click changes
// the value box at once and writes the register when a cartridge is loaded.
// Every write refreshes an open Memory window.
#pragma once

#include <array>
#include <vector>

#include "core/types.h"
#include "frontend/debugger/io_reg_doc.h"
#include "frontend/debugger/tool_window.h"

class HexEdit;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxStaticBox;
class wxStaticText;

class IoRegsWindow : public ToolWindow {
public:
    // Parses the documentation built into the program, once.
    explicit IoRegsWindow(const ToolWindowInfo& info);

    const std::vector<IoRegDesc>& Regs() const { return regs_; }

protected:
    ToolView* CreateView(wxWindow* parent) override;

private:
    std::vector<IoRegDesc> regs_;
};

class IoRegsView : public ToolView {
public:
    // Control ids.
    static constexpr int kRegList = 1070, kValue = 1104, kApply = 1107, kGroup = 1105;
    static constexpr int kBit0 = 1071;      // 1071-1086: the bit boxes
    static constexpr int kBitText0 = 1088;  // 1088-1103: their texts

    IoRegsView(wxWindow* parent, IoRegsWindow& window);

    // Shows the selected register: its texts when another register was
    // shown before, then its value, bit boxes and their enable states.
    void UpdateView() override;

    // The index of the register whose texts are shown; -1 before the first
    // refresh of this opening.
    int ShownIndex() const { return shownIndex_; }

private:
    void OnValueEdited(wxCommandEvent& event);
    void OnApply(wxCommandEvent& event);
    void OnBitClicked(wxCommandEvent& event);
    // The value box := value as four hexadecimal digits.
    void SetValueBox(u16 value);
    // "Apply" follows the machine's state when the value box changes.
    void ValueBoxChanged();
    // Stores value in the selected register and refreshes the Memory window.
    void Write(u16 value);

    const std::vector<IoRegDesc>& regs_;
    int shownIndex_ = -1;
    bool opening_ = true;
    wxChoice* list_ = nullptr;
    HexEdit* value_ = nullptr;
    wxButton* apply_ = nullptr;
    wxStaticBox* group_ = nullptr;
    std::array<wxCheckBox*, 16> bits_{};
    std::array<wxStaticText*, 16> bitTexts_{};
};
