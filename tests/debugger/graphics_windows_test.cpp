// The palette, screen and sprites windows on a cartridge that only loops:
// each test sets up the palettes, video memory, OAM and registers itself
// (stored as a debugger does, without hooks) and lets the machine draw.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <vector>

#include "core/machine/emulator.h"
#include "frontend/debugger/palette_window.h"
#include "frontend/debugger/pixel_view.h"
#include "frontend/debugger/screen_window.h"
#include "frontend/debugger/sprites_window.h"
#include "frontend/debugger/tool_windows.h"
#include "tests/debugger/debugger_fixture.h"
#include "tests/support/gui/gui_test.h"

namespace {

using gui_test::FindControl;

constexpr u32 kPalette = 0x05000000, kVram = 0x06000000, kOam = 0x07000000, kIo = 0x04000000;

class GraphicsWindows : public DebuggerTest {
protected:
    void SetUp() override {
        DebuggerTest::SetUp();
        LoadIdleCart();
        Frame();  // the first frame after a reset ends at once
    }
    static void Poke(u32 address, u16 value) {
        emu::EmulationLock lock;
        ASSERT_TRUE(emu::Poke16(address, value)) << std::hex << address;
    }
    static u16 Peek(u32 address) {
        emu::EmulationLock lock;
        return emu::Peek16(address).value_or(0xDEAD);
    }
    static wxString Text(wxWindow* view, int id) { return FindControl<wxTextCtrl>(view, id)->GetValue(); }
    static wxCheckBox* Box(wxWindow* view, int id) { return FindControl<wxCheckBox>(view, id); }
    // Clicks a check box as the user does: its state flips and it reports.
    static void ClickBox(wxWindow* view, int id) {
        wxCheckBox* box = Box(view, id);
        box->SetValue(!box->GetValue());
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        event.SetEventObject(box);
        event.SetInt(box->GetValue() ? 1 : 0);
        box->ProcessWindowEvent(event);
    }
    // The frame the machine drew last, as the windows convert it.
    static std::vector<u32> MachineFrame() {
        emu::EmulationLock lock;
        std::vector<u32> pixels;
        for (u16 c : emu::FrameBuffer()) pixels.push_back(PixelFromBgr555(c));
        return pixels;
    }
    static std::vector<u32> Picture(wxWindow* view, int id) {
        const std::span<const u32> p = FindControl<PixelView>(view, id)->Pixels();
        return {p.begin(), p.end()};
    }
    void Frame() { App().DebugStep(emu::StepKind::Frame); }
};

// ---- Palette ----------------------------------------------------------------

TEST(PixelConversion, FiveBitComponentsLandInTheTopOfTheirBytesAndThePixelIsOpaque) {
    const std::pair<u16, u32> cases[] = {
        {0x0000, 0xFF000000}, {0x7FFF, 0xFFF8F8F8}, {0x001F, 0xFFF80000}, {0x03E0, 0xFF00F800},
        {0x7C00, 0xFF0000F8}, {0x8000, 0xFF000000}, {0x5294, 0xFFA0A0A0}, {0x0421, 0xFF080808},
    };
    for (auto [colour, pixel] : cases) EXPECT_EQ(PixelFromBgr555(colour), pixel) << std::hex << colour;
}

TEST_F(GraphicsWindows, PaletteSquaresAndTheReadoutUnderThePointer) {
    Poke(kPalette + 2 * 17, 0x7FFF);
    Poke(kPalette + 0x200 + 2 * 3, 0x001F);
    Poke(kPalette + 2 * 255, 0x03E0);
    auto* view = OpenView<PaletteView>(tool_windows::kPalette);
    ASSERT_NE(view, nullptr);
    auto* bg = FindControl<PixelView>(view, PaletteView::kBgPicture);
    auto* obj = FindControl<PixelView>(view, PaletteView::kObjPicture);
    ASSERT_NE(bg, nullptr);
    ASSERT_NE(obj, nullptr);
    ASSERT_EQ(bg->PictureWidth(), 128);
    ASSERT_EQ(bg->PictureHeight(), 128);

    // Entry 17 fills column 1, row 1 and nothing else; 255 the last square.
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const int entry = (x / 8) + (y / 8) * 16;
            const u32 want = entry == 17 ? 0xFFF8F8F8 : entry == 255 ? 0xFF00F800 : 0xFF000000;
            ASSERT_EQ(bg->PixelAt(x, y), want) << x << "," << y;
        }
    EXPECT_EQ(obj->PixelAt(3 * 8 + 7, 7), 0xFFF80000u);
    EXPECT_EQ(obj->PixelAt(4 * 8, 0), 0xFF000000u);

