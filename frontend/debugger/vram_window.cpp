/*
 * Shows video memory on two tabs, a sheet of tiles and a background map. UpdateView calls Draw on
 * the selected page, which reads its choices straight from the controls, has the core render
 * 16-bit pixels into the page's own buffer under the emulation lock, and converts the visible part
 * into the 32-bit buffer of its VramPicture; Refresh then leads to OnPaint. Each page keeps its
 * scroll position in step with its bars, and Draw relies on that position being in range.
 * Scrolling redraws at once, while a changed choice shows at the next Draw.
 */
#include "frontend/debugger/vram_window.h"

#include <cairo.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "core/machine/emulator.h"
#include "frontend/app/display_panel.h"

namespace {

constexpr int kPictureSize = VramPicture::kSize;
constexpr u32 kBlack = 0xFF000000u;
// The scroll bars' steps: a line is one pixel row or column, a page 128.
constexpr int kPage = 128;
// The tile sheet's rows that lie below the ones shown at the top.
constexpr int kSheetScrollRows = static_cast<int>(emu::kTileSheetHeight) - kPictureSize / 2;

// The position a scroll bar event asks for, from the position before it
// (the caller keeps it inside the bar); none for the events that move
// nothing.
std::optional<int> ScrollTarget(const wxScrollEvent& event, int position) {
    // An if chain because wx assigns its event types at run time, so they cannot be case labels.
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SCROLL_LINEDOWN) return position + 1;
    if (type == wxEVT_SCROLL_LINEUP) return position - 1;
    if (type == wxEVT_SCROLL_PAGEDOWN) return position + kPage;
    if (type == wxEVT_SCROLL_PAGEUP) return position - kPage;
    // Only the thumb events take the bar's own position; line and page steps count from the
    // position the caller holds.
    if (type == wxEVT_SCROLL_THUMBTRACK || type == wxEVT_SCROLL_THUMBRELEASE) return event.GetPosition();
    return std::nullopt;
}

// A bar over the positions 0 .. last, one position per step, enabled when
// there is more than one position; the position is kept inside.
int SetBar(wxScrollBar* bar, int position, int last) {
    // A map smaller than the picture makes last negative; it then counts as 0 and the bar is
    // disabled.
    last = std::max(last, 0);
    position = std::clamp(position, 0, last);
    // The thumb is one position long, so the highest position is the range less one: last = 256
    // gives a range of 257 and positions 0 to 256.
    bar->SetScrollbar(position, 1, last + 1, kPage);
    bar->Enable(last > 0);
    return position;
}

// The wheel over a picture: a notch moves a tile row (8 rows or pixels) for
// each line the system scrolls. Positive steps go down, or right.
class WheelSteps {
public:
    // Fine wheels send parts of a notch, so the remainder is carried over. With a delta of 120 and
    // three turns of 50, the first two give 0; the third makes 150, which is one notch with 30
    // left over. At 3 lines per notch that is 24 steps, returned as -24 for a vertical wheel
    // turned away from the user. Division truncates toward zero, so negative turns behave alike.
    int Take(const wxMouseEvent& event) {
        // Also keeps the division below from dividing by zero.
        if (event.GetWheelDelta() <= 0) return 0;
        rotation_ += event.GetWheelRotation();
        const int notches = rotation_ / event.GetWheelDelta();
        rotation_ -= notches * event.GetWheelDelta();
        // Turning the wheel away from the user scrolls up; a sideways
        // wheel's positive turn goes right.
        const int lines = notches * event.GetLinesPerAction() * 8;
        return event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL ? lines : -lines;
    }

private:
    // Turn not yet used up, always less than one notch after Take has counted.
    int rotation_ = 0;
};

// The events of a bar that move it.
template <class F>
void BindScrolls(wxScrollBar* bar, F handler) {
    bar->Bind(wxEVT_SCROLL_LINEUP, handler);
    bar->Bind(wxEVT_SCROLL_LINEDOWN, handler);
    bar->Bind(wxEVT_SCROLL_PAGEUP, handler);
    bar->Bind(wxEVT_SCROLL_PAGEDOWN, handler);
    bar->Bind(wxEVT_SCROLL_THUMBTRACK, handler);
    bar->Bind(wxEVT_SCROLL_THUMBRELEASE, handler);
}

