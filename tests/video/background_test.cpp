// Background line renderers: text maps in four sizes, flips, colour depths,
// affine maps, the bitmap modes and mosaic.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/video/video_fixture.h"

namespace {

constexpr u16 kBack = 0x03E0;

class BackgroundTest : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        BgColour(0, kBack);
        for (u32 i = 1; i < 256; ++i) BgColour(i, static_cast<u16>(i));
    }
    static void AffineRegs(u32 bg, s32 refX, s32 refY, s16 pa, s16 pb, s16 pc, s16 pd) {
        const u32 base = bg == 2 ? kRegBg2Pa : kRegBg3Pa;
        Io(base, static_cast<u16>(pa));
        Io(base + 2, static_cast<u16>(pb));
        Io(base + 4, static_cast<u16>(pc));
        Io(base + 6, static_cast<u16>(pd));
        Io32(base + 8, static_cast<u32>(refX) & 0x0FFFFFFF);
        Io32(base + 12, static_cast<u32>(refY) & 0x0FFFFFFF);
    }
};

struct MapSizeCase {
    const char* name;
    u16 size, hofs, vofs;
    u32 line;
    u32 block, col, row;  // screen block of the map, tile column and row in it
    u32 pixelRow;         // pixel row of the tile that the line shows
    u32 onX, offX;        // a pixel that shows the marked entry, one that does not
};

TEST_F(BackgroundTest, TextMapSizesAndScrolling) {
    // Tile 1 + k has only pixel row k set, so a pixel shows which tile row
    // was read as well as which entry.
    for (u32 k = 0; k < 8; ++k)
        for (u32 c = 0; c < 8; ++c) SetPixel16(0, 1 + k, c, k, 1);
    const MapSizeCase cases[] = {
        {"512x256 HOFS 500: x 0 is column 500 (right block)", 1, 500, 0, 0, 1, 30, 0, 0, 0, 4},
        {"512x256 HOFS 500: x 12 is column 0 (left block)", 1, 500, 0, 0, 0, 0, 0, 0, 12, 11},
        {"256x256 VOFS 0x1FF: line 0 is row 255", 0, 0, 0x1FF, 0, 0, 0, 31, 7, 0, 8},
        {"256x256 HOFS wraps at 256", 0, 0x1F8, 0, 0, 0, 31, 0, 0, 7, 8},
        {"256x512 VOFS 256 reads the lower block", 2, 0, 256, 3, 1, 0, 0, 3, 0, 8},
        {"512x512 lower right block", 3, 272, 264, 0, 3, 2, 1, 0, 0, 8},
        {"512x512 lower left block", 3, 0, 300, 0, 2, 0, 5, 4, 7, 8},
        {"512x512 upper right block", 3, 256, 0, 1, 1, 0, 0, 1, 0, 8},
    };
    for (const MapSizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(Vram + 0x4000, Vram + 0x6000, 0);
        MapEntry(8 + c.block, c.row * 32 + c.col, static_cast<u16>(1 + c.pixelRow));
        Io(kRegBg0Cnt, static_cast<u16>(0x0800 | (c.size << 14)));
        Io(kRegBg0HOfs, c.hofs);
        Io(kRegBg0HOfs + 2, c.vofs);
        Io(kRegDispCnt, 0x0100);
        Draw(c.line);
        EXPECT_EQ(Px(c.line, c.onX), 1);
        EXPECT_EQ(Px(c.line, c.offX), kBack);
    }
}

// 256-colour tile 1 of character block 1 in which pixel (c, r) has index
// 1 + 8r + c, so every screen pixel names the stored pixel it shows.
void NumberedTile256() {
    for (u32 r = 0; r < 8; ++r)
        for (u32 c = 0; c < 8; ++c) VideoTest::SetPixel256(0x4000, 1, c, r, static_cast<u8>(1 + 8 * r + c));
}

