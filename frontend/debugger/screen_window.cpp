#include "frontend/debugger/screen_window.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>

#include "core/machine/emulator.h"
#include "frontend/app/app.h"
#include "frontend/debugger/pixel_view.h"

namespace {

constexpr const char* kBoxCaptions[8] = {"background 0", "background 1", "background 2", "background 3",
                                         "sprites",      "window 0",     "window 1",     "sprite window"};

// What the renderer draws into, kept for the whole run: in modes 6 and 7
// nothing is drawn and the rows keep what they held.
u16 ScreenLayerImage[emu::kScreenHeight][emu::kScreenWidth];

// The layers a mode leaves to the boxes.
emu::LayerSet ModeLayers(u32 mode) {
    switch (mode) {
        case 1: return emu::kLayerAll & ~emu::kLayerBg3;
        case 2: return emu::kLayerAll & ~(emu::kLayerBg0 | emu::kLayerBg1);
        default: return emu::kLayerAll;
    }
}

}  // namespace

ScreenView::ScreenView(wxWindow* parent, ToolWindow& window) : ToolView(parent, window) {
    const int gap = FromDIP(4);
    auto* column = new wxBoxSizer(wxVERTICAL);
    for (size_t i = 0; i < boxes_.size(); ++i) {
        boxes_[i] = new wxCheckBox(this, kFirstBox + static_cast<int>(i), kBoxCaptions[i]);
        column->Add(boxes_[i], 0, wxBOTTOM, gap);
    }
    picture_ = new PixelView(this, kPicture, emu::kScreenWidth, emu::kScreenHeight);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(picture_, 0, wxALL, gap * 2);
    row->Add(column, 0, wxTOP | wxRIGHT | wxBOTTOM, gap * 2);
    SetSizer(row);

    Bind(wxEVT_CHECKBOX, &ScreenView::OnBoxClicked, this, kFirstBox, kLastBox);
}

void ScreenView::UpdateView() {
    emu::LayerSet boxes = 0;
    for (size_t i = 0; i < boxes_.size(); ++i)
        if (boxes_[i]->GetValue()) boxes |= 1u << i;
    {
        emu::EmulationLock lock;
        const u32 mode = emu::IoRegRead16(0) & 7;
        const emu::LayerSet layers = boxes & ModeLayers(mode);
        // The renderer's line state goes back as it was, so the frame being
        // drawn goes on undisturbed; the reference points of the affine
        // backgrounds move on row by row as in a frame.
        emu::ScopedRendererState keep;
        for (u32 y = 0; y < emu::kScreenHeight && mode < 6; ++y) {
            if (mode < 3)
                emu::ComposeTiledLine(ScreenLayerImage[y], y, layers);
            else
                emu::ComposeBitmapLine(ScreenLayerImage[y], y, layers);
            emu::AdvanceComposeLine();
        }
    }
    for (u32 y = 0; y < emu::kScreenHeight; ++y) picture_->ConvertRow(static_cast<int>(y), ScreenLayerImage[y]);
    picture_->ShowPixels();
}

void ScreenView::OnBoxClicked(wxCommandEvent&) {
    EmuApp* app = EmuApp::Instance();
    if (app != nullptr && app->Rom) UpdateView();
}
