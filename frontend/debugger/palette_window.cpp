/*
 * Draws the two halves of a copy of palette RAM as colour grids and reads the entry under the
 * mouse pointer back out of the drawn pixels. UpdateView holds the emulation lock just for the
 * copy, draws both pictures and then refreshes the readout, so a resting pointer sees new colours
 * too. Mouse events over the view or its pictures end in the same readout, with screen coordinates
 * as the common form.
 */
#include "frontend/debugger/palette_window.h"

#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "core/machine/emulator.h"
#include "frontend/debugger/pixel_view.h"

namespace {

constexpr u32 kEntries = 256;

// The colours of one palette (256 BGR555 entries) as its 16 x 16 grid.
void DrawPalette(PixelView& view, const u8* palette) {
    std::span<u32> pixels = view.Pixels();
    for (u32 i = 0; i < kEntries; ++i) {
        // Entries are stored low byte first: the bytes 0xFF 0x03 give 0x03FF, red 31 and green 31,
        // hence the pixel 0xFFF8F800.
        const u32 pixel = PixelFromBgr555(static_cast<u16>(palette[2 * i] | palette[2 * i + 1] << 8));
        // Entry 37 is in column 5 of row 2, so its square starts at x 40, y 16.
        const u32 left = (i % 16) * PaletteView::kSquare, top = (i / 16) * PaletteView::kSquare;
        for (u32 y = top; y < top + PaletteView::kSquare; ++y)
            for (u32 x = left; x < left + PaletteView::kSquare; ++x) pixels[y * PaletteView::kPictureSize + x] = pixel;
    }
    view.ShowPixels();
}

void SetField(wxTextCtrl* field, const wxString& text) {
    // ChangeValue sends no text event, and a field that already shows the text is left alone,
    // since the readout runs on every mouse move.
    if (field->GetValue() != text) field->ChangeValue(text);
}

}  // namespace

PaletteView::PaletteView(wxWindow* parent, ToolWindow& window) : ToolView(parent, window) {
    const int gap = FromDIP(4);

    auto picture = [&](const char* caption, int id, PixelView** view) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, caption);
        *view = new PixelView(box->GetStaticBox(), id, kPictureSize, kPictureSize);
        box->Add(*view, 0, wxALL, gap);
        // Entering a picture moves the pointer onto a colour as well.
        (*view)->Bind(wxEVT_MOTION, &PaletteView::OnMouseMove, this);
        (*view)->Bind(wxEVT_ENTER_WINDOW, &PaletteView::OnMouseMove, this);
        return box;
    };

    auto* colour = new wxStaticBoxSizer(wxVERTICAL, this, "Color");
    auto* grid = new wxFlexGridSizer(2, wxSize(gap, gap));
    constexpr const char* kLabels[] = {"#:", "R:", "G:", "B:"};
    for (size_t i = 0; i < fields_.size(); ++i) {
        grid->Add(new wxStaticText(colour->GetStaticBox(), wxID_ANY, kLabels[i]), 0, wxALIGN_CENTER_VERTICAL);
        fields_[i] = new wxTextCtrl(colour->GetStaticBox(), kEntry + static_cast<int>(i), "", wxDefaultPosition,
                                    wxDefaultSize, wxTE_READONLY);
        fields_[i]->SetInitialSize(wxSize(GetTextExtent("0x00 ").x + FromDIP(16), -1));
        grid->Add(fields_[i]);
    }
    colour->Add(grid, 0, wxALL, gap);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(picture("Backgrounds", kBgPicture, &bg_), 0, wxALL, gap);
    row->Add(picture("Sprites", kObjPicture, &obj_), 0, wxTOP | wxBOTTOM | wxRIGHT, gap);
    row->Add(colour, 0, wxTOP | wxBOTTOM | wxRIGHT, gap);
    SetSizer(row);

    // Mouse events do not climb to the parent window, so the view needs this binding besides those
    // of its pictures.
    Bind(wxEVT_MOTION, &PaletteView::OnMouseMove, this);
}

void PaletteView::UpdateView() {
    std::array<u8, 0x400> palette;
    {
        emu::EmulationLock lock;
        const std::span<const u8> ram = emu::PaletteRam();
        std::copy(ram.begin(), ram.begin() + palette.size(), palette.begin());
    }
    DrawPalette(*bg_, palette.data());
    // 256 entries of two bytes put the sprite half at byte 0x200.
    DrawPalette(*obj_, palette.data() + 0x200);
    ReadOut(wxGetMousePosition());
}

void PaletteView::ReadOut(const wxPoint& screenPosition) {
    for (PixelView* view : {bg_, obj_}) {
        const wxPoint p = view->ScreenToClient(screenPosition);
        if (p.x < 0 || p.y < 0 || p.x >= kPictureSize || p.y >= kPictureSize) continue;
        const u32 pixel = view->PixelAt(p.x, p.y);
        // A square is eight pixels wide: the point (43, 20) gives column 5 and row 2, thus 5 + 32
        // = entry 37.
        SetField(fields_[0], wxString::Format("%u", static_cast<unsigned>((p.x >> 3) + ((p.y >> 3) << 4))));
        // The pixel holds the five bits at the top of the component's byte, so 0xF8 shows as 0x1F.
        SetField(fields_[1], wxString::Format("0x%.2X", PixelRed(pixel) >> 3));
        SetField(fields_[2], wxString::Format("0x%.2X", PixelGreen(pixel) >> 3));
        SetField(fields_[3], wxString::Format("0x%.2X", PixelBlue(pixel) >> 3));
        return;
    }
}

void PaletteView::OnMouseMove(wxMouseEvent& event) {
    const auto* source = static_cast<wxWindow*>(event.GetEventObject());
    // The position is relative to the window that sent the event, which may be a picture or the
    // view itself.
    ReadOut(source != nullptr ? source->ClientToScreen(event.GetPosition()) : wxGetMousePosition());
    event.Skip();
}