TEST_F(BackgroundTest, FlipsOf256ColourTiles) {
    NumberedTile256();
    Io(kRegBg0Cnt, 0x1084);  // 256 colours, character block 1, screen block 16
    Io(kRegDispCnt, 0x0100);
    for (u16 flips = 0; flips < 4; ++flips) {
        MapEntry(16, 0, static_cast<u16>(1 | (flips << 10)));
        for (u32 line = 0; line < 8; ++line) {
            Draw(line);
            for (u32 x = 0; x < 8; ++x) {
                const u32 col = (flips & 1) ? 7 - x : x, row = (flips & 2) ? 7 - line : line;
                ASSERT_EQ(Px(line, x), 1 + 8 * row + col) << "flips " << flips << " line " << line << " x " << x;
            }
        }
    }
}

TEST_F(BackgroundTest, FlipsAndPaletteBankOf16ColourTiles) {
    auto stored = [](u32 c, u32 r) { return static_cast<u8>((c + 2 * r) % 15 + 1); };
    for (u32 r = 0; r < 8; ++r)
        for (u32 c = 0; c < 8; ++c) SetPixel16(0x4000, 2, c, r, stored(c, r));
    for (u32 i = 0; i < 16; ++i) BgColour(3 * 16 + i, static_cast<u16>(0x100 + i));
    Io(kRegBg0Cnt, 0x1004);
    Io(kRegDispCnt, 0x0100);
    for (u16 flips = 0; flips < 4; ++flips) {
        MapEntry(16, 0, static_cast<u16>(2 | (flips << 10) | (3 << 12)));
        for (u32 line = 0; line < 8; ++line) {
            Draw(line);
            for (u32 x = 0; x < 8; ++x) {
                const u32 col = (flips & 1) ? 7 - x : x, row = (flips & 2) ? 7 - line : line;
                ASSERT_EQ(Px(line, x), 0x100 + stored(col, row)) << "flips " << flips << " line " << line << " x " << x;
            }
        }
    }
}

TEST_F(BackgroundTest, TilesBeyondTheBackgroundAreaAreTransparent) {
    struct Case {
        const char* name;
        bool is256;
        u16 tile;
        u32 at;  // where the tile would lie in video memory
        bool drawn;
    };
    const Case cases[] = {
        {"256 colours, last tile inside", true, 255, 0xC000 + 255 * 64, true},
        {"256 colours, tile 600 lies in sprite memory", true, 600, 0xC000 + 600 * 64, false},
        {"16 colours, last tile inside", false, 511, 0xC000 + 511 * 32, true},
        {"16 colours, tile 600 lies in sprite memory", false, 600, 0xC000 + 600 * 32, false},
    };
    // The mosaic renderer reads its tiles on its own path.
    for (const bool mosaic : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(mosaic ? "mosaic" : "plain");
            std::memset(Vram, 0, kVramSize);
            std::memset(Vram + c.at, 0x99, c.is256 ? 64 : 32);
            MapEntry(8, 0, c.tile);
            Io(kRegBg0Cnt, static_cast<u16>(0x080C | (c.is256 ? 0x80 : 0) | (mosaic ? 0x40 : 0)));
            Io(kRegMosaic, mosaic ? 0x0001 : 0);
            Io(kRegDispCnt, 0x0100);
            Draw(0);
            EXPECT_EQ(Px(0, 0), c.drawn ? (c.is256 ? 0x99 : 9) : kBack);
        }
    }
}

struct AffineCase {
    const char* name;
    u16 mode, bgcnt;
    u32 bg;
    s32 refX, refY;
    s16 pa, pc;
    std::vector<std::pair<u32, u16>> expect;  // x, colour on line 0
};