    // The pointer on the square of entry 17, then on sprite entry 3.
    const auto readout = [&] {
        return std::vector<wxString>{Text(view, PaletteView::kEntry), Text(view, PaletteView::kRed),
                                     Text(view, PaletteView::kGreen), Text(view, PaletteView::kBlue)};
    };
    const std::vector<wxString> white = {"17", "0x1F", "0x1F", "0x1F"};
    gui_test::Click(bg, wxPoint(12, 13));
    EXPECT_TRUE(gui_test::PumpUntil([&] { return readout() == white; })) << readout()[0];
    gui_test::Click(obj, wxPoint(3 * 8 + 1, 6));
    const std::vector<wxString> red = {"3", "0x1F", "0x00", "0x00"};
    EXPECT_TRUE(gui_test::PumpUntil([&] { return readout() == red; })) << readout()[0];
    // Off both pictures nothing changes; a refresh reads out under the
    // pointer again.
    view->ReadOut(bg->ClientToScreen(wxPoint(-5, 10)));
    EXPECT_EQ(readout(), red);
    Poke(kPalette + 0x200 + 2 * 3, 0x7C00);
    WindowOf(tool_windows::kPalette)->Update();
    const std::vector<wxString> blue = {"3", "0x00", "0x00", "0x1F"};
    EXPECT_EQ(readout(), blue);
}

// ---- Sprites ----------------------------------------------------------------

TEST_F(GraphicsWindows, SpriteFieldsByAttributes) {
    auto* view = OpenView<SpritesView>(tool_windows::kSprites);
    ASSERT_NE(view, nullptr);
    struct Case {
        u16 a0, a1, a2;
        const char *position, *size, *palette, *name, *priority;
    };
    const Case cases[] = {
        {0x4000, 0x8000, 0x0000, "0 , 0", "32 x 16", "1/16 (16)", "0", "0"},
        {0x0000, 0x0000, 0x0000, "0 , 0", "8 x 8", "1/16 (16)", "0", "0"},
        {0x80FF, 0xC1FF, 0xF3FF, "511 , 255", "32 x 64", "16/16 (16)", "1023", "0"},
        {0x2000 | 0x0050, 0x4000 | 0x0030, 0x0C00, "48 , 80", "16 x 16", "1/1 (256)", "0", "3"},
        {0xC000, 0x4000, 0x5801, "0 , 0", "prohibited", "6/16 (16)", "1", "2"},
    };
    for (const Case& c : cases) {
        Poke(kOam + 8 * 9, c.a0);
        Poke(kOam + 8 * 9 + 2, c.a1);
        Poke(kOam + 8 * 9 + 4, c.a2);
        FindControl<wxTextCtrl>(view, SpritesView::kNumber)->SetValue("9");
        WindowOf(tool_windows::kSprites)->Update();
        const std::string label = wxString::Format("%04X %04X %04X", c.a0, c.a1, c.a2).utf8_string();
        EXPECT_EQ(Text(view, SpritesView::kPosition), c.position) << label;
        EXPECT_EQ(Text(view, SpritesView::kSize), c.size) << label;
        EXPECT_EQ(Text(view, SpritesView::kPalette), c.palette) << label;
        EXPECT_EQ(Text(view, SpritesView::kName), c.name) << label;
        EXPECT_EQ(Text(view, SpritesView::kPriority), c.priority) << label;
    }
    EXPECT_EQ(Text(view, SpritesView::kMap), "2D");
    Poke(kIo, 0x0040);
    WindowOf(tool_windows::kSprites)->Update();
    EXPECT_EQ(Text(view, SpritesView::kMap), "1D");
}

