/*
 * Turns the pixel buffer into a bitmap on request and paints from that bitmap alone, so what is
 * drawn into the buffer stays unseen until ShowPixels runs.
 */
#include "frontend/debugger/pixel_view.h"

#include <wx/dcclient.h>
#include <wx/image.h>

PixelView::PixelView(wxWindow* parent, int id, int width, int height)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(width, height), wxBORDER_NONE),
      width_(width),
      height_(height),
      pixels_(static_cast<size_t>(width * height), PixelFromBgr555(0)) {
    // Screen pixels, whatever the scale of the rest of the window.
    SetMinSize(wxSize(width, height));
    SetMaxSize(wxSize(width, height));
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &PixelView::OnPaint, this);
    ShowPixels();
}

void PixelView::ConvertRow(int y, const u16* colours) {
    // y must lie within the picture, and colours must hold at least width_ entries.
    u32* out = pixels_.data() + static_cast<size_t>(y * width_);
    for (int x = 0; x < width_; ++x) out[x] = PixelFromBgr555(colours[x]);
}

void PixelView::ShowPixels() {
    wxImage image(width_, height_, false);
    unsigned char* rgb = image.GetData();
    // wxImage wants three bytes a pixel in the order red, green, blue, so the top byte of the
    // pixel is dropped.
    for (u32 p : pixels_) {
        *rgb++ = static_cast<unsigned char>(PixelRed(p));
        *rgb++ = static_cast<unsigned char>(PixelGreen(p));
        *rgb++ = static_cast<unsigned char>(PixelBlue(p));
    }
    bitmap_ = wxBitmap(image);
    Refresh(false);
}

void PixelView::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (bitmap_.IsOk()) dc.DrawBitmap(bitmap_, 0, 0, false);
}