TEST_F(BackgroundTest, AffineMaps) {
    // Map at screen block 8 (0x4000), tiles of character block 0: tile 1 is
    // all index 5 and sits at map entry (0, 0); every other entry is tile 0,
    // which is transparent.
    FillTile256(0, 1, 5);
    const u16 wrap = 0x2000;
    const AffineCase cases[] = {
        {"128x128 with wrap, X -128.0: the first pixel is column 0",
         1,
         0x0800 | wrap,
         2,
         -128 * 256,
         0,
         0x100,
         0,
         {{0, 5}, {7, 5}, {8, kBack}, {128, 5}}},
        {"128x128 without wrap: outside the map is not drawn",
         1,
         0x0800,
         2,
         -128 * 256,
         0,
         0x100,
         0,
         {{0, kBack}, {127, kBack}, {128, 5}, {136, kBack}}},
        {"negative Y wraps too", 1, 0x0800 | wrap, 2, 0, -128 * 256, 0x100, 0, {{0, 5}, {8, kBack}}},
        {"PA 2.0 steps two map pixels a pixel", 1, 0x0800, 2, 0, 0, 0x200, 0, {{3, 5}, {4, kBack}}},
        {"PA -1.0 draws mirrored", 1, 0x0800, 2, 7 * 256, 0, -0x100, 0, {{0, 5}, {7, 5}, {8, kBack}}},
        {"PC walks down the map", 1, 0x0800, 2, 0, 0, 0, 0x100, {{7, 5}, {8, kBack}}},
        {"256x256 with wrap, X -256.0", 2, 0x4800 | wrap, 2, -256 * 256, 0, 0x100, 0, {{0, 5}, {8, kBack}}},
        {"mode 2 background 3", 2, 0x0800, 3, 0, 0, 0x100, 0, {{0, 5}, {8, kBack}}},
    };
    for (const AffineCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(Vram + 0x4000, Vram + 0x8000, 0);
        Vram[0x4000] = 1;
        Io(c.bg == 2 ? kRegBg2Cnt : kRegBg3Cnt, c.bgcnt);
        AffineRegs(c.bg, c.refX, c.refY, c.pa, 0, c.pc, 0x100);
        Io(kRegDispCnt, static_cast<u16>(c.mode | (0x100 << c.bg)));
        Draw(0);
        for (const auto& [x, colour] : c.expect) EXPECT_EQ(Px(0, x), colour) << "x " << x;
    }
}

struct BitmapCase {
    const char* name;
    u16 dispcnt;
    s32 refX;
    s16 pa;
    u32 line;
    std::vector<std::pair<u32, u16>> expect;
};

TEST_F(BackgroundTest, BitmapModes) {
    // Mode 3 frame: pixel (x, y) = x + 1 at row stride 240, bit 15 set.
    // Mode 4 frames: index (x & 0x7F) + 1 in frame 0, x in frame 1.
    // Mode 5 frames (row stride 160): x + 0x1000 in frame 0, x + 0x2000 in
    // frame 1; mode 4 and 5 data overlap and are written per case.
    const BitmapCase cases[] = {
        {"mode 3 direct colours, bit 15 cleared", 0x0403, 0, 0x100, 7, {{0, 1}, {239, 240}}},
        {"mode 3 PA -1.0 from the right edge", 0x0403, 239 * 256, -0x100, 7, {{0, 240}, {239, 1}}},
        {"mode 3 has one frame", 0x0413, 0, 0x100, 7, {{5, 6}}},
        {"mode 3 X -10.5: from column 0 at screen x 11", 0x0403, -10 * 256 - 128, 0x100, 7,
         {{10, kBack}, {11, 1}, {239, 229}}},
        {"mode 3 X 100: the row ends at screen x 139", 0x0403, 100 * 256, 0x100, 7, {{0, 101}, {139, 240}, {140, kBack}}},
        {"mode 3 X -300: nothing of the row on screen", 0x0403, -300 * 256, 0x100, 7, {{0, kBack}, {239, kBack}}},
        {"mode 4 frame 0", 0x0404, 0, 0x100, 9, {{0, 1}, {200, (200 & 0x7F) + 1}}},
        {"mode 4 frame 1 at 0xA000", 0x0414, 0, 0x100, 9, {{0, kBack}, {1, 1}, {200, 200}}},
        {"mode 5 frame 0, 160 wide", 0x0405, 0, 0x100, 127, {{0, 0x1000}, {159, 0x1000 + 159}, {160, kBack}}},
        {"mode 5 frame 1", 0x0415, 0, 0x100, 3, {{0, 0x2000}, {159, 0x2000 + 159}, {239, kBack}}},
        {"mode 5 X 200: right of the bitmap", 0x0405, 200 * 256, 0x100, 3, {{0, kBack}, {239, kBack}}},
        {"mode 5 below row 127 is backdrop", 0x0405, 0, 0x100, 128, {{0, kBack}, {100, kBack}}},
    };
    for (const BitmapCase& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 mode = c.dispcnt & 7;
        for (u32 y = 0; y < 160; ++y)
            for (u32 x = 0; x < 240; ++x) {
                if (mode == 3) StoreLe16(Vram + (y * 240 + x) * 2, static_cast<u16>(0x8000 | (x + 1)));
                if (mode == 4) {
                    Vram[y * 240 + x] = static_cast<u8>((x & 0x7F) + 1);
                    Vram[0xA000 + y * 240 + x] = static_cast<u8>(x);
                }
                if (mode == 5 && x < 160 && y < 128) {
                    StoreLe16(Vram + (y * 160 + x) * 2, static_cast<u16>(0x1000 + x));
                    StoreLe16(Vram + 0xA000 + (y * 160 + x) * 2, static_cast<u16>(0x2000 + x));
                }
            }
        Io(kRegBg2Cnt, 0);
        AffineRegs(2, c.refX, static_cast<s32>(c.line) * 256, c.pa, 0, 0, 0x100);
        Io(kRegDispCnt, c.dispcnt);
        Draw(0);  // line 0 loads the references; draw the wanted row from there
        Draw(c.line);
        for (const auto& [x, colour] : c.expect) EXPECT_EQ(Raw(c.line, x), colour) << "x " << x;
    }
}