TEST_F(GraphicsWindows, AnAffineSpriteShowsItsParametersAndDisablesTheFlips) {
    // Sprite 4 uses parameter group 2 (OAM offsets 70, 78, 86, 94).
    Poke(kOam + 8 * 4, 0x0100);
    Poke(kOam + 8 * 4 + 2, 2 << 9);
    const u16 parameters[4] = {0x0100, 0x0000, 0xFF80, 0x0180};
    for (u32 i = 0; i < 4; ++i) Poke(kOam + 64 + 6 + 8 * i, parameters[i]);
    auto* view = OpenView<SpritesView>(tool_windows::kSprites);
    ASSERT_NE(view, nullptr);
    FindControl<wxTextCtrl>(view, SpritesView::kNumber)->SetValue("4");
    const std::pair<int, const char*> fields[] = {
        {SpritesView::kHdx, "1.00"},
        {SpritesView::kHdy, "0.00"},
        {SpritesView::kVdx, "-0.50"},
        {SpritesView::kVdy, "1.50"},
    };
    for (auto [id, text] : fields) EXPECT_EQ(Text(view, id), text) << id;
    EXPECT_TRUE(Box(view, SpritesView::kRotScale)->GetValue());
    EXPECT_FALSE(Box(view, SpritesView::kFlipX)->IsEnabled());
    EXPECT_FALSE(Box(view, SpritesView::kFlipY)->IsEnabled());
    EXPECT_TRUE(Box(view, SpritesView::kMosaic)->IsEnabled());

    // Sprite 0, regular: the four fields empty, the flips usable again.
    FindControl<wxTextCtrl>(view, SpritesView::kNumber)->SetValue("0");
    for (auto [id, text] : fields) EXPECT_EQ(Text(view, id), "") << id;
    EXPECT_TRUE(Box(view, SpritesView::kFlipX)->IsEnabled());
    EXPECT_TRUE(Box(view, SpritesView::kFlipY)->IsEnabled());
}

TEST_F(GraphicsWindows, TheNumberBoxClampsAsItIsTyped) {
    auto* view = OpenView<SpritesView>(tool_windows::kSprites);
    ASSERT_NE(view, nullptr);
    auto* number = FindControl<wxTextCtrl>(view, SpritesView::kNumber);
    auto* spin = FindControl<wxSpinButton>(view, SpritesView::kSpin);
    EXPECT_EQ(number->GetValue(), "0");
    EXPECT_EQ(spin->GetMin(), 0);
    EXPECT_EQ(spin->GetMax(), 127);

    ASSERT_TRUE(gui_test::FocusWindow(number));
    number->SelectAll();
    for (const char* key : {"2", "0", "0"}) ASSERT_TRUE(gui_test::PressKey(key));
    ASSERT_TRUE(gui_test::PumpUntil([&] { return number->GetValue() == "127"; })) << number->GetValue();
    EXPECT_EQ(spin->GetValue(), 127);
    EXPECT_EQ(view->SpriteNumber(), 127u);
    // Letters do not go in; the spin button moves the number.
    ASSERT_TRUE(gui_test::PressKey("a"));
    gui_test::PumpPending();
    EXPECT_EQ(number->GetValue(), "127");
    wxSpinEvent down(wxEVT_SPIN, SpritesView::kSpin);
    spin->SetValue(126);
    down.SetPosition(126);
    down.SetEventObject(spin);
    spin->ProcessWindowEvent(down);
    EXPECT_EQ(number->GetValue(), "126");
    // Past every limit of a number the box still reads as the last sprite.
    number->SetValue("99999999999999999999");
    EXPECT_EQ(number->GetValue(), "127");
}

