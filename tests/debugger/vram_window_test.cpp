// The VRAM window: its lists and scroll bars, and the known tiles and map of
// a built cartridge (tests/carts/debugger/vram_tiles.s) as it draws them.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/scrolbar.h>

#include <vector>

#include "frontend/debugger/tool_windows.h"
#include "frontend/debugger/vram_window.h"
#include "tests/debugger/debugger_fixture.h"
#include "tests/support/gui/gui_test.h"

namespace {

using gui_test::FindControl;

// The pictures' pixels of the cartridge's colours.
constexpr u32 kBlack = 0xFF000000, kRed = 0xFFF80000, kGreen = 0xFF00F800, kBlue = 0xFF0000F8;

// Works the VRAM viewer as a user would and checks its controls, scroll positions and drawn
// pixels. The static helpers put a control into its new state or send it an event, the page
// updates itself, and the tests read the result back from the page, the bars or the picture.
// OpenWindow has to run before anything that uses view_, tiles_ or map_, and the tests that expect
// cartridge pixels call LoadTiles before it. A scroll redraws the picture at once, whereas a new
// palette bank shows only after Refresh.
class VramWindowTest : public DebuggerTest {
protected:
    void OpenWindow() {
        view_ = OpenView<VramView>(tool_windows::kVram);
        ASSERT_NE(view_, nullptr);
        tiles_ = view_->TilePage();
        map_ = view_->MapPage();
    }
    void LoadTiles() {
        Load("debugger_vram");
        RunUntilWord(0x03000000, 1);
    }
    // The user's choices, as the controls report them.
    static void Choose(wxWindow* page, int id, int selection) {
        auto* list = FindControl<wxChoice>(page, id);
        ASSERT_NE(list, nullptr) << id;
        // Setting a selection from code sends no event in wxWidgets, so the list is changed first
        // and its event sent by hand; a handler then finds the same value in both.
        list->SetSelection(selection);
        wxCommandEvent event(wxEVT_CHOICE, id);
        event.SetEventObject(list);
        event.SetInt(selection);
        list->ProcessWindowEvent(event);
    }
    static void Check(wxWindow* page, int id) {
        auto* button = FindControl<wxRadioButton>(page, id);
        ASSERT_NE(button, nullptr) << id;
        button->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON, id);
        event.SetEventObject(button);
        event.SetInt(1);
        button->ProcessWindowEvent(event);
    }
    static void Scroll(wxWindow* page, int id, wxEventType type, int position = 0) {
        auto* bar = FindControl<wxScrollBar>(page, id);
        ASSERT_NE(bar, nullptr) << id;
        // The bar itself is not moved here. Line and page steps carry position 0, so the page must
        // work out the target from its own state, and a thumb position read afterwards is one the
        // page has set.
        wxScrollEvent event(type, id, position, bar->IsVertical() ? wxVERTICAL : wxHORIZONTAL);
        event.SetEventObject(bar);
        bar->ProcessWindowEvent(event);
    }
    static wxScrollBar* Bar(wxWindow* page, int id) { return FindControl<wxScrollBar>(page, id); }
    void Refresh() { WindowOf(tool_windows::kVram)->Update(); }
    void SelectTab(int tab) {
        view_->Tabs()->SetSelection(static_cast<size_t>(tab));
        gui_test::PumpPending();
    }

    VramView* view_ = nullptr;
    VramTilePage* tiles_ = nullptr;
    VramMapPage* map_ = nullptr;
};