// "Base 10 (0x5000)": the number left-aligned in two columns.
wxString BaseText(int number, u32 step) { return wxString::Format("Base %-2d (0x%04X)", number, number * step); }

// A group box with its controls below each other.
wxStaticBoxSizer* Group(wxWindow* parent, const char* title) {
    return new wxStaticBoxSizer(wxVERTICAL, parent, title);
}

// The checked one of four radio buttons; 3 when none is.
u32 CheckedOf(const std::array<wxRadioButton*, 4>& buttons) {
    for (u32 i = 0; i < 3; ++i)
        if (buttons[i]->GetValue()) return i;
    return 3;
}

}  // namespace

// ---- The picture ------------------------------------------------------------------

VramPicture::VramPicture(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(kSize, kSize)), pixels_(kSize * kSize, 0) {
    // Equal minimum and maximum keep a sizer from stretching the window away from its fixed pixel
    // buffer.
    SetMinSize(wxSize(kSize, kSize));
    SetMaxSize(wxSize(kSize, kSize));
    // No background is erased before painting, which would flicker; OnPaint covers the whole area
    // itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &VramPicture::OnPaint, this);
}

void VramPicture::OnPaint(wxPaintEvent&) {
    // A paint handler must create this even when nothing gets drawn, so it comes before the early
    // return.
    wxPaintDC dc(this);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (cr == nullptr) return;
    // 0xAARRGGBB in host order is cairo's own pixel format.
    cairo_surface_t* picture = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels_.data()),
                                                                   CAIRO_FORMAT_RGB24, kSize, kSize, kSize * 4);
    // The surface uses pixels_ in place, without a copy, so the vector must not be resized while
    // the surface lives. It is made anew for each paint and so sees the latest pixels. The format
    // ignores the top byte, so the zeros of a new picture show as black.
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    // Gives up this function's reference only; the context keeps its own for as long as the
    // picture is its source.
    cairo_surface_destroy(picture);
}

// ---- The tile page ----------------------------------------------------------------

VramTilePage::VramTilePage(wxWindow* parent)
    : wxPanel(parent, wxID_ANY), sheet_(emu::kTileSheetWidth * emu::kTileSheetHeight) {
    const int gap = FromDIP(4);
    picture_ = new VramPicture(this, kPicture);
    scroll_ = new wxScrollBar(this, kScrollBar, wxDefaultPosition, wxSize(-1, kPictureSize), wxSB_VERTICAL);
    // Sets the range once for the 16-colour mode, where OnColourMode only has to enable the bar.
    // SetBar enables it too, and as the page starts in 256 colours it is disabled again right
    // after.
    SetBar(scroll_, 0, kSheetScrollRows);
    scroll_->Disable();

    auto* block = Group(this, "Chr Block");
    for (int i = 0; i < 4; ++i) {
        // wxRB_GROUP on the first button starts a new group, so the blocks and the colour modes
        // are chosen independently; the first button of a group starts out checked.
        blocks_[static_cast<size_t>(i)] = new wxRadioButton(block->GetStaticBox(), kBlock0 + i, BaseText(i, 0x4000),
                                                            wxDefaultPosition, wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
        block->Add(blocks_[static_cast<size_t>(i)], 0, wxALL, gap / 2);
    }
    auto* mode = Group(this, "Color Mode");
    colour256_ = new wxRadioButton(mode->GetStaticBox(), kColour256, "256", wxDefaultPosition, wxDefaultSize,
                                   wxRB_GROUP);
    auto* colour16 = new wxRadioButton(mode->GetStaticBox(), kColour16, "16");
    mode->Add(colour256_, 0, wxALL, gap / 2);
    mode->Add(colour16, 0, wxALL, gap / 2);
    auto* palette = Group(this, "Palette");
    palette_ = new wxChoice(palette->GetStaticBox(), kPalette);
    for (int i = 0; i < 16; ++i) palette_->Append(wxString::Format("Palette %d", i));
    palette_->SetSelection(0);
    // The palette choice matters only in the 16-colour mode, and the page starts in the other one.
    palette_->Disable();
    palette->Add(palette_, 0, wxEXPAND | wxALL, gap / 2);

    auto* choices = new wxBoxSizer(wxVERTICAL);
    choices->Add(block, 0, wxEXPAND | wxBOTTOM, gap);
    choices->Add(mode, 0, wxEXPAND | wxBOTTOM, gap);
    choices->Add(palette, 0, wxEXPAND);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(picture_, 0);
    row->Add(scroll_, 0, wxEXPAND | wxRIGHT, gap * 2);
    row->Add(choices, 1);
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(row, 0, wxALL, gap * 2);
    SetSizer(all);

    colour256_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnColourMode(true); });
    colour16->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnColourMode(false); });
    BindScrolls(scroll_, [this](wxScrollEvent& e) { OnScroll(e); });
    // The lambda owns the WheelSteps and is mutable so that the remainder lasts from one event to
    // the next.
    picture_->Bind(wxEVT_MOUSEWHEEL, [this, wheel = WheelSteps()](wxMouseEvent& e) mutable {
        // Taken before the checks, so turning over a disabled bar is used up and does not jump
        // later.
        const int step = wheel.Take(e);
        if (step != 0 && scroll_->IsEnabled() && e.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL)
            ScrollTo(scrollRow_ + step);
    });
}