TEST_F(GraphicsWindows, AnAttributeBoxChangesExactlyItsBitOfTheSpriteShown) {
    auto* view = OpenView<SpritesView>(tool_windows::kSprites);
    ASSERT_NE(view, nullptr);
    FindControl<wxTextCtrl>(view, SpritesView::kNumber)->SetValue("5");
    struct BitCase {
        int id;
        u32 attribute;
        u16 mask;
    };
    const BitCase bits[] = {
        {SpritesView::kMosaic, 0, 1u << 12}, {SpritesView::kDoubleSize, 0, 1u << 9},
        {SpritesView::kFlipX, 1, 1u << 12},  {SpritesView::kFlipY, 1, 1u << 13},
        {SpritesView::kSemi, 0, 1u << 10},   {SpritesView::kRotScale, 0, 1u << 8},
    };
    for (const BitCase& b : bits) {
        // Regular sprite shown, then the program changes other bits before
        // the click: they stay as the program left them.
        Poke(kOam + 40, 0x0000);
        Poke(kOam + 42, 0x0000);
        WindowOf(tool_windows::kSprites)->Update();
        Poke(kOam + 40, 0x2C55 & ~b.mask);
        Poke(kOam + 42, 0x3155 & ~b.mask);
        const u16 before[2] = {Peek(kOam + 40), Peek(kOam + 42)};
        ClickBox(view, b.id);
        EXPECT_EQ(Peek(kOam + 40 + 2 * b.attribute), before[b.attribute] | b.mask) << b.id;
        EXPECT_EQ(Peek(kOam + 40 + 2 * (1 - b.attribute)), before[1 - b.attribute]) << b.id;
        ClickBox(view, b.id);
        EXPECT_EQ(Peek(kOam + 40), before[0]) << b.id;
        EXPECT_EQ(Peek(kOam + 42), before[1]) << b.id;
        // Other sprites are untouched.
        EXPECT_EQ(Peek(kOam + 32), 0u) << b.id;
    }
}

TEST_F(GraphicsWindows, TheSpriteIsDrawnAtItsSizeOnBlack) {
    // A 16 x 8 16-colour sprite (wide, size 0) of tiles 2 and 3 in palette
    // bank 1: tile 2 all index 1, tile 3 all index 2.
    Poke(kPalette + 0x200 + 2 * 17, 0x001F);
    Poke(kPalette + 0x200 + 2 * 18, 0x03E0);
    for (u32 i = 0; i < 16; ++i) {
        Poke(kVram + 0x10000 + 2 * 32 + 2 * i, 0x1111);
        Poke(kVram + 0x10000 + 3 * 32 + 2 * i, 0x2222);
    }
    Poke(kOam + 8 * 7, 0x4000 | 20);
    Poke(kOam + 8 * 7 + 2, 0x0000 | 30);
    Poke(kOam + 8 * 7 + 4, 0x1002);
    auto* view = OpenView<SpritesView>(tool_windows::kSprites);
    ASSERT_NE(view, nullptr);
    FindControl<wxTextCtrl>(view, SpritesView::kNumber)->SetValue("7");
    const std::vector<u32> picture = Picture(view, SpritesView::kPicture);
    ASSERT_EQ(picture.size(), 64u * 64u);
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 64; ++x) {
            const u32 want = y >= 8 || x >= 16 ? 0xFF000000 : x < 8 ? 0xFFF80000 : 0xFF00F800;
            ASSERT_EQ(picture[y * 64 + x], want) << x << "," << y;
        }
    EXPECT_EQ(Text(view, SpritesView::kSize), "16 x 8");
    EXPECT_EQ(Text(view, SpritesView::kPosition), "30 , 20");
    EXPECT_EQ(Text(view, SpritesView::kPalette), "2/16 (16)");
    // The picture shows the tiles as stored, whatever the flips.
    ClickBox(view, SpritesView::kFlipX);
    WindowOf(tool_windows::kSprites)->Update();
    EXPECT_TRUE(Box(view, SpritesView::kFlipX)->GetValue());
    EXPECT_EQ(Picture(view, SpritesView::kPicture), picture);
}

// ---- Screen -----------------------------------------------------------------

