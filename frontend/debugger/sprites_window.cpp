/*
 * Shows one sprite's attributes and picture, and lets six check boxes change single attribute bits
 * in emulated memory. The number box is the only record of which sprite is chosen: the spin button
 * writes into it, and its change event clamps the number, brings the spin button into line and
 * refreshes the view. UpdateView copies what it needs from sprite memory under the emulation lock
 * and fills the controls after releasing it. A box click writes straight to memory and leaves the
 * controls as they are.
 */
#include "frontend/debugger/sprites_window.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include <algorithm>
#include <charconv>
#include <optional>

#include "core/machine/emulator.h"
#include "frontend/app/app.h"
#include "frontend/debugger/pixel_view.h"

namespace {

constexpr u32 kOamAddress = 0x07000000;

// The value fields in their order on screen, with their labels.
struct Field {
    int id;
    const char* label;
};
constexpr Field kFields[] = {
    {SpritesView::kPosition, "position:"}, {SpritesView::kSize, "size:"}, {SpritesView::kPalette, "palette:"},
    {SpritesView::kName, "name:"},         {SpritesView::kPriority, "priority:"}, {SpritesView::kMap, "map:"},
    {SpritesView::kHdx, "hdx:"},           {SpritesView::kHdy, "hdy:"},   {SpritesView::kVdx, "vdx:"},
    {SpritesView::kVdy, "vdy:"},
};

// The attribute bits behind the six boxes.
struct Bit {
    int id;
    const char* caption;
    u32 attribute;  // 0 or 1
    u16 mask;
};
constexpr Bit kBits[6] = {
    {SpritesView::kMosaic, "mosaic", 0, 1u << 12}, {SpritesView::kDoubleSize, "double size", 0, 1u << 9},
    {SpritesView::kFlipX, "flip x", 1, 1u << 12},  {SpritesView::kFlipY, "flip y", 1, 1u << 13},
    {SpritesView::kSemi, "semi", 0, 1u << 10},     {SpritesView::kRotScale, "rot/scale", 0, 1u << 8},
};

// An affine parameter (8.8 fixed point) with two decimals, whatever the
// locale.
wxString Decimal(s16 parameter) {
    // The buffer is ample, since the longest result is "-128.00". A parameter of 384 gives 384 /
    // 256 = "1.50".
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, parameter / 256.0, std::chars_format::fixed, 2);
    return wxString(text, static_cast<size_t>(result.ptr - text));
}

void SetField(wxTextCtrl* field, const wxString& text) {
    // ChangeValue raises no text event, and skipping equal text leaves a selection in the field
    // undisturbed during refreshes.
    if (field->GetValue() != text) field->ChangeValue(text);
}

// The number in a box of digits, saturated well above the last sprite;
// none for an empty box or one with other characters.
std::optional<u32> BoxNumber(const wxString& text) {
    if (text.empty()) return std::nullopt;
    u32 value = 0;
    for (wxUniChar c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Clamping at every digit keeps the product at 10009 or less, so a long run of digits
        // cannot overflow: 9999 goes 9, 99, 999, 1000.
        value = std::min<u32>(value * 10 + static_cast<u32>(c - '0'), 1000);
    }
    return value;
}

bool CartridgeLoaded() {
    EmuApp* app = EmuApp::Instance();
    return app != nullptr && app->Rom;
}

}  // namespace

