// The sprites window "SPRITES": one of the 128 sprites of OAM, chosen with
// the number box (0-127, clamped as it is typed), drawn at its size in a
// 64 x 64 picture, with its position, size, palette, tile number, priority,
// the affine parameters of its group and the tile mapping; six boxes show
// and change its mosaic, double-size, flip, semi-transparent and
// rotation/scaling bits (a click changes exactly the bit of its box, in OAM,
// at once; the picture follows at the next refresh).
#pragma once

#include <array>

#include "core/types.h"
#include "frontend/debugger/tool_window.h"

class PixelView;
class wxCheckBox;
class wxSpinButton;
class wxSpinEvent;
class wxTextCtrl;

class SpritesView : public ToolView {
public:
    // Control ids.
    static constexpr int kNumber = 1001, kSpin = 1052, kPicture = 1066;
    static constexpr int kPosition = 1055, kSize = 1056, kPalette = 1057, kName = 1058, kPriority = 1059;
    static constexpr int kHdx = 1067, kHdy = 1068, kVdx = 1069, kVdy = 1070, kMap = 1071;
    static constexpr int kMosaic = 1060, kDoubleSize = 1061, kFlipX = 1062, kFlipY = 1063, kSemi = 1064,
                         kRotScale = 1065;
    static constexpr u32 kLastSprite = 127;

    SpritesView(wxWindow* parent, ToolWindow& window);

    void UpdateView() override;
    // The number in the box (0 when it holds none).
    u32 SpriteNumber() const;

private:
    void OnNumberChanged(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnBoxClicked(wxCommandEvent& event);

    wxTextCtrl* number_ = nullptr;
    wxSpinButton* spin_ = nullptr;
    PixelView* picture_ = nullptr;
    std::array<wxCheckBox*, 6> boxes_{};
};