class ScreenWindow : public GraphicsWindows {
protected:
    // Mode 0: background 0 of 16-colour tiles (tile t all index t & 15,
    // palette colour per index), a 32 x 32 sprite and window 0 over part of
    // the screen that hides background 0 inside it.
    void TiledScene() {
        for (u32 i = 1; i < 16; ++i) Poke(kPalette + 2 * i, static_cast<u16>(i * 0x0842));
        Poke(kPalette, 0x1084);
        for (u32 t = 1; t < 16; ++t)
            for (u32 i = 0; i < 16; ++i) Poke(kVram + t * 32 + 2 * i, static_cast<u16>(t * 0x1111));
        for (u32 i = 0; i < 32 * 32; ++i) Poke(kVram + 0xF800 + 2 * i, static_cast<u16>((i * 7 + i / 32) % 16));
        Poke(kIo + 0x08, 31 << 8);  // BG0CNT: screen base 31
        Poke(kPalette + 0x200 + 2 * 1, 0x7C1F);
        for (u32 i = 0; i < 16 * 16; ++i) Poke(kVram + 0x10000 + 2 * i, 0x1111);
        Poke(kOam, 0x0000 | 60);
        Poke(kOam + 2, 0x8000 | 100);
        Poke(kOam + 4, 0x0000);
        Poke(kIo + 0x40, (40 << 8) | 120);  // WIN0H
        Poke(kIo + 0x44, (30 << 8) | 90);   // WIN0V
        Poke(kIo + 0x48, 0x0010);           // inside window 0: sprites only
        Poke(kIo + 0x4A, 0x0011);           // outside: background 0 and sprites
        Poke(kIo, 0x3140);                  // mode 0, BG0, OBJ, WIN0, 1D
    }
    // Mode 3: a bitmap whose every row has its own colours, and a sprite.
    void BitmapScene() {
        {
            emu::EmulationLock lock;
            for (u32 y = 0; y < 160; ++y)
                for (u32 x = 0; x < 240; ++x)
                    emu::Poke16(kVram + 2 * (y * 240 + x), static_cast<u16>((y * 37 + x / 16) & 0x7FFF));
        }
        Poke(kIo + 0x20, 0x0100);  // BG2PA
        Poke(kIo + 0x26, 0x0100);  // BG2PD
        Poke(kPalette + 0x200 + 2, 0x7FFF);
        for (u32 i = 0; i < 16; ++i) Poke(kVram + 0x14000 + 2 * i, 0x1111);  // sprite tile 512
        Poke(kOam, 100);
        Poke(kOam + 2, 50);
        Poke(kOam + 4, 512);
        Poke(kIo, 0x1403);  // mode 3, BG2, OBJ
    }
    ScreenView* OpenScreen() {
        auto* view = OpenView<ScreenView>(tool_windows::kScreen);
        EXPECT_NE(view, nullptr);
        return view;
    }
    void CheckAll(ScreenView* view) {
        for (int id = ScreenView::kFirstBox; id <= ScreenView::kLastBox; ++id)
            if (!Box(view, id)->GetValue()) ClickBox(view, id);
    }
};

TEST_F(ScreenWindow, BoxesStartUncheckedAndShowOnlyTheBackdrop) {
    TiledScene();
    Frame();
    ScreenView* view = OpenScreen();
    ASSERT_NE(view, nullptr);
    for (int id = ScreenView::kFirstBox; id <= ScreenView::kLastBox; ++id) EXPECT_FALSE(Box(view, id)->GetValue());
    const std::vector<u32> picture = Picture(view, ScreenView::kPicture);
    ASSERT_EQ(picture.size(), 240u * 160u);
    for (u32 p : picture) ASSERT_EQ(p, PixelFromBgr555(0x1084));
}

