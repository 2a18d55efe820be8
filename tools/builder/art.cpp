/*
 * Paints the builder's pictures at run time through wxGraphicsContext, with no image files to
 * load. One helper draws the cartridge at a wanted size; the icon bundle takes it at three sizes,
 * and the banner sets it on a gradient beside the title and the version.
 */
#include "tools/builder/art.h"

#include <wx/dcmemory.h>
#include <wx/graphics.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// A cartridge: a rounded grey body, a notch at its top and a label.
wxBitmap Cartridge(int side) {
    wxImage image(side, side);
    image.InitAlpha();
    // Alpha starts at zero, so whatever the shapes leave uncovered, such as the corners, stays
    // transparent.
    std::memset(image.GetAlpha(), 0, static_cast<size_t>(side * side));
    wxBitmap bitmap(image);
    {
        // The end of this block destroys the context, then the DC, so the drawing is finished and
        // the bitmap released before it is returned.
        wxMemoryDC dc(bitmap);
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
        // Shapes are laid out on a 16-unit grid: at side 32, s is 2 and the body is 26 by 28
        // pixels at (3, 2).
        const double s = side / 16.0;
        gc->SetPen(wxPen(wxColour(40, 40, 48), std::max(1, side / 16)));
        gc->SetBrush(wxBrush(wxColour(150, 152, 160)));
        gc->DrawRoundedRectangle(1.5 * s, 1 * s, 13 * s, 14 * s, 1.5 * s);
        gc->SetBrush(wxBrush(wxColour(70, 72, 84)));
        gc->DrawRectangle(4 * s, 1 * s, 8 * s, 1.5 * s);
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(wxBrush(wxColour(230, 120, 30)));
        gc->DrawRoundedRectangle(3.5 * s, 4 * s, 9 * s, 7 * s, 0.8 * s);
        gc->SetBrush(wxBrush(wxColour(255, 250, 235)));
        gc->DrawRectangle(5 * s, 6 * s, 6 * s, 1 * s);
        gc->DrawRectangle(5 * s, 8 * s, 4 * s, 1 * s);
    }
    return bitmap;
}

}  // namespace

wxIconBundle BuilderIcons() {
    wxIconBundle icons;
    for (int side : {16, 32, 48}) {
        wxIcon icon;
        icon.CopyFromBitmap(Cartridge(side));
        icons.AddIcon(icon);
    }
    return icons;
}

wxBitmap BuilderBanner(const wxSize& size) {
    wxBitmap bitmap(size);
    wxMemoryDC dc(bitmap);
    dc.GradientFillLinear(wxRect(size), wxColour(24, 52, 104), wxColour(36, 130, 150), wxEAST);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    const int h = size.y;
    // A banner 64 high gets a 48-pixel cartridge with 8 pixels free to its left, above and below.
    const wxBitmap cart = Cartridge(std::max(16, h * 3 / 4));
    gc->DrawBitmap(cart, h / 8.0, (h - cart.GetHeight()) / 2.0, cart.GetWidth(), cart.GetHeight());

    wxFont title(wxFontInfo(wxSize(0, std::max(10, h * 9 / 20))).Bold().Family(wxFONTFAMILY_SWISS));
    gc->SetFont(title, *wxWHITE);
    double w, th, descent, leading;
    gc->GetTextExtent("Tavik ROM Builder", &w, &th, &descent, &leading);
    const double x = h / 8.0 + cart.GetWidth() + h / 4.0;
    gc->DrawText("Tavik ROM Builder", x, (h - th) / 2.0);
    wxFont version(wxFontInfo(wxSize(0, std::max(8, h / 3))).Family(wxFONTFAMILY_SWISS));
    gc->SetFont(version, wxColour(200, 225, 235));
    double vw, vh;
    gc->GetTextExtent("V1.0", &vw, &vh, &descent, &leading);
    // The second GetTextExtent has replaced descent, so this is the version's own: its box ends
    // half of that above the bottom of the title's.
    gc->DrawText("V1.0", x + w + h / 4.0, (h - th) / 2.0 + th - vh - descent / 2);
    return bitmap;
}
