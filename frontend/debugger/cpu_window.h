// The CPU registers window "ARM7TDMI CPU": r0-r15 of the current bank, the
// CPSR, the current bank's SPSR, the LCD line, the mode's name, the six flag
// boxes and the Arm/Thumb button. With a cartridge loaded and the machine
// stopped the user's edits write the machine at once: a register box at
// every keystroke (r15 through SetPc, which refills the held instruction),
// a flag box exactly its bit, the button the T bit alone.
#pragma once

#include <array>

#include "frontend/debugger/tool_window.h"

class HexEdit;
class wxButton;
class wxCheckBox;
class wxTextCtrl;

class CpuView : public ToolView {
public:
    // Control ids.
    static constexpr int kR0 = 1027;  // 1027-1041: r0-r14
    static constexpr int kPc = 1042;
    static constexpr int kCpsr = 1043, kSpsr = 1044, kLcdLine = 1025, kMode = 1048;
    static constexpr int kFlagN = 1002, kFlagZ = 1003, kFlagC = 1004, kFlagV = 1005, kFlagI = 1006, kFlagF = 1007;
    static constexpr int kState = 1095;

    CpuView(wxWindow* parent, ToolWindow& window);

    // Fills every control from the CPU. Raises no change events: refreshing
    // never writes the machine.
    void UpdateView() override;

private:
    void OnRegisterEdited(wxCommandEvent& event);
    void OnFlagClicked(wxCommandEvent& event);
    void OnStateClicked(wxCommandEvent& event);

    std::array<HexEdit*, 16> registers_{};
    wxTextCtrl* cpsr_ = nullptr;
    wxTextCtrl* spsr_ = nullptr;
    wxTextCtrl* lcdLine_ = nullptr;
    wxTextCtrl* mode_ = nullptr;
    std::array<wxCheckBox*, 6> flags_{};
    wxButton* state_ = nullptr;
};
