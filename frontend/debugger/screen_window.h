// The screen window "SCREEN": the current screen composed again by the
// renderer with the layers, backgrounds and windows the eight boxes leave
// on, by the display mode: mode 1 ignores background 3, mode 2 backgrounds 0
// and 1, the bitmap modes (3-5) everything but background 2, the sprites
// and the sprite window; in modes 6 and 7 the picture keeps the rows it had.
// The boxes start unchecked at every opening. Composing leaves the
// emulated frame undisturbed.
#pragma once

#include <array>

#include "frontend/debugger/tool_window.h"

class PixelView;
class wxCheckBox;

class ScreenView : public ToolView {
public:
    // Control ids: the boxes background 0-3, sprites, window 0, window 1,
    // sprite window in this order, and the picture.
    static constexpr int kFirstBox = 1002, kLastBox = 1009;
    static constexpr int kPicture = 1050;

    ScreenView(wxWindow* parent, ToolWindow& window);

    void UpdateView() override;

private:
    void OnBoxClicked(wxCommandEvent& event);

    std::array<wxCheckBox*, 8> boxes_{};
    PixelView* picture_ = nullptr;
};