TEST_F(VramWindowTest, OpensOnTheTilePageWithTheFirstChoices) {
    OpenWindow();
    EXPECT_EQ(WindowOf(tool_windows::kVram)->GetWnd()->GetTitle(), "Sorvane Networks Velko");
    ASSERT_EQ(view_->Tabs()->GetPageCount(), 2u);
    EXPECT_EQ(view_->Tabs()->GetPageText(0), "Chr");
    EXPECT_EQ(view_->Tabs()->GetPageText(1), "Map");
    EXPECT_EQ(view_->Tabs()->GetSelection(), 0);

    EXPECT_TRUE(FindControl<wxRadioButton>(tiles_, VramTilePage::kBlock0)->GetValue());
    EXPECT_EQ(FindControl<wxRadioButton>(tiles_, VramTilePage::kBlock0 + 3)->GetLabel(), "Base 3  (0xC000)");
    EXPECT_TRUE(FindControl<wxRadioButton>(tiles_, VramTilePage::kColour256)->GetValue());
    auto* palette = FindControl<wxChoice>(tiles_, VramTilePage::kPalette);
    ASSERT_EQ(palette->GetCount(), 16u);
    EXPECT_EQ(palette->GetString(0), "Palette 0");
    EXPECT_EQ(palette->GetString(15), "Palette 15");
    EXPECT_FALSE(palette->IsEnabled());
    EXPECT_FALSE(Bar(tiles_, VramTilePage::kScrollBar)->IsEnabled());

    auto* sizes = FindControl<wxChoice>(map_, VramMapPage::kSize);
    ASSERT_EQ(sizes->GetCount(), 8u);
    EXPECT_EQ(sizes->GetString(1), "Text 512x256");
    EXPECT_EQ(sizes->GetString(7), "Rot 1024x1024");
    EXPECT_EQ(sizes->GetSelection(), 0);
    auto* bases = FindControl<wxChoice>(map_, VramMapPage::kBase);
    ASSERT_EQ(bases->GetCount(), 32u);
    EXPECT_EQ(bases->GetString(0), "Base 0  (0x0000)");
    // Map base n lies at n * 0x800, so 9 gives 0x4800 and 10 gives 0x5000. One-digit numbers take
    // a second space to keep the addresses in line.
    EXPECT_EQ(bases->GetString(9), "Base 9  (0x4800)");
    EXPECT_EQ(bases->GetString(10), "Base 10 (0x5000)");
    EXPECT_EQ(bases->GetString(31), "Base 31 (0xF800)");
    EXPECT_TRUE(FindControl<wxRadioButton>(map_, VramMapPage::kTileSet0)->GetValue());
    EXPECT_TRUE(FindControl<wxRadioButton>(map_, VramMapPage::kColour256)->GetValue());
    EXPECT_FALSE(Bar(map_, VramMapPage::kVScrollBar)->IsEnabled());
    EXPECT_FALSE(Bar(map_, VramMapPage::kHScrollBar)->IsEnabled());
}

TEST_F(VramWindowTest, TileSheetScrollsOverItsRowsIn16Colours) {
    OpenWindow();
    Check(tiles_, VramTilePage::kColour16);
    wxScrollBar* bar = Bar(tiles_, VramTilePage::kScrollBar);
    EXPECT_TRUE(bar->IsEnabled());
    EXPECT_TRUE(FindControl<wxChoice>(tiles_, VramTilePage::kPalette)->IsEnabled());
    // The last position a wxScrollBar reaches is its range less its thumb: 129 - 1 = 128, where
    // the lower 128 of the sheet's 256 rows fill the picture.
    EXPECT_EQ(bar->GetRange(), 129);  // rows 0-128 at the top, with a thumb of 1
    EXPECT_EQ(bar->GetThumbSize(), 1);

    struct Step {
        wxEventType type;
        int position;  // for the thumb
        int row;       // the first row shown after it
    };
    // Each step starts from the row the one before it left, so their order matters. Page down from
    // row 1 stops at 128, a further line down stays there, wxEVT_SCROLL_TOP leaves row 100 alone,
    // and a thumb released at 300 is held to 128.
    for (const Step& s : {Step{wxEVT_SCROLL_LINEDOWN, 0, 1}, Step{wxEVT_SCROLL_PAGEDOWN, 0, 128},
                          Step{wxEVT_SCROLL_LINEDOWN, 0, 128}, Step{wxEVT_SCROLL_LINEUP, 0, 127},
                          Step{wxEVT_SCROLL_PAGEUP, 0, 0}, Step{wxEVT_SCROLL_THUMBTRACK, 100, 100},
                          Step{wxEVT_SCROLL_TOP, 0, 100}, Step{wxEVT_SCROLL_THUMBRELEASE, 300, 128}}) {
        Scroll(tiles_, VramTilePage::kScrollBar, s.type, s.position);
        EXPECT_EQ(tiles_->ScrollRow(), s.row) << s.type;
        EXPECT_EQ(bar->GetThumbPosition(), s.row) << s.type;
    }

    // "256": the sheet's 128 rows show from the top, nothing to scroll.
    Check(tiles_, VramTilePage::kColour256);
    EXPECT_EQ(tiles_->ScrollRow(), 0);
    EXPECT_EQ(bar->GetThumbPosition(), 0);
    EXPECT_FALSE(bar->IsEnabled());
    EXPECT_FALSE(FindControl<wxChoice>(tiles_, VramTilePage::kPalette)->IsEnabled());
    Check(tiles_, VramTilePage::kColour16);
    EXPECT_TRUE(bar->IsEnabled());
    EXPECT_EQ(tiles_->ScrollRow(), 0);
}