void VramTilePage::OnColourMode(bool is256) {
    palette_->Enable(!is256);
    // The 256-colour sheet has only the rows shown at the top.
    if (is256) scrollRow_ = SetBar(scroll_, 0, kSheetScrollRows);
    // Has to follow SetBar, which enables a bar with more than one position. Going back to 16
    // colours starts at the top row.
    scroll_->Enable(!is256);
}

void VramTilePage::OnScroll(wxScrollEvent& event) {
    if (const std::optional<int> target = ScrollTarget(event, scrollRow_)) ScrollTo(*target);
}

void VramTilePage::ScrollTo(int row) {
    // The clamp keeps the rows that Draw reads inside the sheet: at the last position the lowest
    // row shown is the sheet's last.
    scroll_->SetThumbPosition(std::clamp(row, 0, kSheetScrollRows));
    // Read back from the bar, so that the two cannot disagree.
    scrollRow_ = scroll_->GetThumbPosition();
    Draw();
}

void VramTilePage::Draw() {
    const u32 block = CheckedOf(blocks_);
    const bool is256 = colour256_->GetValue();
    // With no selection wx gives -1, which becomes palette 0.
    const u32 bank = static_cast<u32>(std::max(palette_->GetSelection(), 0));
    {
        // The braces end the lock before the conversion below, which works on the page's own
        // buffer, so the emulation is held up for the rendering only. The lock is declared first
        // and therefore released last, after the renderer state guard has ended.
        emu::EmulationLock lock;
        emu::ScopedRendererState keep;
        emu::DrawTileSheet(sheet_.data(), is256, block, bank);
    }
    // Each sheet pixel becomes a square of 2 x 2.
    std::vector<u32>& pixels = picture_->Pixels();
    // Half the picture's size in rows and columns is enough, as each pixel is doubled. With
    // scrollRow_ = 8, r = 3 and x = 5, the pixel in sheet row 11, column 5 fills columns 10 and 11
    // of picture rows 6 and 7.
    for (int r = 0; r < kPictureSize / 2; ++r) {
        const u16* source = &sheet_[static_cast<size_t>((scrollRow_ + r) * static_cast<int>(emu::kTileSheetWidth))];
        u32* top = &pixels[static_cast<size_t>(2 * r * kPictureSize)];
        u32* bottom = top + kPictureSize;
        for (int x = 0; x < kPictureSize / 2; ++x) {
            const u32 argb = PixelToArgb(source[x]);
            top[2 * x] = top[2 * x + 1] = bottom[2 * x] = bottom[2 * x + 1] = argb;
        }
    }
    // Only asks for a repaint, without erasing; the pixels appear when OnPaint runs.
    picture_->Refresh(false);
}

// ---- The map page -----------------------------------------------------------------

