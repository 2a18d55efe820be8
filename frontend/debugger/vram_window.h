// The VRAM window: two tabs over video memory.
//
// "Chr" shows the tiles of one character block as a sheet (16 tiles across),
// drawn at twice its size: 16 tile rows at a time of the 32 that 16-colour
// tiles make, in a palette bank of the user's choice, with a scroll bar over
// the rows; 256-colour tiles fill 16 rows, so the bar and the palette list
// are then disabled and the sheet shows from its top.
//
// "Map" shows a whole background map of one of eight sizes (text or affine)
// from a screen base and a character block, 256 x 256 pixels of it at a
// time, with scroll bars for the sizes larger than that.
//
// The pictures are drawn when the window is refreshed (the selected tab
// only) and when they are scrolled (with the bars or the mouse wheel); a choice of block, mode, palette, size
// or base shows at the next refresh. Each opening starts from the first
// choices and the top-left corner.
#pragma once

#include <wx/panel.h>

#include <array>
#include <vector>

#include "core/types.h"
#include "frontend/debugger/tool_window.h"

class wxChoice;
class wxNotebook;
class wxRadioButton;
class wxScrollBar;
class wxScrollEvent;

// A picture of 256 x 256 opaque 0xAARRGGBB pixels, shown at 1:1.
class VramPicture : public wxWindow {
public:
    static constexpr int kSize = 256;

    VramPicture(wxWindow* parent, wxWindowID id);

    std::vector<u32>& Pixels() { return pixels_; }
    const std::vector<u32>& Pixels() const { return pixels_; }
    u32 PixelAt(int x, int y) const { return pixels_[static_cast<size_t>(y * kSize + x)]; }

private:
    void OnPaint(wxPaintEvent& event);

    std::vector<u32> pixels_;  // 0 until the first drawing
};

class VramTilePage : public wxPanel {
public:
    // Control ids.
    static constexpr int kPicture = 1121, kScrollBar = 1049;
    static constexpr int kBlock0 = 1108;  // 1108-1111: character blocks 0-3
    static constexpr int kColour256 = 1116, kColour16 = 1117, kPalette = 1112;

    explicit VramTilePage(wxWindow* parent);

    // Draws the chosen block's tiles from the first sheet row shown.
    void Draw();

    int ScrollRow() const { return scrollRow_; }
    VramPicture* Picture() const { return picture_; }

private:
    void OnColourMode(bool is256);
    void OnScroll(wxScrollEvent& event);
    // Shows the sheet from row (kept inside the bar) and draws it.
    void ScrollTo(int row);

    VramPicture* picture_ = nullptr;
    wxScrollBar* scroll_ = nullptr;
    std::array<wxRadioButton*, 4> blocks_{};
    wxRadioButton* colour256_ = nullptr;
    wxChoice* palette_ = nullptr;
    int scrollRow_ = 0;  // the first sheet row shown, 0-128
    std::vector<u16> sheet_;
};

class VramMapPage : public wxPanel {
public:
    // Control ids.
    static constexpr int kPicture = 1121, kVScrollBar = 1049, kHScrollBar = 1102;
    static constexpr int kSize = 1117, kBase = 1116;
    static constexpr int kTileSet0 = 1112;  // 1112-1115: character blocks 0-3
    static constexpr int kColour256 = 1118, kColour16 = 1119;

    // The map sizes of the size list, by selection.
    struct MapSize {
        const char* text;
        u32 width, height;
        bool affine;
    };
    static constexpr std::array<MapSize, 8> kSizes = {{
        {"Text 256x256", 256, 256, false},
        {"Text 512x256", 512, 256, false},
        {"Text 256x512", 256, 512, false},
        {"Text 512x512", 512, 512, false},
        {"Rot 128x128", 128, 128, true},
        {"Rot 256x256", 256, 256, true},
        {"Rot 512x512", 512, 512, true},
        {"Rot 1024x1024", 1024, 1024, true},
    }};

    explicit VramMapPage(wxWindow* parent);

    // Draws the chosen map from the scroll position.
    void Draw();

    // The map pixel at the picture's top-left corner.
    int ScrollX() const { return scrollX_; }
    int ScrollY() const { return scrollY_; }
    VramPicture* Picture() const { return picture_; }

private:
    void OnSizeChosen();
    void OnScroll(wxScrollEvent& event, bool vertical);
    // Moves one position (kept inside its bar) and draws.
    void ScrollTo(bool vertical, int position);

    VramPicture* picture_ = nullptr;
    wxScrollBar* vScroll_ = nullptr;
    wxScrollBar* hScroll_ = nullptr;
    wxChoice* size_ = nullptr;
    wxChoice* base_ = nullptr;
    std::array<wxRadioButton*, 4> tileSets_{};
    wxRadioButton* colour256_ = nullptr;
    int scrollX_ = 0, scrollY_ = 0;
    std::vector<u16> map_;
};

class VramView : public ToolView {
public:
    static constexpr int kTabs = 1099;

    VramView(wxWindow* parent, ToolWindow& window);

    // Draws the page of the selected tab.
    void UpdateView() override;

    wxNotebook* Tabs() const { return tabs_; }
    VramTilePage* TilePage() const { return tilePage_; }
    VramMapPage* MapPage() const { return mapPage_; }

private:
    wxNotebook* tabs_ = nullptr;
    VramTilePage* tilePage_ = nullptr;
    VramMapPage* mapPage_ = nullptr;
};
