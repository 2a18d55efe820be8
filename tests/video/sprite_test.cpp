// Sprite renderer: position wrap and clipping, tile mapping, flips, affine
// and double-size sprites, semi-transparency, order and mosaic, and the
// sprite lists kept from line to line.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <utility>
#include <vector>

#include "core/machine/dma.h"
#include "core/machine/emulator.h"
#include "core/machine/savestate.h"
#include "tests/support/files.h"
#include "tests/video/video_fixture.h"

namespace {

constexpr u16 kBack = 0x03E0;
constexpr u32 kObjTiles = 0x10000;

u16 ObjC(u32 index) { return static_cast<u16>(0x400 + index); }

class SpriteTest : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        BgColour(0, kBack);
        for (u32 i = 1; i < 256; ++i) ObjColour(i, ObjC(i));
        HideAllSprites();
        Io(kRegDispCnt, 0x1000);
    }
    // Every sprite tile all index 1.
    static void SolidObjTiles() { std::memset(Vram + kObjTiles, 0x11, 0x8000); }
    // 256-colour sprite tile at unit `unit` (32-byte units): pixel (c, r) is
    // 1 + 8r + c.
    static void NumberedObjTile256(u32 unit) {
        for (u32 r = 0; r < 8; ++r)
            for (u32 c = 0; c < 8; ++c) Vram[kObjTiles + unit * 32 + r * 8 + c] = static_cast<u8>(1 + 8 * r + c);
    }
    // Whether sprite colours show on pixel x of the line.
    static bool Shows(u32 line, u32 x) { return Px(line, x) != kBack; }
};

struct PositionCase {
    const char* name;
    u16 a0, a1;
    std::vector<std::pair<u32, std::vector<u32>>> on, off;  // line, xs
};

TEST_F(SpriteTest, PositionsWrapAndClip) {
    SolidObjTiles();
    const PositionCase cases[] = {
        {"X 500, width 16: x 0-3", 250 - 250, 0x4000 | 500, {{0, {0, 3}}}, {{0, {4, 239}}}},
        {"Y 250, height 16: lines 0-9", 250, 0x4000 | 20, {{0, {20, 35}}, {9, {20}}}, {{10, {20}}}},
        {"X 496, width 16 ends at 512: not wrapped", 0, 0x4000 | 496, {}, {{0, {0, 15}}}},
        {"X 236, width 16: clipped at the right edge", 0, 0x4000 | 236, {{0, {236, 239}}}, {{0, {235}}}},
        {"Y 159, height 8: line 159 only", 159, 0x0000 | 8, {{159, {8}}}, {{158, {8}}}},
        {"affine double size at X 504 wraps to -8", 0x0300 | 0, 0x0000 | 504, {{4, {0, 3}}}, {{4, {4}}, {3, {0}}}},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteAffine(0, 0x100, 0, 0, 0x100);
        Sprite(3, c.a0, c.a1, 0);
        for (u32 line = 0; line < kScreenHeight; ++line) {
            if (line + 1 < kScreenHeight) FrameBuffer[line + 1][0] = 0x5555;
            Draw(line);
            if (line + 1 < kScreenHeight) {
                ASSERT_EQ(Raw(line + 1, 0), 0x5555) << "write past the line " << line;
            }
        }
        for (const auto& [line, xs] : c.on)
            for (u32 x : xs) EXPECT_TRUE(Shows(line, x)) << "line " << line << " x " << x;
        for (const auto& [line, xs] : c.off)
            for (u32 x : xs) EXPECT_FALSE(Shows(line, x)) << "line " << line << " x " << x;
    }
}

