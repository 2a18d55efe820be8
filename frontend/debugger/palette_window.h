// The palette window "PALETTE": the 256 background and the 256 sprite
// colours as two 16 x 16 grids of 8 x 8 squares (entry 0 at the top left,
// row by row), and the entry number and five-bit components of the colour
// under the mouse pointer.
#pragma once

#include <array>

#include "frontend/debugger/tool_window.h"

class PixelView;
class wxTextCtrl;

class PaletteView : public ToolView {
public:
    // Control ids.
    static constexpr int kEntry = 1044, kRed = 1045, kGreen = 1046, kBlue = 1047;
    static constexpr int kBgPicture = 1048, kObjPicture = 1049;
    static constexpr int kPictureSize = 128, kSquare = 8;

    PaletteView(wxWindow* parent, ToolWindow& window);

    // Both pictures from palette RAM, then the readout.
    void UpdateView() override;
    // The readout of the colour under the screen position, when it lies
    // on one of the two pictures; nothing changes elsewhere.
    void ReadOut(const wxPoint& screenPosition);

private:
    void OnMouseMove(wxMouseEvent& event);

    PixelView* bg_ = nullptr;
    PixelView* obj_ = nullptr;
    std::array<wxTextCtrl*, 4> fields_{};  // #, R, G, B
};
