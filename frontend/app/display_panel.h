// The picture: the emulated 240x160 screen converted to 32-bit pixels and
// painted stretched over the panel with nearest-neighbour scaling.
#pragma once

#include <wx/panel.h>

#include <array>
#include <span>

#include "core/types.h"

// One BGR555 frame-buffer pixel as an opaque 0xAARRGGBB pixel: each 5-bit
// component in the top bits of its byte; bit 15 (the renderer's blend mark)
// is ignored.
constexpr u32 PixelToArgb(u16 p) {
    return 0xFF000000u | (static_cast<u32>(p & 0x1F) << 19) | (static_cast<u32>(p & 0x3E0) << 6) |
           (static_cast<u32>(p & 0x7C00) >> 7);
}

class DisplayPanel : public wxPanel {
public:
    static constexpr int kWidth = 240;
    static constexpr int kHeight = 160;

    explicit DisplayPanel(wxWindow* parent);

    // Converts a whole frame (kWidth x kHeight pixels, top row first).
    void ConvertFrame(std::span<const u16> frame);
    // Every pixel one colour.
    void Fill(u32 argb);
    // Shows what was converted last.
    void Blit();

    const std::array<u32, kWidth * kHeight>& Pixels() const { return pixels_; }

private:
    void OnPaint(wxPaintEvent& event);

    std::array<u32, kWidth * kHeight> pixels_{};
};