TEST_F(SpriteTest, TileMappingOneAndTwoDimensional) {
    struct Case {
        const char* name;
        bool is256, map1d;
        u32 lowerLeftUnit;  // where the lower-left tile lies, in 32-byte units
    };
    const Case cases[] = {
        {"16 colours, 2D: tile 2 + 32", false, false, 34},
        {"16 colours, 1D: tile 2 + 2", false, true, 4},
        {"256 colours, 2D: row of 32 units", true, false, 34},
        {"256 colours, 1D: two 64-byte tiles on", true, true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(Vram + kObjTiles, 0, 0x8000);
        std::memset(Vram + kObjTiles + c.lowerLeftUnit * 32, 0x77, c.is256 ? 64 : 32);
        Io(kRegDispCnt, c.map1d ? 0x1040 : 0x1000);
        Sprite(0, static_cast<u16>(c.is256 ? 0x2000 : 0), 0x4000 | 16, 2);  // 16x16 at (16, 0), tile 2
        Draw(8);
        EXPECT_EQ(Px(8, 16), ObjC(c.is256 ? 0x77 : 7));
        EXPECT_EQ(Px(8, 24), kBack);
        Draw(0);
        EXPECT_EQ(Px(0, 16), kBack);
    }
}

TEST_F(SpriteTest, TileAddressesWrapInsideSpriteMemory) {
    // Tile 1023 of a 16x16 1D sprite: its second tile is at 0x18000, which
    // comes back to 0x10000.
    std::memset(Vram + kObjTiles, 0x22, 32);
    Io(kRegDispCnt, 0x1040);
    Sprite(0, 0, 0x4000 | 16, 1023);
    Draw(0);
    EXPECT_EQ(Px(0, 24), ObjC(2));
}

TEST_F(SpriteTest, FlipsOfRegularSprites) {
    NumberedObjTile256(0);
    for (u16 flips = 0; flips < 4; ++flips) {
        Sprite(0, 0x2000 | 10, static_cast<u16>(30 | (flips << 12)), 0);
        for (u32 r = 0; r < 8; ++r) {
            Draw(10 + r);
            for (u32 c = 0; c < 8; ++c) {
                const u32 col = (flips & 1) ? 7 - c : c, row = (flips & 2) ? 7 - r : r;
                ASSERT_EQ(Px(10 + r, 30 + c), ObjC(1 + 8 * row + col)) << "flips " << flips << " r " << r << " c " << c;
            }
        }
    }
}

TEST_F(SpriteTest, FlipsSwapTheTilesOfLargeSprites) {
    // 16x8 16-colour sprite, 1D: left tile index 1, right tile index 2.
    std::memset(Vram + kObjTiles, 0x11, 32);
    std::memset(Vram + kObjTiles + 32, 0x22, 32);
    Io(kRegDispCnt, 0x1040);
    Sprite(0, 0x4000, 0x1000 | 0, 0);  // wide, size 0 (16x8), horizontal flip
    Draw(0);
    EXPECT_EQ(Px(0, 0), ObjC(2));
    EXPECT_EQ(Px(0, 8), ObjC(1));
}

TEST_F(SpriteTest, AffineSprites) {
    NumberedObjTile256(0);
    struct Case {
        const char* name;
        u16 a0;
        s16 pa, pd;
        u32 left, top;  // where stored pixel (0, 0) shows
        u32 scale;      // screen pixels per sprite pixel
    };
    const Case cases[] = {
        {"identity looks like the regular sprite", 0x2100 | 10, 0x100, 0x100, 20, 10, 1},
        {"double size: twice the box around the same centre", 0x2300 | 10, 0x100, 0x100, 24, 14, 1},
        {"double size with PA = PD = 0.5 fills the box", 0x2300 | 10, 0x80, 0x80, 20, 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteAffine(0, c.pa, 0, 0, c.pd);
        Sprite(0, c.a0, 20, 0);
        for (u32 line = 0; line < 40; ++line) Draw(line);
        for (u32 y = 0; y < 8 * c.scale; ++y)
            for (u32 x = 0; x < 8 * c.scale; ++x)
                ASSERT_EQ(Px(c.top + y, c.left + x), ObjC(1 + 8 * (y / c.scale) + x / c.scale)) << x << "," << y;
        EXPECT_EQ(Px(c.top, c.left - 1), kBack);
        EXPECT_EQ(Px(c.top - 1, c.left), kBack);
        EXPECT_EQ(Px(c.top + 8 * c.scale, c.left), kBack);
        EXPECT_EQ(Px(c.top, c.left + 8 * c.scale), kBack);
    }
    // Rotation by 90 degrees: PA 0, PB 1.0, PC -1.0, PD 0 turns the sprite.
    SpriteAffine(0, 0, 0x100, -0x100, 0);
    Sprite(0, 0x2100 | 10, 20, 0);
    for (u32 line = 10; line < 18; ++line) Draw(line);
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x) {
            // Texel u = 4 + dy, v = 4 - dx around the centre (dx = x - 4,
            // dy = y - 4): box column 0 falls outside the sprite.
            const u32 u = y, v = 8 - x;
            const u16 want = v > 7 ? kBack : ObjC(1 + 8 * v + u);
            ASSERT_EQ(Px(10 + y, 20 + x), want) << x << "," << y;
        }
}

TEST_F(SpriteTest, OrderAndPriority) {
    std::memset(Vram + kObjTiles, 0x11, 32);
    std::memset(Vram + kObjTiles + 32, 0x22, 32);
    // A background of priority 1 everywhere (colour 0x1111).
    FillTile16(0, 1, 3);
    BgColour(3, 0x1111);
    FillMap(8, 1);
    Io(kRegBg0Cnt, 0x0801);
    Io(kRegDispCnt, 0x1100);
    Sprite(0, 0, 0, 0x0400 | 0);    // sprite 0: priority 1, tile 0 (index 1)
    Sprite(1, 0, 4, 0x0400 | 1);    // sprite 1: priority 1, tile 1 (index 2), overlaps 4-7
    Sprite(2, 0, 100, 0x0800 | 1);  // priority 2: under the background
    Draw(0);
    EXPECT_EQ(Px(0, 0), ObjC(1));
    EXPECT_EQ(Px(0, 5), ObjC(1));  // lower OAM number on top
    EXPECT_EQ(Px(0, 10), ObjC(2));
    EXPECT_EQ(Px(0, 100), 0x1111);
    Io(kRegBg0Cnt, 0x0800);  // background priority 0 covers the sprites
    Draw(0);
    EXPECT_EQ(Px(0, 0), 0x1111);
}

TEST_F(SpriteTest, SpritesThatAreNotDrawn) {
    SolidObjTiles();
    struct Case {
        const char* name;
        u16 dispcnt, a0, a2;
        bool drawn;
    };
    const Case cases[] = {
        {"regular with the disable bit", 0x1000, 0x0200, 0, false},
        {"OBJ-window sprite", 0x1000, 0x0800, 0, false},
        {"mode bits 3", 0x1000, 0x0C00, 0, false},
        {"sprites switched off", 0x0000, 0, 0, false},
        {"mode 4, tile 100 holds the bitmap", 0x1004, 0, 100, false},
        {"mode 4, tile 600", 0x1004, 0, 600, true},
        {"mode 3, tile 512", 0x1003, 0, 512, true},
        {"mode 0, tile 100", 0x1000, 0, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Io(kRegDispCnt, c.dispcnt);
        Sprite(0, c.a0, 8, c.a2);
        Draw(0);
        EXPECT_EQ(Shows(0, 8), c.drawn);
    }
}

TEST_F(SpriteTest, SemiTransparentSprites) {
    // BG1 (kBottom, second target) on pixels 0-63; a semi-transparent 64x64
    // sprite over pixels 0-127.
    constexpr u16 kBottom = 0x7C00;
    FillTile16(0, 1, 2);
    BgColour(2, kBottom);
    for (u32 t = 0; t < 8; ++t) MapEntry(31, t, 1);
    Io(kRegBg1Cnt, 0x1F01);
    std::memset(Vram + kObjTiles, 0x11, 0x8000);
    ObjColour(1, 0x001F);
    Sprite(0, 0x0400, 0xC000 | 0, 0);  // semi-transparent, 64x64 at (0, 0)
    Sprite(1, 0x0400, 0xC000 | 64, 0);
    struct Case {
        const char* name;
        u16 bldcnt, bldy, winout, dispcnt;
        u16 overMarked, overUnmarked;
    };
    const Case cases[] = {
        {"alpha over a second target", 0x0240, 0, 0, 0x1200, 0x3C0F, 0x001F},
        {"blends even when brighten is selected", 0x0280, 16, 0, 0x1200, 0x3C0F, 0x001F},
        {"brightened over an unmarked pixel when a first target", 0x0290, 16, 0, 0x1200, 0x3C0F, 0x7FFF},
        {"no effect: still blends with a marked pixel", 0x0200, 0, 0, 0x1200, 0x3C0F, 0x001F},
        {"window region without effects draws plainly", 0x0240, 0, 0x0012, 0x3200, 0x001F, 0x001F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Io(kRegBldCnt, c.bldcnt);
        Io(kRegBldAlpha, 0x0808);
        Io(kRegBldY, c.bldy);
        Io(kRegWinOut, c.winout);
        Io(kRegDispCnt, c.dispcnt);
        Draw(0);
        EXPECT_EQ(Raw(0, 10), c.overMarked);
        EXPECT_EQ(Raw(0, 100), c.overUnmarked);
    }
}

TEST_F(SpriteTest, ObjMosaic) {
    // 8x8 16-colour sprite, pixel column c has index c + 1.
    for (u32 r = 0; r < 8; ++r)
        for (u32 c = 0; c < 8; ++c) SetPixel16(kObjTiles, 0, c, r, static_cast<u8>(c + 1 + (r >= 4 ? 7 : 0)));
    Io(kRegMosaic, 0x3300);  // Hm 4, Vm 4
    Sprite(0, 0x1000 | 0, 0 | 10, 0);
    for (u32 line = 0; line < 8; ++line) Draw(line);
    for (u32 line = 0; line < 8; ++line) {
        const u32 rowBase = line >= 4 ? 7 : 0;
        for (u32 x = 0; x < 8; ++x) EXPECT_EQ(Px(line, 10 + x), ObjC(x / 4 * 4 + 1 + rowBase)) << line << "," << x;
        EXPECT_EQ(Px(line, 18), kBack);
    }
    // Blocks stay inside the sprite and the screen: at X 236 the block at
    // column 4 covers 240-243 and is dropped.
    Sprite(0, 0x1000 | 0, 236, 0);
    FrameBuffer[1][0] = 0x5555;
    Draw(0);
    EXPECT_EQ(Px(0, 239), ObjC(1));
    EXPECT_EQ(Raw(1, 0), 0x5555);
    // Affine mosaic: the texel of each block's first column.
    SpriteAffine(0, 0x100, 0, 0, 0x100);
    Sprite(0, 0x1100 | 0, 20, 0);
    Draw(1);
    for (u32 x = 0; x < 8; ++x) EXPECT_EQ(Px(1, 20 + x), ObjC(x / 4 * 4 + 1)) << x;
}

// ---- Sprite lists kept from line to line ----------------------------------

// The renderer sorts the sprites by line once and keeps the lists while OAM
// and the display settings stay: whatever changes OAM between two lines
// shows on the next line drawn.
TEST_F(SpriteTest, SpriteMovedBetweenLinesShowsOnTheNextLine) {
    SolidObjTiles();
    constexpr u32 kEntry = 5;
    constexpr u32 kEntryAddress = kOamBase + kEntry * 8;
    constexpr u16 kA0 = 0x8000;                             // 8x32 (vertical, size 1) at Y 0
    constexpr u16 kFrom = 0x4000 | 10, kTo = 0x4000 | 100;  // attribute 1: X 10, then X 100
    const testing_support::TempDir temp;
    const std::string entryFile = temp.Path("entry.bin");
    {
        std::ofstream out(entryFile, std::ios::binary);
        const u8 bytes[8] = {u8(kA0), u8(kA0 >> 8), u8(kTo), u8(kTo >> 8), 0, 0, 0, 0};
        out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    // The moved entry in EWRAM, copied to OAM by DMA.
    auto dma = [](u16 control, bool fast) {
        StoreLe16(Ewram + 0, kA0);
        StoreLe16(Ewram + 2, kTo);
        StoreLe16(Ewram + 4, 0);
        StoreLe16(Ewram + 6, 0);
        u32 sad = 0x02000000, dad = kEntryAddress;
        DmaSetFastLoops(fast);
        DmaTransfer(control, &sad, &dad, (control & kDmaWords) ? 2 : 4);
        DmaSetFastLoops(true);
    };
    std::vector<u8> state(kStateImageSize);
    struct Path {
        const char* name;
        std::function<void()> before;  // before the sprite is put at X 10
        std::function<void()> move;    // after line 9
    };
    const Path paths[] = {
        {"halfword store", nullptr, [] { Write16(kEntryAddress + 2, kTo); }},
        {"word store", nullptr, [] { Write32(kEntryAddress, kA0 | (u32{kTo} << 16)); }},
        {"DMA of halfwords", nullptr, [&] { dma(0, true); }},
        {"DMA of words", nullptr, [&] { dma(kDmaWords, true); }},
        {"DMA unit by unit", nullptr, [&] { dma(kDmaWords, false); }},
        {"poke", nullptr, [] { EXPECT_TRUE(emu::Poke16(kEntryAddress + 2, kTo)); }},
        {"word poke", nullptr, [] { EXPECT_TRUE(emu::Poke32(kEntryAddress, kA0 | (u32{kTo} << 16))); }},
        // The memory window's hex editing pokes a byte at a time.
        {"byte poke", nullptr, [] { EXPECT_TRUE(emu::Poke8(kEntryAddress + 2, u8(kTo))); }},
        {"memory import",
         nullptr,
         [&] { EXPECT_TRUE(emu::LoadMemoryFile(entryFile, kEntryAddress, 8).Succeeded()); }},
        {"savestate load",
         [&] {
             Sprite(kEntry, kA0, kTo, 0);
             BuildStateImage(state.data());
         },
         [&] { ApplyStateImage(state.data()); }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        if (path.before) path.before();
        Sprite(kEntry, kA0, kFrom, 0);
        for (u32 line = 0; line < 10; ++line) Draw(line);
        path.move();
        for (u32 line = 10; line < 20; ++line) Draw(line);
        EXPECT_TRUE(Shows(9, 10));
        EXPECT_FALSE(Shows(9, 100));
        EXPECT_TRUE(Shows(10, 100));
        EXPECT_FALSE(Shows(10, 10));
        EXPECT_TRUE(Shows(19, 100));
        // The next frame draws it where it now is from the top.
        Draw(0);
        EXPECT_TRUE(Shows(0, 100));
        EXPECT_FALSE(Shows(0, 10));
    }
}

TEST_F(SpriteTest, SpriteMovedOnEveryLine) {
    // A sprite reused down the screen, moved in every HBlank: a diagonal.
    SolidObjTiles();
    for (u32 line = 0; line < 40; ++line) {
        Sprite(0, 0x8000 | 0, static_cast<u16>(0xC000 | (10 + line)), 0);  // 32x64 at Y 0
        Draw(line);
    }
    // Then left alone for the rest of the screen.
    for (u32 line = 40; line <= 64; ++line) Draw(line);
    for (u32 line = 0; line < 64; ++line) {
        const u32 x = line < 40 ? 10 + line : 49;
        ASSERT_FALSE(Shows(line, x - 1)) << line;
        ASSERT_TRUE(Shows(line, x)) << line;
        ASSERT_TRUE(Shows(line, x + 31)) << line;
        ASSERT_FALSE(Shows(line, x + 32)) << line;
    }
    ASSERT_FALSE(Shows(64, 49));
}

TEST_F(SpriteTest, MappingAndDisplayModeSwitchedBetweenLines) {
    // 16x16 16-colour sprite with tile 2 at (16, 0): its lower-left tile is
    // unit 4 with one-dimensional mapping (index 3) and unit 34 with
    // two-dimensional mapping (index 7).
    std::memset(Vram + kObjTiles + 4 * 32, 0x33, 32);
    std::memset(Vram + kObjTiles + 34 * 32, 0x77, 32);
    Sprite(0, 0, 0x4000 | 16, 2);
    Io(kRegDispCnt, 0x1040);
    for (u32 line = 0; line < 9; ++line) Draw(line);
    EXPECT_EQ(Px(8, 16), ObjC(3));
    Io(kRegDispCnt, 0x1000);
    Draw(9);
    EXPECT_EQ(Px(9, 16), ObjC(7));
    Io(kRegDispCnt, 0x1040);
    Draw(10);
    EXPECT_EQ(Px(10, 16), ObjC(3));

    // In the bitmap modes sprites with tile numbers below 512 are not drawn.
    std::memset(Vram + kObjTiles, 0x11, 0x8000);
    Sprite(0, 0x8000, 0x4000 | 8, 100);   // 8x32 at (8, 0), tile 100
    Sprite(1, 0x8000, 0x4000 | 50, 600);  // tile 600
    Io(kRegDispCnt, 0x1000);
    Draw(0);
    Io(kRegDispCnt, 0x1004);  // mode 4, no background
    Draw(1);
    Io(kRegDispCnt, 0x1000);
    Draw(2);
    EXPECT_TRUE(Shows(0, 8));
    EXPECT_FALSE(Shows(1, 8));
    EXPECT_TRUE(Shows(2, 8));
    for (u32 line = 0; line < 3; ++line) EXPECT_TRUE(Shows(line, 50)) << line;
}

}  // namespace