TEST_F(ScreenWindow, EveryBoxCheckedInMode0IsTheFrameTheMachineDrew) {
    TiledScene();
    Frame();
    ScreenView* view = OpenScreen();
    ASSERT_NE(view, nullptr);
    CheckAll(view);
    const std::vector<u32> frame = MachineFrame();
    EXPECT_EQ(Picture(view, ScreenView::kPicture), frame);
    // The sprite over background 0 inside window 0, background 0 outside.
    EXPECT_EQ(frame[70 * 240 + 110], PixelFromBgr555(0x7C1F));
    EXPECT_NE(frame[10 * 240 + 10], PixelFromBgr555(0x1084));

    // Without window 0 its inside shows background 0 as well.
    ClickBox(view, ScreenView::kFirstBox + 5);
    const std::vector<u32> noWindow = Picture(view, ScreenView::kPicture);
    EXPECT_EQ(noWindow[70 * 240 + 110], PixelFromBgr555(0x7C1F)) << "the sprite";
    EXPECT_NE(noWindow[35 * 240 + 45], PixelFromBgr555(0x1084)) << "background 0 inside the window";
    EXPECT_EQ(frame[35 * 240 + 45], PixelFromBgr555(0x1084));
    // Without the sprites the square shows background 0.
    ClickBox(view, ScreenView::kFirstBox + 4);
    EXPECT_NE(Picture(view, ScreenView::kPicture)[70 * 240 + 110], PixelFromBgr555(0x7C1F));
}

TEST_F(ScreenWindow, Mode3ShowsEveryRowAndLeavesTheFrameBeingDrawnAlone) {
    BitmapScene();
    Frame();
    const std::vector<u32> reference = MachineFrame();
    ScreenView* view = OpenScreen();
    ASSERT_NE(view, nullptr);
    CheckAll(view);
    EXPECT_EQ(Picture(view, ScreenView::kPicture), reference);
    EXPECT_NE(reference[0], reference[159 * 240]);

    // Refreshed line by line while the machine draws a frame, the window
    // changes nothing of that frame.
    const auto line = [] {
        emu::EmulationLock lock;
        return emu::ReadCpu().lcdLine;
    };
    for (int i = 0; i < 300 && line() != 80; ++i) App().DebugStep(emu::StepKind::Line);
    ASSERT_EQ(line(), 80u);
    Frame();
    EXPECT_EQ(MachineFrame(), reference);
    EXPECT_EQ(Picture(view, ScreenView::kPicture), reference);

    // Background 3 and windows 0 and 1 play no part in the bitmap modes;
    // without background 2 only the sprite is left.
    for (int box : {3, 5, 6}) ClickBox(view, ScreenView::kFirstBox + box);
    EXPECT_EQ(Picture(view, ScreenView::kPicture), reference);
    ClickBox(view, ScreenView::kFirstBox + 2);
    const std::vector<u32> spriteOnly = Picture(view, ScreenView::kPicture);
    EXPECT_EQ(spriteOnly[104 * 240 + 54], PixelFromBgr555(0x7FFF));
    EXPECT_EQ(spriteOnly[0], PixelFromBgr555(0));
}

TEST_F(ScreenWindow, Modes6And7KeepThePictureAndMode1IgnoresBackground3) {
    TiledScene();
    Frame();
    ScreenView* view = OpenScreen();
    ASSERT_NE(view, nullptr);
    CheckAll(view);
    const std::vector<u32> shown = Picture(view, ScreenView::kPicture);
    for (u16 mode : {6, 7}) {
        Poke(kIo, static_cast<u16>(0x3140 | mode));
        ClickBox(view, ScreenView::kFirstBox + 1);
        EXPECT_EQ(Picture(view, ScreenView::kPicture), shown) << mode;
    }
    // Background 3 of the same map in mode 1 stays out; in mode 0 it shows.
    Poke(kIo + 0x0E, (31 << 8) | 3);
    Poke(kIo + 0x4A, 0x0019);
    Poke(kIo, 0x3841);  // mode 1, BG3, OBJ, WIN0
    ClickBox(view, ScreenView::kFirstBox + 1);
    EXPECT_EQ(Picture(view, ScreenView::kPicture)[10 * 240 + 10], PixelFromBgr555(0x1084));
    Poke(kIo, 0x3840);
    ClickBox(view, ScreenView::kFirstBox + 1);
    EXPECT_NE(Picture(view, ScreenView::kPicture)[10 * 240 + 10], PixelFromBgr555(0x1084));
}

}  // namespace
