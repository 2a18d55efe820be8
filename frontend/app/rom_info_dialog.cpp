/*
 * Shows the fields of a cartridge header as read-only text, with a verdict on the header below
 * them. The constructor does all the work: it turns each field that lies within the image into
 * text, then builds one label and one text box per field and sizes the dialog around them. Nothing
 * is read again later, so the dialog shows the header as it was when opened.
 */
#include "frontend/app/rom_info_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

#include "frontend/app/helpers.h"

namespace {

// Header fields by offset and length; a field the image does not hold
// whole stays empty.
bool Holds(const emu::RomHeader& h, u32 offset, u32 length) { return h.size >= offset + length; }

// Bytes as text up to the first zero byte, one character per byte.
wxString BytesAsText(const u8* bytes, size_t count) {
    std::string text;
    for (size_t i = 0; i < count && bytes[i] != 0; ++i) text += static_cast<char>(bytes[i]);
    // ISO 8859-1 maps every byte value to a character, so bytes outside ASCII cannot make the
    // conversion fail as they could with UTF-8.
    return wxString(text.data(), wxConvISO8859_1, text.size());
}

wxString Hex(u32 value, int width) { return wxString::FromUTF8(NumberToHex(value, width)); }

}  // namespace

RomInfoDialog::RomInfoDialog(wxWindow* parent, const std::optional<emu::RomHeader>& header)
    : wxDialog(parent, wxID_ANY, "Velko Information") {
    struct Field {
        int id;
        const char* label;
        wxString value;
    };
    // The assignments below address these entries by index, so the order here and the indices
    // there must change together.
    Field fields[] = {
        {kTitle, "Game Title", {}},    {kGameCode, "Game Code", {}},     {kDeveloper, "Developer", {}},
        {kVersion, "Version", {}},     {kUnitCode, "Unit code", {}},     {kDeviceType, "Device type", {}},
        {kComplement, "Complement", {}}, {kChecksum, "Checksum", {}},
    };
    wxString verdict;
    if (header) {
        const emu::RomHeader& h = *header;
        // Title and game code are cut short rather than left out when the image ends inside them:
        // a size of 0xA5 gives at most 5 title characters. The size test comes first because the
        // unsigned subtraction would wrap for a smaller image.
        if (h.size > 0xA0) fields[0].value = BytesAsText(h.title.data(), std::min<size_t>(12, h.size - 0xA0));
        if (h.size > 0xAC) fields[1].value = BytesAsText(h.gameCode.data(), std::min<size_t>(4, h.size - 0xAC));
        if (Holds(h, 0xB0, 2)) fields[2].value = Hex(h.makerCode, 4);
        if (Holds(h, 0xBC, 1)) fields[3].value = Hex(h.version, 2);
        if (Holds(h, 0xB3, 1)) fields[4].value = Hex(h.unitCode, 2);
        if (Holds(h, 0xB4, 1)) fields[5].value = Hex(h.deviceType, 2);
        if (Holds(h, 0xBD, 1)) fields[6].value = Hex(h.complement, 2);
        if (Holds(h, 0xBE, 2)) fields[7].value = Hex(h.checksum, 4);
        verdict = h.headerOk ? "Header OK !" : "Bad Header !";
    }

    auto* grid = new wxFlexGridSizer(2, wxSize(ConvertDialogToPixels(wxSize(6, 3))));
    grid->AddGrowableCol(1);
    // Dialog units follow the dialog's font, so the boxes grow with it.
    const int valueWidth = ConvertDialogToPixels(wxSize(90, 0)).x;
    for (const Field& f : fields) {
        grid->Add(new wxStaticText(this, wxID_ANY, f.label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(new wxTextCtrl(this, f.id, f.value, wxDefaultPosition, wxSize(valueWidth, -1), wxTE_READONLY), 1,
                  wxEXPAND);
    }
    auto* top = new wxBoxSizer(wxVERTICAL);
    const int margin = ConvertDialogToPixels(wxSize(7, 7)).x;
    top->Add(grid, 0, wxEXPAND | wxALL, margin);
    top->Add(new wxStaticText(this, kVerdict, verdict, wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL),
             0, wxEXPAND | wxLEFT | wxRIGHT, margin);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    top->Add(ok, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, margin);
    // Comes after the last control is added, because the dialog's size is worked out from what the
    // sizer holds; centring then uses that size.
    SetSizerAndFit(top);
    CentreOnParent();
}
