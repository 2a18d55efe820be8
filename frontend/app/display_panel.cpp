/*
 * Holds the picture in pixels_ and paints it when wx asks. ConvertFrame and Fill only write that
 * array; Blit requests a repaint, and OnPaint later draws whatever the array holds by then, so
 * several conversions before one paint show only the last.
 */
#include "frontend/app/display_panel.h"

#include <cairo.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>

#include <memory>

DisplayPanel::DisplayPanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(kWidth, kHeight), wxBORDER_NONE | wxWANTS_CHARS) {
    // Every pixel is painted: no background to erase first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Fill(0xFF000000u);
    Bind(wxEVT_PAINT, &DisplayPanel::OnPaint, this);
}

void DisplayPanel::ConvertFrame(std::span<const u16> frame) {
    // A short frame leaves the remaining pixels as they were; a long one is cut.
    const size_t n = std::min(frame.size(), pixels_.size());
    for (size_t i = 0; i < n; ++i) pixels_[i] = PixelToArgb(frame[i]);
}

void DisplayPanel::Fill(u32 argb) { pixels_.fill(argb | 0xFF000000u); }

void DisplayPanel::Blit() { Refresh(false); }

void DisplayPanel::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (cr == nullptr) return;
    // The pixels are cairo's own 32-bit format already (0xXXRRGGBB in host
    // order, a row after the other).
    static_assert(kWidth * 4 == 960);
    // The surface uses pixels_ in place without a copy, so it must not outlive the array.
    cairo_surface_t* frame = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels_.data()),
                                                                 CAIRO_FORMAT_RGB24, kWidth, kHeight, kWidth * 4);
    const wxSize size = GetClientSize();
    cairo_save(cr);
    // A client area of 480 x 320 gives a factor of 2 both ways; other shapes stretch the picture
    // unevenly.
    cairo_scale(cr, static_cast<double>(size.x) / kWidth, static_cast<double>(size.y) / kHeight);
    cairo_set_source_surface(cr, frame, 0, 0);
    // The filter belongs to the source pattern, so it is set after the source.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(frame);
}