TEST_F(BackgroundTest, BitmapBackgroundSwitchOfTheScreenWindow) {
    StoreLe16(Vram, 0x1111);
    Io(kRegDispCnt, 0x0403);
    Draw(0);
    EXPECT_EQ(Px(0, 0), 0x1111);
    ComposeBitmapLine(0, 1, 1);
    EXPECT_EQ(Px(0, 0), kBack);
}

TEST_F(BackgroundTest, TextMosaicRunsAndRows) {
    // Tile 1 (256 colours, block 1): pixel (c, r) = 1 + 8r + c; the whole
    // map is tile 1, so a pixel names the plane's column and row mod 8.
    NumberedTile256();
    FillMap(16, 1);
    Io(kRegBg0Cnt, 0x10C4);  // mosaic, 256 colours
    Io(kRegDispCnt, 0x0100);
    Io(kRegBg0HOfs, 3);
    Io(kRegMosaic, 0x0023);  // H 4, V 3
    for (u32 line = 0; line < 6; ++line) {
        Draw(line);
        const u32 row = line / 3 * 3;
        EXPECT_EQ(Px(line, 0), 1 + 8 * row + 3) << line;
        EXPECT_EQ(Px(line, 3), 1 + 8 * row + 3) << line;
        EXPECT_EQ(Px(line, 4), 1 + 8 * row + 7) << line;
        EXPECT_EQ(Px(line, 236), 1 + 8 * row + (239 & 7)) << line;
        EXPECT_EQ(Px(line, 239), 1 + 8 * row + (239 & 7)) << line;
    }
    // Rows are grouped in the plane's coordinates: VOFS 1 puts line 1 on
    // row 0 of the group 0-2 and line 2 on row 3.
    Io(kRegBg0HOfs + 2, 1);
    Draw(1);
    EXPECT_EQ(Px(1, 0), 1 + 0 + 3);
    Draw(2);
    EXPECT_EQ(Px(2, 0), 1 + 8 * 3 + 3);
    // H 1 and V 1 draw as without mosaic.
    Io(kRegMosaic, 0);
    Draw(2);
    EXPECT_EQ(Px(2, 0), 1 + 8 * 3 + 3);
    EXPECT_EQ(Px(2, 1), 1 + 8 * 3 + 4);
}

