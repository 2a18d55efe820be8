#include "frontend/app/display_panel.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include <memory>

DisplayPanel::DisplayPanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(kWidth, kHeight), wxBORDER_NONE | wxWANTS_CHARS) {
    // Every pixel is painted: no background to erase first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Fill(0xFF000000u);
    Bind(wxEVT_PAINT, &DisplayPanel::OnPaint, this);
}

void DisplayPanel::ConvertFrame(std::span<const u16> frame) {
    const size_t n = std::min(frame.size(), pixels_.size());
    for (size_t i = 0; i < n; ++i) pixels_[i] = PixelToArgb(frame[i]);
}

void DisplayPanel::Fill(u32 argb) { pixels_.fill(argb | 0xFF000000u); }

void DisplayPanel::Blit() { Refresh(false); }

void DisplayPanel::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    wxImage image(kWidth, kHeight, false);
    unsigned char* rgb = image.GetData();
    for (u32 argb : pixels_) {
        *rgb++ = static_cast<unsigned char>(argb >> 16);
        *rgb++ = static_cast<unsigned char>(argb >> 8);
        *rgb++ = static_cast<unsigned char>(argb);
    }
    const wxBitmap bitmap(image);
    const wxSize size = GetClientSize();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;
    gc->SetInterpolationQuality(wxINTERPOLATION_NONE);
    gc->SetAntialiasMode(wxANTIALIAS_NONE);
    gc->DrawBitmap(bitmap, 0, 0, size.x, size.y);
}
