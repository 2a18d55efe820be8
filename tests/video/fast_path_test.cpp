// The renderer's fast paths against its plain form: opaque tile rows written
// without a test per pixel, backgrounds drawn run by run through the
// windows, layers left out where a later background covers the whole line.
// Random scenes are drawn twice, once as usual and once pixel by pixel with
// every layer drawn (PerPixelReference), and the two frames, marks
// included, must be the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/machine/emulator.h"
#include "core/machine/render_internal.h"
#include "tests/video/video_fixture.h"

namespace {

class FastPathTest : public VideoTest {
protected:
    void TearDown() override {
        PerPixelReference = false;
        VideoTest::TearDown();
    }

    // Draws the frame through the LCD's line events twice (the hook may
    // change registers during it) and compares the two pictures.
    static void ExpectSameAsPerPixel(const std::function<void(u32, bool)>& hook, const std::string& what) {
        // Both drawings start from the same latches: a layer that turns on
        // mosaic part-way down repeats what the last mosaic line left.
        const RendererLiveState start = SaveRendererLiveState();
        PerPixelReference = true;
        RunLcdFrame(hook);
        const std::vector<u16> reference(&FrameBuffer[0][0], &FrameBuffer[0][0] + kScreenWidth * kScreenHeight);
        PerPixelReference = false;
        RestoreRendererLiveState(start);
        std::fill(&FrameBuffer[0][0], &FrameBuffer[0][0] + kScreenWidth * kScreenHeight, 0x1234);
        RunLcdFrame(hook);
        for (u32 line = 0; line < kScreenHeight; ++line)
            for (u32 x = 0; x < kScreenWidth; ++x)
                if (FrameBuffer[line][x] != reference[line * kScreenWidth + x]) {
                    ADD_FAILURE() << what << ": line " << line << " x " << x << " is 0x" << std::hex
                                  << FrameBuffer[line][x] << ", pixel by pixel 0x" << reference[line * kScreenWidth + x];
                    return;
                }
    }
};

// Fills the background tile area with tiles of four kinds, in runs so that
// opaque and partly transparent tiles lie side by side: opaque (no colour
// index 0), a few transparent pixels, mostly transparent, empty. Tile rows of
// one kind can sit in a tile of another.
void RandomTiles(std::mt19937& rng) {
    std::uniform_int_distribution<u32> byte(0, 255);
    for (u32 at = 0; at < 0x10000; at += 8) {
        const u32 kind = (at >> 9) % 4 == 3 ? byte(rng) & 3 : (at >> 9) % 4;
        for (u32 i = 0; i < 8; ++i) {
            u8 v = static_cast<u8>(byte(rng));
            switch (kind) {
                case 0: v = static_cast<u8>(v | ((v & 0x0F) ? 0 : 1) | ((v & 0xF0) ? 0 : 0x10)); break;
                case 1:
                    if (v == 0) v = 1;
                    if ((byte(rng) & 15) == 0) v &= 0xF0;
                    break;
                case 2:
                    if (byte(rng) & 3) v = 0;
                    break;
                default: v = 0;
            }
            Vram[at + i] = v;
        }
    }
}

struct Scene {
    u16 dispcnt;
    u16 bgcnt[4], hofs[4], vofs[4];
    u16 winIn, winOut, win0h, win0v, win1h, win1v;
    u16 mosaic, bldcnt, bldalpha, bldy;
    u16 affine[2][4];  // PA-PD of backgrounds 2 and 3
    u32 ref[2][2];     // their X and Y reference points
};

Scene RandomScene(std::mt19937& rng) {
    std::uniform_int_distribution<u32> word(0, 0xFFFF);
    auto chance = [&](u32 percent) { return word(rng) % 100 < percent; };
    Scene s{};
    const u16 mode = static_cast<u16>(chance(70) ? 0 : chance(50) ? 1 : 2);
    s.dispcnt = static_cast<u16>(mode | (word(rng) & 0x0F00) | 0x1000 | (chance(50) ? 0x40 : 0));
    // Windows 0 and 1 often, the OBJ window (many runs a line) now and then.
    if (chance(50)) s.dispcnt |= static_cast<u16>(word(rng) & (chance(30) ? 0xE000 : 0x6000));
    for (u32 n = 0; n < 4; ++n) {
        // Character blocks 0-3 (block 3 reaches past the background tile
        // area), screen blocks in the upper half, mosaic now and then.
        u16 cnt = static_cast<u16>((word(rng) & 0xC0BF) | (16 + (word(rng) % 16)) << 8);
        if (!chance(15)) cnt &= ~0x40;
        s.bgcnt[n] = cnt;
        s.hofs[n] = static_cast<u16>(word(rng) & 0x1FF);
        s.vofs[n] = static_cast<u16>(word(rng) & 0x1FF);
    }
    s.winIn = static_cast<u16>(word(rng) & 0x3F3F);
    s.winOut = static_cast<u16>(word(rng) & 0x3F3F);
    // Mostly proper rectangles, some that hold no pixel.
    auto range = [&](u32 size) {
        const u32 a = word(rng) % size, b = word(rng) % (size + 1);
        return static_cast<u16>(chance(80) ? (std::min(a, b) << 8 | std::max(a, b)) : (a << 8 | b));
    };
    s.win0h = range(kScreenWidth);
    s.win0v = range(kScreenHeight);
    s.win1h = range(kScreenWidth);
    s.win1v = range(kScreenHeight);
    s.mosaic = static_cast<u16>(chance(50) ? word(rng) : 0);
    s.bldcnt = static_cast<u16>(word(rng) & 0x3FFF);
    s.bldalpha = static_cast<u16>(word(rng) & 0x1F1F);
    s.bldy = static_cast<u16>(word(rng) & 0x1F);
    for (u32 i = 0; i < 2; ++i) {
        for (u32 k = 0; k < 4; ++k) s.affine[i][k] = static_cast<u16>(word(rng) % 0x400 - 0x200);
        for (u32 k = 0; k < 2; ++k) s.ref[i][k] = (word(rng) << 8 | word(rng)) & 0x0FFFFFFF;
    }
    return s;
}

void ApplyScene(const Scene& s) {
    VideoTest::Io(kRegDispCnt, s.dispcnt);
    for (u32 n = 0; n < 4; ++n) {
        VideoTest::Io(kRegBg0Cnt + 2 * n, s.bgcnt[n]);
        VideoTest::Io(kRegBg0HOfs + 4 * n, s.hofs[n]);
        VideoTest::Io(kRegBg0HOfs + 4 * n + 2, s.vofs[n]);
    }
    VideoTest::Io(kRegWinIn, s.winIn);
    VideoTest::Io(kRegWinOut, s.winOut);
    VideoTest::Io(kRegWin0H, s.win0h);
    VideoTest::Io(kRegWin0V, s.win0v);
    VideoTest::Io(kRegWin1H, s.win1h);
    VideoTest::Io(kRegWin1V, s.win1v);
    VideoTest::Io(kRegMosaic, s.mosaic);
    VideoTest::Io(kRegBldCnt, s.bldcnt);
    VideoTest::Io(kRegBldAlpha, s.bldalpha);
    VideoTest::Io(kRegBldY, s.bldy);
    for (u32 i = 0; i < 2; ++i) {
        const u32 base = i ? kRegBg3Pa : kRegBg2Pa;
        for (u32 k = 0; k < 4; ++k) VideoTest::Io(base + 2 * k, s.affine[i][k]);
        VideoTest::Io32(base + 8, s.ref[i][0]);
        VideoTest::Io32(base + 12, s.ref[i][1]);
    }
}

// Maps of every screen block from 16 on: entries of random tiles, flips and
// banks; some blocks name only tiles of the opaque runs, so that a layer
// covers whole lines.
void RandomMaps(std::mt19937& rng) {
    std::uniform_int_distribution<u32> word(0, 0xFFFF);
    for (u32 block = 16; block < 32; ++block) {
        const bool opaque = block % 3 != 0;
        for (u32 i = 0; i < 1024; ++i) {
            u32 entry = word(rng);
            if (opaque) {
                // Tiles in the opaque runs of RandomTiles (the first 512
                // bytes of every 2 KiB) for both depths and every
                // character block.
                entry &= ~0x38u;
            }
            VideoTest::MapEntry(block, i, static_cast<u16>(entry));
        }
    }
}

void RandomPalette(std::mt19937& rng) {
    std::uniform_int_distribution<u32> word(0, 0xFFFF);
    for (u32 i = 0; i < 256; ++i) {
        VideoTest::BgColour(i, static_cast<u16>(word(rng)));
        VideoTest::ObjColour(i, static_cast<u16>(word(rng)));
    }
}

void RandomSprites(std::mt19937& rng) {
    std::uniform_int_distribution<u32> word(0, 0xFFFF);
    for (u32 n = 0; n < 128; ++n) {
        u16 a0 = static_cast<u16>(word(rng));
        // Mostly regular sprites, a few semi-transparent, OBJ-window or
        // hidden ones.
        if (word(rng) % 4) a0 &= static_cast<u16>(~0x0F00);
        VideoTest::Sprite(n, a0, static_cast<u16>(word(rng)), static_cast<u16>(word(rng)));
    }
    for (u32 g = 0; g < 32; ++g)
        VideoTest::SpriteAffine(g, static_cast<s16>(word(rng) % 0x300 - 0x180), static_cast<s16>(word(rng) % 0x100 - 0x80),
                                static_cast<s16>(word(rng) % 0x100 - 0x80), static_cast<s16>(word(rng) % 0x300 - 0x180));
}

TEST_F(FastPathTest, RandomScenesMatchThePerPixelForm) {
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<u32> word(0, 0xFFFF);
    RandomTiles(rng);
    for (u32 at = 0x10000; at < 0x18000; ++at) Vram[at] = static_cast<u8>(word(rng) & (word(rng) & 1 ? 0xFF : 0x11));
    for (u32 i = 0; i < 150; ++i) {
        if (i % 25 == 0) RandomMaps(rng);
        RandomPalette(rng);
        RandomSprites(rng);
        const Scene scene = RandomScene(rng);
        ApplyScene(scene);
        // Now and then the frame changes on its way down: windows, blending
        // and mosaic switched on or off, layers moved, from some line on.
        const Scene later = RandomScene(rng);
        const u32 changeLine = word(rng) % 200;
        const u32 what = word(rng) % 6;
        auto hook = [&](u32 line, bool hblank) {
            if (!hblank) return;
            if (line + 1 == changeLine) {
                switch (what) {
                    case 0: Io(kRegDispCnt, static_cast<u16>((scene.dispcnt & 0x1FFF) | (later.dispcnt & 0xE000))); break;
                    case 1: Io(kRegBldCnt, later.bldcnt); break;
                    case 2:
                        for (u32 n = 0; n < 4; ++n) Io(kRegBg0Cnt + 2 * n, static_cast<u16>(scene.bgcnt[n] ^ 0x40));
                        Io(kRegMosaic, later.mosaic);
                        break;
                    case 3: ApplyScene(later); break;
                    default: break;
                }
            }
            if (line == kScreenHeight - 1) ApplyScene(scene);  // the next drawing starts alike
        };
        ExpectSameAsPerPixel(hook, "scene " + std::to_string(i));
        if (HasFailure()) return;
    }
}

struct HoleCase {
    const char* name;
    u16 hofs;
    u32 holeX;  // screen x of the one transparent pixel of the top layer
};

TEST_F(FastPathTest, OneTransparentPixelShowsTheLayersBelow) {
    // BG0 (priority 0) is opaque but for one pixel of the line; BG1 and a
    // sprite lie under it. Where the hole is, the sprite must show: the
    // layers below are drawn.
    const HoleCase cases[] = {
        {"first pixel, first tile cut", 3, 0},
        {"a whole tile in the middle", 0, 100},
        {"last pixel, last tile cut", 5, 239},
        {"last pixel of a whole tile", 0, 239},
    };
    for (const HoleCase& c : cases) {
        SCOPED_TRACE(c.name);
        FillTile16(0, 1, 1);
        FillTile16(0, 2, 1);
        FillTile16(0, 3, 2);
        BgColour(1, 0x001F);
        BgColour(2, 0x7C00);
        ObjColour(3, 0x03E0);
        FillMap(30, 1);
        FillMap(31, 3);
        // Tile 2 is tile 1 with a hole at the pixel that lands on holeX on
        // line 0.
        const u32 bx = (c.hofs + c.holeX) & 255;
        MapEntry(30, bx >> 3, 2);
        SetPixel16(0, 2, bx & 7, 0, 0);
        Io(kRegBg0Cnt, 0x1E00);
        Io(kRegBg1Cnt, 0x1F02);
        Io(kRegBg0HOfs, c.hofs);
        HideAllSprites();
        // A 64 x 64 sprite at priority 1 over the whole width, between the
        // layers.
        for (u32 n = 0; n < 4; ++n) Sprite(n, 0x0000, static_cast<u16>(0xC000 | (n * 64)), 0x0400);
        std::memset(Vram + 0x10000, 0x33, 64 * 32);
        Io(kRegDispCnt, 0x1340);
        ExpectSameAsPerPixel(nullptr, c.name);
        EXPECT_EQ(Px(0, c.holeX), 0x03E0);
        EXPECT_EQ(Px(0, c.holeX == 0 ? 1 : c.holeX - 1), 0x001F);
        EXPECT_EQ(Px(1, c.holeX), 0x001F);
    }
}

TEST_F(FastPathTest, CoveredAffineMosaicLayerStillLatchesItsReference) {
    // Mode 1: BG0 covers only line 0 (pixel row 7 of its tiles, VOFS 7);
    // under it BG2, affine with mosaic blocks 8 lines high, whose reference
    // moves every line. Lines 1-7 repeat BG2's sampling of line 0, which
    // was covered.
    for (u32 c = 0; c < 8; ++c) SetPixel16(0, 1, c, 7, 1);
    FillMap(30, 0xF001);  // palette bank 15
    Io(kRegBg0Cnt, 0x1E00);
    Io(kRegBg0HOfs + 2, 7);
    // BG2: 128 x 128, wrapping, 256-colour tiles of character block 1 whose
    // colour is the tile's number; map at screen block 28.
    for (u32 t = 0; t < 256; ++t) FillTile256(0x4000, t, static_cast<u8>(t));
    for (u32 i = 0; i < 256; ++i) Vram[28 * 0x800 + i] = static_cast<u8>(i);
    for (u32 i = 1; i < 256; ++i) BgColour(i, static_cast<u16>(i * 0x81));
    BgColour(241, 0x001F);
    Io(kRegBg2Cnt, 0x3C45);  // priority 1, character block 1, mosaic, screen block 28, wrap
    Io(kRegBg2Pa, 0x100);
    Io(kRegBg2Pb, 0x0000);
    Io(kRegBg2Pc, 0x0000);
    Io(kRegBg2Pd, 0x0800);  // eight map rows a line
    Io32(kRegBg2X, 0);
    Io32(kRegBg2Y, 0);
    Io(kRegMosaic, 0x0070);  // blocks 1 wide, 8 high
    Io(kRegDispCnt, 0x0501);
    // The reference frame leaves the latches of line 152 (map row 64).
    ExpectSameAsPerPixel(nullptr, "affine mosaic under a covering line");
    EXPECT_EQ(Px(0, 8), 0x001F);
    // Line 1 shows BG2 as sampled on line 0: map row 0, tile 1 at x 8.
    EXPECT_EQ(Px(1, 8), 0x0081);
}

struct PaletteWay {
    const char* name;
    void (*write)(u32 index, u16 colour);  // palette entry 0-511
};

TEST_F(FastPathTest, OpaqueRowsShowTheColoursHoweverThePaletteIsWritten) {
    // Opaque 16-colour rows take their colours two at a time from pairs
    // that follow the palette: every way of writing it must reach them.
    const PaletteWay ways[] = {
        {"a program's halfword stores", [](u32 i, u16 c) { Write16(0x05000000 + i * 2, c); }},
        {"a program's word stores",
         [](u32 i, u16 c) {
             const u32 at = 0x05000000 + (i & ~1u) * 2;
             const u32 old = Read32(at);
             Write32(at, (i & 1) ? (old & 0xFFFF) | u32{c} << 16 : (old & 0xFFFF0000) | c);
         }},
        {"the debugger's pokes", [](u32 i, u16 c) { emu::Poke16(0x05000000 + i * 2, c); }},
        {"a savestate load (palette memory, then the copy rebuilt)",
         [](u32 i, u16 c) {
             StoreLe16(PaletteRam + i * 2, c);
             RebuildPaletteCopy();
         }},
    };
    // Tile 1: pixel row 0 holds colours 1-8, the other rows colour 9; BG0
    // shows it in bank 2 at x 0-7 and a sprite in bank 3 at x 16-23.
    FillTile16(0, 1, 9);
    for (u32 c = 0; c < 8; ++c) SetPixel16(0, 1, c, 0, static_cast<u8>(1 + c));
    std::memcpy(Vram + 0x10000 + 32, Vram + 32, 32);
    FillMap(30, 0x2001);
    Io(kRegBg0Cnt, 0x1E00);
    HideAllSprites();
    Sprite(0, 0x0000, 16, 0x3001);
    Io(kRegDispCnt, 0x1140);
    u16 shade = 0x0421;
    for (const PaletteWay& way : ways) {
        SCOPED_TRACE(way.name);
        shade = static_cast<u16>(shade + 0x0842);
        for (u32 k = 1; k <= 8; ++k) {
            way.write(2 * 16 + k, static_cast<u16>(shade + k));
            way.write(256 + 3 * 16 + k, static_cast<u16>(shade + 0x20 * k));
        }
        Draw(0);
        for (u32 k = 1; k <= 8; ++k) {
            EXPECT_EQ(Px(0, k - 1), static_cast<u16>(shade + k)) << "background pixel " << k - 1;
            EXPECT_EQ(Px(0, 16 + k - 1), static_cast<u16>(shade + 0x20 * k)) << "sprite pixel " << k - 1;
        }
    }
}

}  // namespace
