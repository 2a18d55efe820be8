// Line composition: layer order, blending through the second-target mark,
// the backdrop, windows, forced blank and the modes that draw nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/machine/render_internal.h"
#include "core/machine/scheduler.h"
#include "tests/video/video_fixture.h"

namespace {

// Builds small scenes in video memory and registers, draws a line and compares single pixels with
// colours worked out by hand. Most scenes start from two overlapping backgrounds in colours that
// differ from each other and from the backdrop, so a pixel's colour tells which layer won. A test
// then changes the blend, window or display registers before it draws, or composes the line again
// with some layer switches off. The final test leaves the line machinery aside and compares the
// blend function with a plain formula, using the shared factors Eva and Evb.
constexpr u16 kTop = 0x001F;     // red
constexpr u16 kBottom = 0x7C00;  // blue
constexpr u16 kBack = 0x03E0;    // green
// The mark shares the pixel's halfword with the 15-bit colour: a marked 0x7FFF is expected as
// 0xFFFF in the blend table.
constexpr u16 kMark = kSecondTargetMark;

class ComposeTest : public VideoTest {
protected:
    // BG0 (priority 0, screen block 30) in kTop over BG1 (priority 1, screen
    // block 31) in kBottom, both 16-colour tiles of character block 0.
    // BG0 covers the tile columns in topTiles, BG1 those in bottomTiles, on
    // every row.
    void TwoLayers(const std::vector<u32>& topTiles, const std::vector<u32>& bottomTiles, u16 top = kTop,
                   u16 bottom = kBottom, u16 back = kBack) {
        FillTile16(0, 1, 1);
        FillTile16(0, 2, 2);
        BgColour(0, back);
        BgColour(1, top);
        BgColour(2, bottom);
        // Only the named columns are written and no map entry is cleared, so repeated calls within
        // one test add up. The tests here that call this in a loop pass the same columns each
        // time.
        for (u32 row = 0; row < 32; ++row) {
            for (u32 t : topTiles) MapEntry(30, row * 32 + t, 1);
            for (u32 t : bottomTiles) MapEntry(31, row * 32 + t, 2);
        }
        Io(kRegBg0Cnt, 0x1E00);
        Io(kRegBg1Cnt, 0x1F01);
        // This overwrites the whole display control register, so a test that needs windows, forced
        // blank or another mode must write it after calling TwoLayers.
        Io(kRegDispCnt, 0x0300);
    }
    static std::vector<u32> Range(u32 first, u32 end) {
        std::vector<u32> v;
        for (u32 t = first; t < end; ++t) v.push_back(t);
        return v;
    }
};

TEST_F(ComposeTest, ForcedBlankIsWhiteEvenInSkippedFrames) {
    TwoLayers(Range(0, 32), Range(0, 32));
    Io(kRegDispCnt, 0x0380);
    for (u8 skip : {0, 1}) {
        Lcd.SkipFrame = skip;
        // The first pass leaves the line white, so pixel 0 is spoiled again to show that the
        // skipped frame writes white too.
        FrameBuffer[5][0] = 0x1234;
        IoSet16(kRegVCount, 5);
        LcdHBlank();
        for (u32 x = 0; x < kScreenWidth; ++x) ASSERT_EQ(Raw(5, x), 0x7FFF) << "skip " << int(skip) << " x " << x;
    }
}

TEST_F(ComposeTest, SkippedFrameAndModesSixAndSevenKeepTheOldLine) {
    TwoLayers(Range(0, 32), Range(0, 32));
    for (u16 mode : {0x0306, 0x0307, 0x0300}) {
        Io(kRegDispCnt, mode);
        // Modes 6 and 7 run with skipping off and mode 0 with it on, so each pass has just one
        // reason to leave the line alone.
        Lcd.SkipFrame = mode == 0x0300;
        // Every pixel holds its own x, so a write anywhere on the line shows up.
        for (u32 x = 0; x < kScreenWidth; ++x) FrameBuffer[7][x] = static_cast<u16>(x);
        IoSet16(kRegVCount, 7);
        LcdHBlank();
        for (u32 x = 0; x < kScreenWidth; ++x) ASSERT_EQ(Raw(7, x), x) << "DISPCNT " << mode;
    }
}

TEST_F(ComposeTest, LayerOrderByPriorityThenBackgroundNumber) {
    // BG0, BG1 and BG2 all at priority 1; BG3 at priority 0 over tile 1 only.
    FillTile16(0, 1, 1);
    FillTile16(0, 2, 2);
    FillTile16(0, 3, 3);
    FillTile16(0, 4, 4);
    // Colour i has the value i, so a pixel read back names its tile: 1 to 3 for BG0 to BG2 and 4
    // for BG3.
    for (u32 i = 1; i <= 4; ++i) BgColour(i, static_cast<u16>(i));
    FillMap(28, 1);
    FillMap(29, 2);
    FillMap(30, 3);
    MapEntry(31, 1, 4);
    Io(kRegBg0Cnt, 0x1C01);
    Io(kRegBg1Cnt, 0x1D01);
    Io(kRegBg2Cnt, 0x1E01);
    Io(kRegBg3Cnt, 0x1F00);
    Io(kRegDispCnt, 0x0F00);
    Draw(0);
    EXPECT_EQ(Px(0, 0), 1);   // background 0 covers 1 and 2 of equal priority
    EXPECT_EQ(Px(0, 8), 4);   // the priority-0 layer covers all
    Io(kRegDispCnt, 0x0E00);  // BG0 off
    Draw(0);
    EXPECT_EQ(Px(0, 0), 2);
    Io(kRegDispCnt, 0x0F01);  // mode 1: BG3 is not drawn
    Draw(0);
    EXPECT_EQ(Px(0, 8), 1);
}

struct BlendCase {
    const char* name;
    u16 bldcnt, bldalpha, bldy;
    u16 top, bottom, back;
    // Raw pixels (with the mark): BG0 over BG1, BG1 alone, BG0 over the
    // backdrop, the backdrop alone.
    u16 both, bottomOnly, topOnly, backOnly;
};

// In BLDCNT, bits 0-5 choose the first targets, bits 6-7 the effect and bits 8-13 the second
// targets. Alpha 8/8 gives 31 * 8 >> 4 = 15 in red and in blue, hence 0x3C0F. Brightening 0x0010
// by 8 takes red from 16 to 16 + (15 * 8 >> 4) = 23 and the other channels from 0 to 15, hence
// 0x3DF7. Darkening red 31 by 8 takes off 15 and leaves 0x0010.
const BlendCase kBlendCases[] = {
    {"alpha 8/8 red over blue", 0x0241, 0x0808, 0, kTop, kBottom, 0, 0x3C0F, kBottom | kMark, kTop, 0},
    {"alpha with the backdrop as second target", 0x2241, 0x0808, 0, kTop, kBottom, 0, 0x3C0F, kBottom | kMark, 0x000F,
     kMark},
    {"alpha channels limited to 31", 0x0241, 0x1F1F, 0, 0x7FFF, 0x7FFF, 0, 0x7FFF, 0xFFFF, 0x7FFF, 0},
    {"blended first-and-second target keeps the mark", 0x0341, 0x0808, 0, kTop, kBottom, 0, 0x3C0F | kMark,
     kBottom | kMark, kTop | kMark, 0},
    {"alpha first target over an unmarked pixel", 0x0041, 0x0808, 0, kTop, kBottom, 0, kTop, kBottom, kTop, 0},
    {"brighten level 8", 0x0081, 0, 8, 0x0010, kBottom, 0, 0x3DF7, kBottom, 0x3DF7, 0},
    {"brighten level above 16 is white", 0x0081, 0, 20, 0x0010, kBottom, 0, 0x7FFF, kBottom, 0x7FFF, 0},
    {"darken level 8", 0x00C1, 0, 8, 0x001F, kBottom, 0, 0x0010, kBottom, 0x0010, 0},
    {"darken level above 16 is black", 0x00C1, 0, 20, 0x7FFF, kBottom, 0, 0, kBottom, 0, 0},
    {"brighten second-only layer is marked, not brightened", 0x0280, 0, 16, kTop, kBottom, 0, kTop, kBottom | kMark,
     kTop, 0},
    {"brightened backdrop", 0x00A0, 0, 16, kTop, kBottom, 0, kTop, kBottom, kTop, 0x7FFF},
    {"brightened backdrop as second target", 0x20A0, 0, 16, kTop, kBottom, 0, kTop, kBottom, kTop, 0x7FFF | kMark},
    {"darken: backdrop second target only is marked", 0x20C0, 0, 16, kTop, kBottom, 0x1234, kTop, kBottom, kTop,
     0x1234 | kMark},
    {"no effect: second targets marked, backdrop never", 0x2201, 0x0808, 0, kTop, kBottom, 0x0421, kTop,
     kBottom | kMark, kTop, 0x0421},
};

TEST_F(ComposeTest, BlendingByEffectAndTargets) {
    // BG0 on tiles 0 and 20, BG1 on tiles 0-15.
    for (const BlendCase& c : kBlendCases) {
        SCOPED_TRACE(c.name);
        TwoLayers({0, 20}, Range(0, 16), c.top, c.bottom, c.back);
        Io(kRegBldCnt, c.bldcnt);
        Io(kRegBldAlpha, c.bldalpha);
        Io(kRegBldY, c.bldy);
        Draw(3);
        // The four x values fall in tiles 0, 12, 20 and 25: both layers, BG1 alone, BG0 alone and
        // neither. Raw is read because the mark is part of the expected result.
        EXPECT_EQ(Raw(3, 0), c.both);
        EXPECT_EQ(Raw(3, 100), c.bottomOnly);
        EXPECT_EQ(Raw(3, 164), c.topOnly);
        EXPECT_EQ(Raw(3, 200), c.backOnly);
    }
}

// A horizontal range holds the left edge in its high byte and the right edge, itself outside, in
// the low byte: 0x1020 is x 16-31. Vertical ranges work alike with lines. The low byte of winin
// belongs to window 0 and the high byte to window 1; in each, bits 0 and 1 show BG0 and BG1, and
// bit 5 allows effects.
struct WindowCase {
    const char* name;
    u16 dispcnt, win0h, win0v, win1h, win1v, winin, winout, bldcnt;
    u32 line;
    std::vector<std::pair<u32, u16>> expect;  // x, colour
};

TEST_F(ComposeTest, WindowsDecideWhichLayersShow) {
    const u16 white = 0x7FFF;
    const WindowCase cases[] = {
        {"window 0 hides BG0 for x 16-31",
         0x2000,
         0x1020,
         0x00A0,
         0,
         0,
         0x0002,
         0x0003,
         0,
         5,
         {{15, kTop}, {16, kBottom}, {31, kBottom}, {32, kTop}}},
        {"left not below right holds nothing",
         0x2000,
         0x2010,
         0x00A0,
         0,
         0,
         0x0002,
         0x0003,
         0,
         5,
         {{16, kTop}, {24, kTop}, {40, kTop}}},
        {"window rows exclude the line", 0x2000, 0x1020, 0x1020, 0, 0, 0x0000, 0x0003, 0, 5, {{20, kTop}}},
        {"window rows include the line", 0x2000, 0x1020, 0x1020, 0, 0, 0x0000, 0x0003, 0, 16, {{20, kBack}}},
        {"window 0 decides before window 1",
         0x6000,
         0x1020,
         0x00A0,
         0x0040,
         0x00A0,
         0x0002,
         0x0003,
         0,
         5,
         {{16, kBottom}, {40, kBack}, {64, kTop}}},
        {"window 1 alone",
         0x4000,
         0,
         0,
         0x0040,
         0x00A0,
         0x0200,
         0x0001,
         0,
         5,
         {{0, kBottom}, {63, kBottom}, {64, kTop}}},
        {"disabled window is ignored", 0x0000, 0x0010, 0x00A0, 0, 0, 0x0000, 0x0000, 0, 5, {{0, kTop}}},
        {"effects only where the region allows them",
         0x2000,
         0x1020,
         0x00A0,
         0,
         0,
         0x0023,
         0x0003,
         0x0081,
         5,
         {{16, white}, {31, white}, {100, kTop}}},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        TwoLayers(Range(0, 32), Range(0, 32));
        Io(kRegDispCnt, static_cast<u16>(0x0300 | c.dispcnt));
        Io(kRegWin0H, c.win0h);
        Io(kRegWin0V, c.win0v);
        Io(kRegWin1H, c.win1h);
        Io(kRegWin1V, c.win1v);
        Io(kRegWinIn, c.winin);
        Io(kRegWinOut, c.winout);
        Io(kRegBldCnt, c.bldcnt);
        // Level 16 turns a brightened pixel fully white. It matters only in the last case, the one
        // whose BLDCNT selects an effect.
        Io(kRegBldY, 16);
        Draw(c.line);
        for (const auto& [x, colour] : c.expect) EXPECT_EQ(Px(c.line, x), colour) << "x " << x;
    }
}

TEST_F(ComposeTest, ObjWindowFollowsTheSpritePixels) {
    TwoLayers(Range(0, 32), Range(0, 32));
    HideAllSprites();
    // An 8x8 OBJ-window sprite at x 40, line 0-7, with a hole at (1, 0).
    FillTile16(0x10000, 1, 1);
    SetPixel16(0x10000, 1, 1, 0, 0);
    Sprite(5, 0x0800, 40, 1);
    // Bit 15 enables the OBJ window while bit 12, the sprite layer, stays clear: the sprite shapes
    // the window without being displayed.
    Io(kRegDispCnt, 0x8300);
    Io(kRegWinOut, 0x0203);  // outside: BG0 and BG1; OBJ window: BG1
    Draw(0);
    EXPECT_EQ(Px(0, 39), kTop);
    EXPECT_EQ(Px(0, 40), kBottom);
    EXPECT_EQ(Px(0, 41), kTop);  // transparent sprite pixel: outside
    EXPECT_EQ(Px(0, 47), kBottom);
    EXPECT_EQ(Px(0, 48), kTop);
    Draw(8);
    EXPECT_EQ(Px(8, 40), kTop);
    // The Screen window's OBJ-window switch turns it off.
    IoSet16(kRegVCount, 0);
    RenderLine();
    ComposeTiledLine(1, 1, 1, 1, 1, 1, 1, 0);
    EXPECT_EQ(Px(0, 40), kTop);
}

TEST_F(ComposeTest, BitmapModesUseOnlyTheObjWindow) {
    // Mode 3 bitmap all 0x1111; an OBJ-window sprite (tile 512, above the
    // bitmap's part of sprite memory) at x 40-47; windows 0 and 1 are
    // ignored in the bitmap modes.
    for (u32 i = 0; i < 240 * 160; ++i) StoreLe16(Vram + i * 2, 0x1111);
    BgColour(0, kBack);
    HideAllSprites();
    FillTile16(0x10000, 512, 1);
    Sprite(0, 0x0800, 40, 512);
    // Window 0 spans the whole screen and WININ lets no layer through, so if it were obeyed the
    // bitmap colour could appear nowhere.
    Io(kRegWin0H, 0x00F0);
    Io(kRegWin0V, 0x00A0);
    Io(kRegWinIn, 0x0000);
    struct Case {
        const char* name;
        u16 winout;
        u16 inside, outside;
    };
    const Case cases[] = {
        {"BG2 only outside the OBJ window", 0x0004, kBack, 0x1111},
        {"BG2 only inside the OBJ window", 0x0400, 0x1111, kBack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Io(kRegWinOut, c.winout);
        Io(kRegDispCnt, 0xA403);  // mode 3, BG2, window 0, OBJ window
        Draw(0);
        EXPECT_EQ(Px(0, 40), c.inside);
        EXPECT_EQ(Px(0, 100), c.outside);
    }
}

TEST_F(ComposeTest, ScreenWindowSwitchesLeaveOutLayers) {
    TwoLayers(Range(0, 32), Range(0, 32));
    Draw(2);
    ComposeTiledLine(0, 1, 1, 1, 1, 1, 1, 1);
    EXPECT_EQ(Px(2, 0), kBottom);
    ComposeTiledLine(0, 0, 1, 1, 1, 1, 1, 1);
    EXPECT_EQ(Px(2, 0), kBack);
}

}  // namespace

namespace {

// Works out each 5-bit channel on its own. The limit of 31 keeps a large sum out of the next
// channel: 31 with both factors 31 gives 1922 >> 4 = 120 before it. Factors above 16 are used as
// they are, so 8 at factor 31 over 0 gives 15.
u16 ReferenceBlend(u16 c, u16 d, u32 eva, u32 evb) {
    u16 out = 0;
    for (u32 shift = 0; shift < 15; shift += 5) {
        const u32 v = std::min<u32>(31, (((c >> shift) & 31) * eva + ((d >> shift) & 31) * evb) >> 4);
        out = static_cast<u16>(out | (v << shift));
    }
    return out;
}

TEST(AlphaBlend, EveryFactorAndChannelPairMatchesTheChannelFormula) {
    for (Eva = 0; Eva < 32; ++Eva)
        for (Evb = 0; Evb < 32; ++Evb)
            for (u32 a = 0; a < 32; ++a)
                for (u32 b = 0; b < 32; ++b) {
                    // Red runs through all 1024 pairs of a and b, while green and blue pair a
                    // value with its complement. The channels thus carry different values, and a
                    // spill between them would show. For a = 31 and b = 0, c is 0x001F and d is
                    // 0x7FE0; factors 16/16 give 0x7FFF.
                    const u16 c = static_cast<u16>(a | ((31 - a) << 5) | (b << 10));
                    const u16 d = static_cast<u16>(b | (a << 5) | ((31 - b) << 10));
                    ASSERT_EQ(AlphaBlend(c, d), ReferenceBlend(c, d, Eva, Evb))
                        << "EVA " << Eva << " EVB " << Evb << " " << a << "," << b;
                }
}

}  // namespace