VramMapPage::VramMapPage(wxWindow* parent) : wxPanel(parent, wxID_ANY), map_(1024 * 1024) {
    const int gap = FromDIP(4);
    picture_ = new VramPicture(this, kPicture);
    vScroll_ = new wxScrollBar(this, kVScrollBar, wxDefaultPosition, wxSize(-1, kPictureSize), wxSB_VERTICAL);
    hScroll_ = new wxScrollBar(this, kHScrollBar, wxDefaultPosition, wxSize(kPictureSize, -1), wxSB_HORIZONTAL);
    // One position each, so both bars start disabled; OnSizeChosen gives them their real ranges.
    SetBar(vScroll_, 0, 0);
    SetBar(hScroll_, 0, 0);

    auto* sizeGroup = Group(this, "Size and type");
    size_ = new wxChoice(sizeGroup->GetStaticBox(), kSize);
    // Filled in the order of kSizes, because the selection is used as an index into it.
    for (const MapSize& size : kSizes) size_->Append(size.text);
    size_->SetSelection(0);
    sizeGroup->Add(size_, 0, wxEXPAND | wxALL, gap / 2);
    auto* tileSet = Group(this, "TileSet");
    for (int i = 0; i < 4; ++i) {
        tileSets_[static_cast<size_t>(i)] =
            new wxRadioButton(tileSet->GetStaticBox(), kTileSet0 + i, BaseText(i, 0x4000), wxDefaultPosition,
                              wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
        tileSet->Add(tileSets_[static_cast<size_t>(i)], 0, wxALL, gap / 2);
    }
    auto* mapGroup = Group(this, "TileMap");
    base_ = new wxChoice(mapGroup->GetStaticBox(), kBase);
    // The entry's index is the base number, which Draw turns back into an offset: entry 10 reads
    // "0x5000" and gives 10 * 0x800 = 0x5000.
    for (int i = 0; i < 32; ++i) base_->Append(BaseText(i, 0x800));
    base_->SetSelection(0);
    mapGroup->Add(base_, 0, wxEXPAND | wxALL, gap / 2);
    auto* mode = Group(this, "Color Mode");
    colour256_ = new wxRadioButton(mode->GetStaticBox(), kColour256, "256", wxDefaultPosition, wxDefaultSize,
                                   wxRB_GROUP);
    mode->Add(colour256_, 0, wxALL, gap / 2);
    mode->Add(new wxRadioButton(mode->GetStaticBox(), kColour16, "16"), 0, wxALL, gap / 2);

    auto* choices = new wxBoxSizer(wxVERTICAL);
    choices->Add(sizeGroup, 0, wxEXPAND | wxBOTTOM, gap);
    choices->Add(tileSet, 0, wxEXPAND | wxBOTTOM, gap);
    choices->Add(mapGroup, 0, wxEXPAND | wxBOTTOM, gap);
    choices->Add(mode, 0, wxEXPAND);
    // Two columns: the picture and the vertical bar, then the horizontal bar under the picture,
    // with the last cell left empty.
    auto* view = new wxFlexGridSizer(2, 0, 0);
    view->Add(picture_);
    view->Add(vScroll_, 0, wxEXPAND);
    view->Add(hScroll_, 0, wxEXPAND);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(view, 0, wxRIGHT, gap * 2);
    row->Add(choices, 1);
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(row, 0, wxALL, gap * 2);
    SetSizer(all);

    size_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSizeChosen(); });
    BindScrolls(vScroll_, [this](wxScrollEvent& e) { OnScroll(e, true); });
    BindScrolls(hScroll_, [this](wxScrollEvent& e) { OnScroll(e, false); });
    // The wheel scrolls down the map; sideways, or with Shift held, across.
    picture_->Bind(wxEVT_MOUSEWHEEL, [this, wheel = WheelSteps()](wxMouseEvent& e) mutable {
        // Shift only changes which bar moves; the step keeps its sign, so turning the wheel away
        // from the user goes left.
        const bool vertical = e.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL && !e.ShiftDown();
        const int step = wheel.Take(e);
        if (step != 0 && (vertical ? vScroll_ : hScroll_)->IsEnabled())
            ScrollTo(vertical, (vertical ? scrollY_ : scrollX_) + step);
    });
}

