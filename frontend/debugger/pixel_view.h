// The pictures of the graphics windows: a fixed-size control that owns a
// buffer of 32-bit pixels (rows top to bottom) and shows it at 1:1. The
// buffer is the picture's only truth: the windows read colours back from it,
// never from the screen.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

#include <span>
#include <vector>

#include "core/types.h"

// A BGR555 colour (red in bits 0-4; bit 15 plays no part) as an opaque
// 32-bit pixel: red in bits 19-23, green in bits 11-15, blue in bits 3-7,
// the three low bits of each component 0, the top byte 0xFF.
constexpr u32 PixelFromBgr555(u16 c) {
    const u32 v = c;
    return 0xFF000000u | (((v << 19) | ((v & 0x3E0) << 6) | ((v & 0x7C00) >> 7)) & 0x00FFFFFFu);
}
// The components of a pixel (0-255 each).
constexpr u32 PixelRed(u32 pixel) { return (pixel >> 16) & 0xFF; }
constexpr u32 PixelGreen(u32 pixel) { return (pixel >> 8) & 0xFF; }
constexpr u32 PixelBlue(u32 pixel) { return pixel & 0xFF; }

class PixelView : public wxWindow {
public:
    PixelView(wxWindow* parent, int id, int width, int height);

    int PictureWidth() const { return width_; }
    int PictureHeight() const { return height_; }
    // The buffer, black until it is first drawn into.
    std::span<u32> Pixels() { return pixels_; }
    std::span<const u32> Pixels() const { return pixels_; }
    u32 PixelAt(int x, int y) const { return pixels_[static_cast<size_t>(y * width_ + x)]; }
    // Row y from width BGR555 colours.
    void ConvertRow(int y, const u16* colours);
    // Shows the buffer as it is now (call after drawing into it).
    void ShowPixels();

private:
    void OnPaint(wxPaintEvent& event);

    int width_, height_;
    std::vector<u32> pixels_;
    wxBitmap bitmap_;
};
