/*
 * Builds the grid of binding buttons and runs the binding loop on a timer. A click picks a slot,
 * and later ticks ask the dialog's own InputDevices for an input and write its name onto that
 * slot's button. The button labels are the only store of pending bindings: they start from the
 * application's names, and Names reads them back without changing the application.
 */
#include "frontend/app/key_config_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "frontend/app/app.h"

namespace {
// Indexed like KeyNames, so slots 8 and 9, R and L in the handheld key order, read RIGHT PAD and
// LEFT PAD.
const char* const kLabels[kHandheldKeys] = {"A",    "B",  "SELECT", "START",     "RIGHT",
                                            "LEFT", "UP", "DOWN",   "RIGHT PAD", "LEFT PAD"};
}

KeyConfigDialog::KeyConfigDialog(wxWindow* parent, EmuApp& app)
    : wxDialog(parent, wxID_ANY, "Key Config"), timer_(this, kTimerId) {
    auto* grid = new wxFlexGridSizer(2, wxSize(ConvertDialogToPixels(wxSize(6, 2))));
    const wxSize buttonSize(ConvertDialogToPixels(wxSize(70, 14)));
    for (int i = 0; i < kHandheldKeys; ++i) {
        grid->Add(new wxStaticText(this, wxID_ANY, kLabels[i]), 0, wxALIGN_CENTER_VERTICAL);
        auto* button = new wxButton(this, kFirstButton + i, wxString::FromUTF8(app.KeyNames[static_cast<size_t>(i)]),
                                    wxDefaultPosition, buttonSize);
        button->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { selected_ = i; });
        buttons_[static_cast<size_t>(i)] = button;
        grid->Add(button);
    }
    grid->Add(new wxStaticText(this, wxID_ANY, "Paddle detected :"), 0, wxALIGN_CENTER_VERTICAL);
    auto* paddle = new wxTextCtrl(this, kPaddle, "", wxDefaultPosition, buttonSize, wxTE_READONLY);
    grid->Add(paddle);

    auto* top = new wxBoxSizer(wxVERTICAL);
    const int margin = ConvertDialogToPixels(wxSize(7, 7)).x;
    top->Add(grid, 0, wxALL, margin);
    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_OK, "OK"));
    buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
    buttons->Realize();
    top->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, margin);
    SetSizerAndFit(top);
    CentreOnParent();

    std::string why;
    // On failure the constructor leaves early: the timer never starts and ready_ stays false.
    if (!input_.Create(this, &why)) {
        app.ErrorBox("Failed initializing DirectInput.", why);
        return;
    }
    input_.SetSwallowNavigation(true);
    paddle->SetValue(app.Input.HasJoystick() ? "yes" : "no");
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
        input_.Acquire(e.GetActive());
        e.Skip();
    });
    Bind(wxEVT_TIMER, &KeyConfigDialog::OnTimer, this, kTimerId);
    timer_.Start(kTimerMs);
    buttons_[0]->SetFocus();
    ready_ = true;
}

KeyConfigDialog::~KeyConfigDialog() {
    // Stopped first, so that no tick polls input_ after its release.
    timer_.Stop();
    input_.Release();
}

std::array<std::string, kHandheldKeys> KeyConfigDialog::Names() const {
    std::array<std::string, kHandheldKeys> names;
    for (size_t i = 0; i < names.size(); ++i) names[i] = buttons_[i]->GetLabel().utf8_string();
    return names;
}

void KeyConfigDialog::OnTimer(wxTimerEvent&) {
    if (selected_ < 0) return;
    // Covers a dialog that is active although no activation event has acquired its input.
    if (!input_.Acquired() && IsActive()) input_.Acquire(true);
    const InputCode code = input_.FirstPressed();
    // The slot stays selected after a binding, so a later input replaces this one.
    if (code != kNoInput) buttons_[static_cast<size_t>(selected_)]->SetLabel(wxString::FromUTF8(KeyCodeName(code)));
}
