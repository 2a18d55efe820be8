/*
 * Builds the whole form in the constructor: one compressor entry already chosen and a data rate
 * row that stays greyed, above OK and Cancel. Compressor asks the wxChoice itself, so the caller
 * must read it while the dialog object still exists.
 */
#include "frontend/app/codec_dialog.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

CodecDialog::CodecDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Video Compression") {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 8));
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, "&Compressor:"), 0, wxALIGN_CENTER_VERTICAL);
    compressor_ = new wxChoice(this, kCompressorId);
    compressor_->Append("Full frames (uncompressed)");
    // A wxChoice starts with nothing selected, and GetSelection would then give wxNOT_FOUND (-1)
    // instead of 0.
    compressor_->SetSelection(0);
    grid->Add(compressor_, 1, wxEXPAND);
    // Full frames have no data rate to keep to.
    auto* rateCheck = new wxCheckBox(this, kDataRateCheckId, "&Data rate:");
    rateCheck->Disable();
    grid->Add(rateCheck, 0, wxALIGN_CENTER_VERTICAL);
    auto* rateRow = new wxBoxSizer(wxHORIZONTAL);
    auto* rate = new wxSpinCtrl(this, kDataRateId, "300", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 100000,
                                300);
    rate->Disable();
    rateRow->Add(rate, 0, wxALIGN_CENTER_VERTICAL);
    rateRow->Add(new wxStaticText(this, wxID_ANY, "KB/sec"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    grid->Add(rateRow, 0);
    top->Add(grid, 0, wxEXPAND | wxALL, 12);
    top->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    // Comes after the controls are in the sizers, since the fitted size, which CentreOnParent then
    // uses, is worked out from them.
    SetSizerAndFit(top);
    CentreOnParent();
}

int CodecDialog::Compressor() const { return compressor_->GetSelection(); }