// Fits both bars to the new map. A position that still exists is kept and a larger one is pulled
// in: 300 becomes 256 when 256 is the last. Without this, Draw would read beyond the smaller map's
// rows or columns.
void VramMapPage::OnSizeChosen() {
    const int sel = size_->GetSelection();
    if (sel < 0 || sel >= static_cast<int>(kSizes.size())) return;
    const MapSize& size = kSizes[static_cast<size_t>(sel)];
    // The picture never runs past the map.
    scrollY_ = SetBar(vScroll_, scrollY_, static_cast<int>(size.height) - kPictureSize);
    scrollX_ = SetBar(hScroll_, scrollX_, static_cast<int>(size.width) - kPictureSize);
}

void VramMapPage::OnScroll(wxScrollEvent& event, bool vertical) {
    if (const std::optional<int> target = ScrollTarget(event, vertical ? scrollY_ : scrollX_))
        ScrollTo(vertical, *target);
}

void VramMapPage::ScrollTo(bool vertical, int position) {
    wxScrollBar* bar = vertical ? vScroll_ : hScroll_;
    // The range less one is the last position, undoing the + 1 in SetBar; a disabled bar has range
    // 1 and stays at 0.
    bar->SetThumbPosition(std::clamp(position, 0, bar->GetRange() - 1));
    (vertical ? scrollY_ : scrollX_) = bar->GetThumbPosition();
    Draw();
}

void VramMapPage::Draw() {
    const int sel = size_->GetSelection();
    // Leaves the old picture standing when no size is selected.
    if (sel < 0 || sel >= static_cast<int>(kSizes.size())) return;
    const MapSize& size = kSizes[static_cast<size_t>(sel)];
    const u32 block = CheckedOf(tileSets_);
    const bool is256 = colour256_->GetValue();
    const u32 offset = static_cast<u32>(std::max(base_->GetSelection(), 0)) * 0x800;
    {
        // As on the tile page, the lock covers the rendering only and outlasts the state guard.
        emu::EmulationLock lock;
        emu::ScopedRendererState keep;
        emu::DrawBgMap(map_.data(), size.width, size.height, size.affine, is256, offset, block);
    }
    std::vector<u32>& pixels = picture_->Pixels();
    const int width = static_cast<int>(size.width);
    const int shownWidth = std::min(width, kPictureSize);
    const int shownHeight = std::min(static_cast<int>(size.height), kPictureSize);
    // A map smaller than the picture covers only its top left part; without the fill, pixels of a
    // larger map drawn before would remain around it.
    std::fill(pixels.begin(), pixels.end(), kBlack);
    for (int y = 0; y < shownHeight; ++y) {
        // The rows lie packed at the chosen map's width, not at the buffer's full 1024. For a
        // width of 512, scrollY_ = 8, y = 2 and scrollX_ = 16 the row starts at (8 + 2) * 512 + 16
        // = 5136.
        const u16* source = &map_[static_cast<size_t>((scrollY_ + y) * width + scrollX_)];
        u32* row = &pixels[static_cast<size_t>(y * kPictureSize)];
        for (int x = 0; x < shownWidth; ++x) row[x] = PixelToArgb(source[x]);
    }
    picture_->Refresh(false);
}

// ---- The window -------------------------------------------------------------------

VramView::VramView(wxWindow* parent, ToolWindow& window) : ToolView(parent, window) {
    tabs_ = new wxNotebook(this, kTabs);
    tilePage_ = new VramTilePage(tabs_);
    mapPage_ = new VramMapPage(tabs_);
    // The order of the pages gives them the numbers that UpdateView tests: 0 for the tiles, 1 for
    // the map.
    tabs_->AddPage(tilePage_, "Chr", true);
    tabs_->AddPage(mapPage_, "Map");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(tabs_, 1, wxEXPAND | wxALL, FromDIP(4));
    SetSizer(sizer);
}

void VramView::UpdateView() {
    // Only the page in front is drawn, which spares rendering the hidden one; after a change of
    // tab, the other page shows its earlier picture until the next refresh or scroll.
    switch (tabs_->GetSelection()) {
        case 0: tilePage_->Draw(); break;
        case 1: mapPage_->Draw(); break;
        default: break;
    }
}