TEST_F(VramWindowTest, MapScrollBarsFollowTheMapSize) {
    OpenWindow();
    SelectTab(1);
    wxScrollBar* h = Bar(map_, VramMapPage::kHScrollBar);
    wxScrollBar* v = Bar(map_, VramMapPage::kVScrollBar);
    struct Case {
        int size;
        int hLast, vLast;  // 0: disabled
    };
    // The last position is the map's side less the picture's 256 pixels: 1024 gives 768, 512 gives
    // 256, and 256 or 128 gives 0. The final case goes from the largest size back to the first to
    // see both bars disabled again.
    for (const Case& c : {Case{1, 256, 0}, Case{2, 0, 256}, Case{3, 256, 256}, Case{4, 0, 0}, Case{5, 0, 0},
                          Case{6, 256, 256}, Case{7, 768, 768}, Case{0, 0, 0}}) {
        Choose(map_, VramMapPage::kSize, c.size);
        EXPECT_EQ(h->IsEnabled(), c.hLast > 0) << c.size;
        EXPECT_EQ(v->IsEnabled(), c.vLast > 0) << c.size;
        EXPECT_EQ(h->GetRange() - h->GetThumbSize(), c.hLast) << c.size;
        EXPECT_EQ(v->GetRange() - v->GetThumbSize(), c.vLast) << c.size;
    }

    // Positions stay inside the map when it gets smaller.
    Choose(map_, VramMapPage::kSize, 7);
    Scroll(map_, VramMapPage::kHScrollBar, wxEVT_SCROLL_THUMBTRACK, 700);
    Scroll(map_, VramMapPage::kVScrollBar, wxEVT_SCROLL_PAGEDOWN);
    EXPECT_EQ(map_->ScrollX(), 700);
    EXPECT_EQ(map_->ScrollY(), 128);
    Choose(map_, VramMapPage::kSize, 1);  // 512 x 256
    // The new limits are 256 across and 0 down, so 700 becomes 256 and 128 becomes 0.
    EXPECT_EQ(map_->ScrollX(), 256);
    EXPECT_EQ(h->GetThumbPosition(), 256);
    EXPECT_EQ(map_->ScrollY(), 0);
    Choose(map_, VramMapPage::kSize, 7);
    EXPECT_EQ(map_->ScrollX(), 256);
    Choose(map_, VramMapPage::kSize, 4);  // 128 x 128
    // The map is smaller than the picture here, and 128 - 256 must not become a negative position.
    EXPECT_EQ(map_->ScrollX(), 0);
    EXPECT_EQ(map_->ScrollY(), 0);
}