SpritesView::SpritesView(wxWindow* parent, ToolWindow& window) : ToolView(parent, window) {
    const int gap = FromDIP(4);

    number_ = new wxTextCtrl(this, kNumber, "0", wxDefaultPosition, wxDefaultSize, 0,
                             wxTextValidator(wxFILTER_DIGITS));
    number_->SetInitialSize(wxSize(GetTextExtent("0000").x + FromDIP(16), -1));
    spin_ = new wxSpinButton(this, kSpin, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    spin_->SetRange(0, static_cast<int>(kLastSprite));
    spin_->SetValue(0);
    auto* chooser = new wxBoxSizer(wxHORIZONTAL);
    chooser->Add(number_, 0, wxALIGN_CENTER_VERTICAL);
    chooser->Add(spin_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, gap);

    picture_ = new PixelView(this, kPicture, emu::kSpriteImageSize, emu::kSpriteImageSize);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(chooser, 0, wxBOTTOM, gap * 2);
    left->Add(picture_);

    auto* grid = new wxFlexGridSizer(2, wxSize(gap, gap));
    for (const Field& f : kFields) {
        grid->Add(new wxStaticText(this, wxID_ANY, f.label), 0, wxALIGN_CENTER_VERTICAL);
        auto* field = new wxTextCtrl(this, f.id, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
        field->SetInitialSize(wxSize(GetTextExtent("1/16 (16)__").x + FromDIP(16), -1));
        grid->Add(field);
    }

    auto* boxes = new wxGridSizer(2, wxSize(gap * 2, gap));
    for (size_t i = 0; i < boxes_.size(); ++i) {
        boxes_[i] = new wxCheckBox(this, kBits[i].id, kBits[i].caption);
        boxes->Add(boxes_[i]);
    }

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left, 0, wxALL, gap * 2);
    top->Add(grid, 0, wxTOP | wxRIGHT | wxBOTTOM, gap * 2);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(top);
    column->Add(boxes, 0, wxLEFT | wxRIGHT | wxBOTTOM, gap * 2);
    SetSizer(column);

    // Bound last, because the handlers use the controls created above.
    Bind(wxEVT_TEXT, &SpritesView::OnNumberChanged, this, kNumber);
    Bind(wxEVT_SPIN, &SpritesView::OnSpin, this, kSpin);
    for (const Bit& b : kBits) Bind(wxEVT_CHECKBOX, &SpritesView::OnBoxClicked, this, b.id);
}

// An empty or non-numeric box stands for sprite 0, so callers always get a number within range.
u32 SpritesView::SpriteNumber() const { return std::min(BoxNumber(number_->GetValue()).value_or(0), kLastSprite); }

void SpritesView::UpdateView() {
    const u32 n = SpriteNumber();
    u16 attr[3];
    s16 affine[4];
    bool map1d = false;
    std::array<u16, emu::kSpriteImageSize * emu::kSpriteImageSize> image{};
    {
        // Held for the reads and the drawing together, so that the attributes, the parameters and
        // the picture belong to the same moment.
        emu::EmulationLock lock;
        const std::span<const u8> oam = emu::Oam();
        // Halfwords are stored low byte first.
        auto half = [&](u32 offset) { return static_cast<u16>(oam[offset] | oam[offset + 1] << 8); };
        for (u32 i = 0; i < 3; ++i) attr[i] = half(8 * n + 2 * i);
        // Bits 9 to 13 of attribute 1 select one of 32 parameter groups. A group's four values sit
        // in the last halfword of four consecutive 8-byte entries: group 2 is read at offsets 70,
        // 78, 86 and 94.
        const u32 group = (attr[1] >> 9) & 31;
        for (u32 i = 0; i < 4; ++i) affine[i] = static_cast<s16>(half(32 * group + 8 * i + 6));
        map1d = (emu::IoRegRead16(0) & 0x40) != 0;
        // Declared before the draw so that it spans it; being declared after the lock, it is also
        // destroyed while the lock is still held.
        emu::ScopedRendererState keep;
        emu::DrawOamSprite(image.data(), n);
    }

    auto field = [this](int id) { return static_cast<wxTextCtrl*>(FindWindow(id)); };
    // Shape 3 has no size, so SpriteSizeOf is asked only about the other three.
    if ((attr[0] >> 14) == 3) {
        SetField(field(kSize), "prohibited");
    } else {
        const emu::SpriteSize size = emu::SpriteSizeOf(attr[0], attr[1]);
        SetField(field(kSize), wxString::Format("%u x %u", size.width, size.height));
    }
    // The raw unsigned fields, x in 9 bits and y in 8: a sprite 8 pixels left of the screen shows
    // x as 504.
    SetField(field(kPosition), wxString::Format("%u , %u", attr[1] & 0x1FFu, attr[0] & 0xFFu));
    // Palettes are counted from 1 here, so a stored 0 reads "1/16 (16)" and a stored 15 reads
    // "16/16 (16)".
    SetField(field(kPalette),
             (attr[0] & 0x2000) ? wxString("1/1 (256)") : wxString::Format("%u/16 (16)", (attr[2] >> 12) + 1u));
    SetField(field(kName), wxString::Format("%u", attr[2] & 0x3FFu));
    SetField(field(kPriority), wxString::Format("%u", (attr[2] >> 10) & 3u));
    // Setting a box from code raises no check box event, so a refresh does not write back to
    // sprite memory.
    for (size_t i = 0; i < boxes_.size(); ++i) boxes_[i]->SetValue((attr[kBits[i].attribute] & kBits[i].mask) != 0);
    const bool rotScale = (attr[0] & 0x100) != 0;
    constexpr int kAffineFields[4] = {kHdx, kHdy, kVdx, kVdy};
    for (size_t i = 0; i < 4; ++i) SetField(field(kAffineFields[i]), rotScale ? Decimal(affine[i]) : wxString());
    // The flip bits, 12 and 13 of attribute 1, are part of the parameter group number while
    // rot/scale is on, so changing them then would select another group instead of flipping.
    for (int id : {kFlipX, kFlipY}) FindWindow(id)->Enable(!rotScale);
    SetField(field(kMap), map1d ? "1D" : "2D");

    // All rows are converted before the picture is shown. The image is packed, so row y starts at
    // y times the image width.
    for (u32 y = 0; y < emu::kSpriteImageSize; ++y)
        picture_->ConvertRow(static_cast<int>(y), image.data() + y * emu::kSpriteImageSize);
    picture_->ShowPixels();
}

void SpritesView::OnNumberChanged(wxCommandEvent&) {
    // Clamped at every change, not only when the box loses the focus.
    if (const auto typed = BoxNumber(number_->GetValue()); typed && *typed > kLastSprite) {
        // ChangeValue rather than SetValue, so that the correction does not raise another text
        // event and re-enter this handler.
        number_->ChangeValue(wxString::Format("%u", kLastSprite));
        number_->SetInsertionPointEnd();
    }
    const int n = static_cast<int>(SpriteNumber());
    if (spin_->GetValue() != n) spin_->SetValue(n);
    // Without a cartridge the number and spin button still follow each other, but this handler
    // leaves the view alone.
    if (CartridgeLoaded()) UpdateView();
}

// SetValue raises the text event, which is what makes a click on the arrows reach OnNumberChanged
// and refresh the view.
void SpritesView::OnSpin(wxSpinEvent& event) { number_->SetValue(wxString::Format("%d", event.GetPosition())); }

void SpritesView::OnBoxClicked(wxCommandEvent& event) {
    for (const Bit& b : kBits) {
        if (b.id != event.GetId()) continue;
        // Exactly this bit of the sprite in the box, as stored now.
        const u32 address = kOamAddress + 8 * SpriteNumber() + 2 * b.attribute;
        // Spans both the read and the write, so that emulation cannot change the halfword in
        // between and have its change overwritten. For sprite 3 and attribute 1 the address is
        // 0x07000000 + 24 + 2 = 0x0700001A.
        emu::EmulationLock lock;
        const u16 value = emu::Peek16(address).value_or(0);
        emu::Poke16(address, event.IsChecked() ? static_cast<u16>(value | b.mask) : static_cast<u16>(value & ~b.mask));
    }
}