TEST_F(BackgroundTest, MosaicRunsPassOverWindowsUnlessBlocksAreOnePixel) {
    // A text and an affine background with the mosaic bit, window 0 hiding
    // both on x 0-15.
    FillTile16(0, 1, 1);
    FillMap(16, 1);
    FillTile256(0, 2, 2);
    std::fill(Vram + 0x4000, Vram + 0x4100, 2);
    Io(kRegBg0Cnt, 0x1040);
    Io(kRegBg2Cnt, 0x0840);
    AffineRegs(2, 0, 0, 0x100, 0, 0, 0x100);
    Io(kRegWin0H, 0x0010);
    Io(kRegWin0V, 0x00A0);
    Io(kRegWinIn, 0x0000);
    Io(kRegWinOut, 0x003F);
    for (u16 dispcnt : {0x2101, 0x2401}) {
        SCOPED_TRACE(dispcnt);
        Io(kRegDispCnt, dispcnt);
        Io(kRegMosaic, 0x0001);  // H 2: runs ignore the window
        Draw(0);
        EXPECT_NE(Px(0, 0), kBack);
        Io(kRegMosaic, 0x0000);  // 1 x 1: as without mosaic
        Draw(0);
        EXPECT_EQ(Px(0, 0), kBack);
        EXPECT_EQ(Px(0, 15), kBack);
        EXPECT_NE(Px(0, 16), kBack);
    }
}

TEST_F(BackgroundTest, AffineMosaicBlocksAdvanceOffTheMap) {
    FillTile256(0, 1, 5);
    Vram[0x4000] = 1;
    Io(kRegBg2Cnt, 0x0840);  // mosaic, no wrap
    AffineRegs(2, -8 * 256, 0, 0x100, 0, 0, 0x100);
    Io(kRegMosaic, 0x0007);  // H 8
    Io(kRegDispCnt, 0x0401);
    Draw(0);
    EXPECT_EQ(Px(0, 0), kBack);
    EXPECT_EQ(Px(0, 7), kBack);
    EXPECT_EQ(Px(0, 8), 5);
    EXPECT_EQ(Px(0, 15), 5);
    EXPECT_EQ(Px(0, 16), kBack);
}

TEST_F(BackgroundTest, AffineMosaicRepeatsTheLatchedLine) {
    // Map row 0 is tile 1 (colour 5), row 1 tile 2 (colour 6). PD 8.0 moves
    // one map row a line; with V 2 line 1 repeats line 0.
    FillTile256(0, 1, 5);
    FillTile256(0, 2, 6);
    std::fill(Vram + 0x4000, Vram + 0x4010, 1);
    std::fill(Vram + 0x4010, Vram + 0x4020, 2);
    Io(kRegBg2Cnt, 0x0840);
    AffineRegs(2, 0, 0, 0x100, 0, 0, 0x800);
    Io(kRegMosaic, 0x0010);  // H 1, V 2
    Io(kRegDispCnt, 0x0401);
    Draw(0);
    ReArmAffineRefs();
    AdvanceAffineRefs();
    Draw(1);
    EXPECT_EQ(Px(0, 0), 5);
    EXPECT_EQ(Px(1, 0), 5);
    Io(kRegMosaic, 0);
    Draw(1);
    EXPECT_EQ(Px(1, 0), 6);
}

TEST_F(BackgroundTest, BitmapMosaic) {
    for (u32 y = 0; y < 160; ++y)
        for (u32 x = 0; x < 240; ++x) StoreLe16(Vram + (y * 240 + x) * 2, static_cast<u16>(x | (y << 8)));
    Io(kRegBg2Cnt, 0x0040);
    Io(kRegMosaic, 0x0033);  // H 4, V 4
    Io(kRegDispCnt, 0x0403);
    AffineRegs(2, 0, 6 * 256, 0x100, 0, 0, 0x100);
    Draw(0);  // line 0 is a mosaic line: latches X 0, Y 6.0
    for (u32 x : {0u, 3u, 4u, 239u}) EXPECT_EQ(Px(0, x), (x / 4 * 4) | (4 << 8)) << x;
}

}  // namespace