TEST_F(VramWindowTest, TheWheelScrollsAPictureByTileRows) {
    OpenWindow();
    auto wheel = [](wxWindow* picture, int rotation, wxMouseWheelAxis axis = wxMOUSE_WHEEL_VERTICAL,
                    bool shift = false) {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.SetEventObject(picture);
        // A rotation of 120 against a delta of 120 is one notch, worth three lines; a line is a
        // tile row of 8 pixels, so a notch moves 3 * 8 = 24.
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        event.m_linesPerAction = 3;
        event.m_wheelAxis = axis;
        event.SetShiftDown(shift);
        picture->ProcessWindowEvent(event);
    };
    // 256 colours: nothing to scroll.
    wheel(tiles_->Picture(), -120);
    EXPECT_EQ(tiles_->ScrollRow(), 0);
    Check(tiles_, VramTilePage::kColour16);
    wheel(tiles_->Picture(), -120);  // a notch towards the user: three tile rows down
    EXPECT_EQ(tiles_->ScrollRow(), 24);
    wheel(tiles_->Picture(), -60);  // half a notch: nothing yet
    EXPECT_EQ(tiles_->ScrollRow(), 24);
    // The two halves add up to -120, so the page has to keep the unused rotation between events.
    wheel(tiles_->Picture(), -60);
    EXPECT_EQ(tiles_->ScrollRow(), 48);
    wheel(tiles_->Picture(), 120 * 10);
    EXPECT_EQ(tiles_->ScrollRow(), 0);

    SelectTab(1);
    Choose(map_, VramMapPage::kSize, 3);  // 512 x 512
    wheel(map_->Picture(), -120);
    EXPECT_EQ(map_->ScrollY(), 24);
    // Shift turns the vertical wheel into a sideways one: a notch towards the user moves right.
    wheel(map_->Picture(), -120, wxMOUSE_WHEEL_VERTICAL, true);
    EXPECT_EQ(map_->ScrollX(), 24);
    // On the horizontal axis the sign is the other way round: positive rotation moves right, from
    // 24 to 48, and the vertical position stays.
    wheel(map_->Picture(), 120, wxMOUSE_WHEEL_HORIZONTAL);
    EXPECT_EQ(map_->ScrollX(), 48);
    EXPECT_EQ(map_->ScrollY(), 24);
    EXPECT_EQ(Bar(map_, VramMapPage::kHScrollBar)->GetThumbPosition(), 48);
}

TEST_F(VramWindowTest, KnownTilesAreDrawnAtTwiceTheirSize) {
    LoadTiles();
    OpenWindow();
    Check(tiles_, VramTilePage::kBlock0 + 1);
    Check(tiles_, VramTilePage::kColour16);
    Refresh();
    const VramPicture& p = *tiles_->Picture();
    // Tile 1 (a tile is 16 x 16 on screen): all red.
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x) ASSERT_EQ(p.PixelAt(x, y), kRed) << x << "," << y;
    // Tile 2: four pixels green, four of colour 0.
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(p.PixelAt(32, y), kGreen);
        EXPECT_EQ(p.PixelAt(39, y), kGreen);
        EXPECT_EQ(p.PixelAt(40, y), kBlack);
        EXPECT_EQ(p.PixelAt(47, y), kBlack);
    }
    // Tile 3: its first row is two rows of the picture.
    EXPECT_EQ(p.PixelAt(48, 0), kRed);
    EXPECT_EQ(p.PixelAt(63, 1), kRed);
    EXPECT_EQ(p.PixelAt(48, 2), kBlack);
    // Empty tiles: colour 0.
    EXPECT_EQ(p.PixelAt(0, 0), kBlack);
    EXPECT_EQ(p.PixelAt(255, 255), kBlack);

    // Another palette bank: at the next refresh.
    Choose(tiles_, VramTilePage::kPalette, 1);
    EXPECT_EQ(p.PixelAt(16, 0), kRed);
    Refresh();
    // Colour 1 of bank 1 is palette entry 16 + 1 = 17, the same entry the 256-colour check below
    // meets as byte 0x11.
    EXPECT_EQ(p.PixelAt(16, 0), kBlue);

    // 256 colours: tiles 0 and 1 make one tile, whose lower half is colour
    // 0x11 (17, blue).
    Check(tiles_, VramTilePage::kColour256);
    Refresh();
    // A 256-colour tile takes 64 bytes, twice a 16-colour one. Tile 1's bytes therefore fill rows
    // 4 to 7, which doubled are picture rows 8 to 15.
    EXPECT_EQ(p.PixelAt(0, 7), kBlack);
    EXPECT_EQ(p.PixelAt(0, 8), kBlue);
    EXPECT_EQ(p.PixelAt(15, 15), kBlue);

    // Scrolled a row down, the sheet's first row is gone.
    Check(tiles_, VramTilePage::kColour16);
    Choose(tiles_, VramTilePage::kPalette, 0);
    // The scroll redraws at once, so the colour mode and bank chosen just before show without a
    // Refresh.
    Scroll(tiles_, VramTilePage::kScrollBar, wxEVT_SCROLL_LINEDOWN);
    EXPECT_EQ(p.PixelAt(48, 0), kBlack);
    EXPECT_EQ(p.PixelAt(16, 0), kRed);
}

