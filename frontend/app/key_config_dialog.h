// Dialog 135 "Key Config": one button per handheld key showing its binding.
// Clicking a button selects it; the next key or joystick input held or
// pressed binds it (Tab and the arrows too: they do not move the focus
// while the dialog is open). OK keeps the new names, Cancel the old ones.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <array>
#include <string>

#include "frontend/app/input_devices.h"
#include "frontend/app/key_names.h"

class EmuApp;
class wxButton;

class KeyConfigDialog : public wxDialog {
public:
    static constexpr int kFirstButton = 1009;  // 1009-1018: A, B, SELECT, START, RIGHT, LEFT, UP, DOWN, R, L
    static constexpr int kPaddle = 1001;
    static constexpr int kTimerId = 6666;
    static constexpr int kTimerMs = 25;

    KeyConfigDialog(wxWindow* parent, EmuApp& app);
    ~KeyConfigDialog() override;

    // False when the dialog's input could not start (the reason was shown):
    // the dialog is then not shown.
    bool Ready() const { return ready_; }
    // The ten names the buttons show.
    std::array<std::string, kHandheldKeys> Names() const;
    // The slot being bound (-1: none).
    int Selected() const { return selected_; }

private:
    void OnTimer(wxTimerEvent& event);

    InputDevices input_;
    std::array<wxButton*, kHandheldKeys> buttons_{};
    wxTimer timer_;
    int selected_ = -1;
    bool ready_ = false;
};