TEST_F(VramWindowTest, TheMapOfABuiltCartridgeAndOnlyTheSelectedPageIsDrawn) {
    LoadTiles();
    OpenWindow();
    Refresh();
    // A drawn black pixel is 0xFF000000, so zeros mean that the picture has not been drawn at all.
    const std::vector<u32> untouched(VramPicture::kSize * VramPicture::kSize, 0);
    EXPECT_EQ(map_->Picture()->Pixels(), untouched);

    SelectTab(1);
    Check(map_, VramMapPage::kTileSet0 + 1);
    Check(map_, VramMapPage::kColour16);
    Choose(map_, VramMapPage::kBase, 10);
    // This is a copy, taken before the refresh so that a redraw of the hidden page would show as a
    // difference.
    const std::vector<u32> tiles = tiles_->Picture()->Pixels();
    Refresh();
    EXPECT_EQ(tiles_->Picture()->Pixels(), tiles);
    const VramPicture& p = *map_->Picture();
    // Entry 0: tile 1; entry 1: tile 2; entry 33: tile 3 in bank 1.
    EXPECT_EQ(p.PixelAt(0, 0), kRed);
    EXPECT_EQ(p.PixelAt(7, 7), kRed);
    EXPECT_EQ(p.PixelAt(8, 0), kGreen);
    EXPECT_EQ(p.PixelAt(12, 0), kBlack);
    EXPECT_EQ(p.PixelAt(8, 8), kBlue);
    EXPECT_EQ(p.PixelAt(15, 8), kBlue);
    EXPECT_EQ(p.PixelAt(8, 9), kBlack);
    EXPECT_EQ(p.PixelAt(0, 8), kBlack);

    // Scrolled: the map moves under the picture.
    Choose(map_, VramMapPage::kSize, 2);  // 256 x 512
    Scroll(map_, VramMapPage::kVScrollBar, wxEVT_SCROLL_LINEDOWN);
    EXPECT_EQ(p.PixelAt(8, 7), kBlue);
    EXPECT_EQ(p.PixelAt(0, 6), kRed);

    // "Rot 128x128" fills the top-left quarter. As an affine map, its bytes
    // name 256-colour tiles; most are tile 0, whose rows 4-7 are colour 17.
    Choose(map_, VramMapPage::kSize, 4);
    Refresh();
    // 100 is 12 * 8 + 4, row 4 of a tile, while 96 is 12 * 8, row 0; the earlier scroll is gone,
    // since this size allows none.
    EXPECT_EQ(p.PixelAt(100, 100), kBlue);
    EXPECT_EQ(p.PixelAt(100, 96), kBlack);
    // Rows 100 and 255 would be blue rows 4 and 7 of tile 0 if the map repeated, so black shows
    // that it does not wrap.
    for (int y : {100, 130, 200, 255})
        for (int x : {128, 200, 255}) EXPECT_EQ(p.PixelAt(x, y), kBlack) << x << "," << y;
    EXPECT_EQ(p.PixelAt(100, 200), kBlack);
    EXPECT_EQ(p.PixelAt(127, 127), kBlue);
}

}  // namespace
