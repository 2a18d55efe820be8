// The renderer's fast paths against its plain form: opaque tile rows written
// without a test per pixel, backgrounds drawn run by run through the
// windows, layers left out where a later background covers the whole line,
// affine backgrounds and sprites read as whole lines of colours.
// Random scenes are drawn twice, once as usual and once pixel by pixel with
// every layer drawn (PerPixelReference), and the two frames, marks
// included, must be the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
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

// Affine steps of several kinds: near the identity, turned and zoomed,
// mirrored, any 16-bit values, and the extremes.
struct AffineSteps {
    s16 pa, pb, pc, pd;
};
AffineSteps RandomAffineSteps(std::mt19937& rng) {
    std::uniform_int_distribution<u32> word(0, 0xFFFF);
    auto s16of = [](s32 v) { return static_cast<s16>(std::clamp(v, -0x8000, 0x7FFF)); };
    switch (word(rng) % 6) {
        case 0: {
            auto near = [&](s32 v) { return s16of(v + static_cast<s32>(word(rng) % 17) - 8); };
            return {near(0x100), near(0), near(0), near(0x100)};
        }
        case 1:
        case 2: {
            const double angle = word(rng) / 65536.0 * 6.283185307179586;
            const double scale = 0.2 + (word(rng) % 400) / 100.0;
            const s32 c = static_cast<s32>(std::cos(angle) * scale * 256), s = static_cast<s32>(std::sin(angle) * scale * 256);
            return {s16of(c), s16of(-s), s16of(s), s16of(c)};
        }
        case 3: return {-0x100, 0, 0, static_cast<s16>(word(rng) & 1 ? 0x100 : -0x100)};
        case 4: {
            auto any = [&] { return static_cast<s16>(word(rng)); };
            return {any(), any(), any(), any()};
        }
        default: {
            static const s16 kExtremes[] = {-0x8000, 0x7FFF, 0, 1, -1, 0x100, -0x100, 0x4000, -0x4000};
            auto pick = [&] { return kExtremes[word(rng) % std::size(kExtremes)]; };
            return {pick(), pick(), pick(), pick()};
        }
    }
}

// Fills the background tiles with 256-colour tiles and the sprite tiles
// with bytes, each tile one of four kinds: opaque, a few transparent pixels,
// mostly transparent, empty.
void RandomAffineTiles(std::mt19937& rng) {
    std::uniform_int_distribution<u32> byte(0, 255);
    for (u32 at = 0; at < 0x18000; at += 32) {
        const u32 kind = byte(rng) & 3;
        for (u32 i = 0; i < 32; ++i) {
            u8 v = static_cast<u8>(byte(rng));
            switch (kind) {
                case 0: v = static_cast<u8>(v | ((v & 0x0F) ? 0 : 1) | ((v & 0xF0) ? 0 : 0x10)); break;
                case 1:
                    if ((byte(rng) & 15) == 0) v &= (byte(rng) & 1) ? 0xF0 : 0x00;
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

// An affine reference point: near the map, so that lines leave it part-way,
// anywhere in the 28 bits, or at their ends.
u32 RandomReference(std::mt19937& rng, u32 size) {
    std::uniform_int_distribution<u32> word(0, 0xFFFF);
    switch (word(rng) % 4) {
        case 0:
        case 1: {
            const s32 span = static_cast<s32>(size + 240) * 256;
            return static_cast<u32>(static_cast<s32>((word(rng) << 16 | word(rng)) % (2 * span)) - span) & 0x0FFFFFFF;
        }
        case 2: return (word(rng) << 16 | word(rng)) & 0x0FFFFFFF;
        default: return word(rng) & 1 ? 0x07FFFFFF : 0x08000000;
    }
}

TEST_F(FastPathTest, AffineLayersMatchThePerPixelForm) {
    // Affine backgrounds of every map size, with and without wrap-around,
    // and affine sprites of every shape and size, double size, both colour
    // depths and mappings, at the screen edges, semi-transparent, with
    // mosaic, under every blend effect and through the windows; steps near
    // the identity, turned and zoomed, mirrored and huge.
    std::mt19937 rng(20240613);
    std::uniform_int_distribution<u32> word(0, 0xFFFF);
    auto chance = [&](u32 percent) { return word(rng) % 100 < percent; };
    RandomAffineTiles(rng);
    for (u32 i = 0; i < 240; ++i) {
        if (i % 40 == 0) {
            // Affine maps (one byte a cell) over the upper screen blocks and
            // text maps, as random entries, for the text layers of mode 1.
            for (u32 at = 0x8000; at < 0x10000; ++at) Vram[at] = static_cast<u8>(word(rng));
        }
        RandomPalette(rng);
        const bool mode1 = chance(40);
        u16 dispcnt = static_cast<u16>((mode1 ? 1 : 2) | 0x1000 | (chance(50) ? 0x40 : 0));
        dispcnt |= static_cast<u16>(mode1 ? 0x0400 | (word(rng) & 0x0300) : (word(rng) & 0x0C00));
        if (chance(35)) dispcnt |= static_cast<u16>(word(rng) & 0xE000);
        Io(kRegDispCnt, dispcnt);
        for (u32 bg = 0; bg < 4; ++bg) {
            // Character blocks 0-3, screen blocks 16-31 (maps of the larger
            // sizes run into sprite memory), wrap-around half the time,
            // mosaic now and then.
            u16 cnt = static_cast<u16>((word(rng) & 0xE08F) | (16 + word(rng) % 16) << 8);
            if (chance(12)) cnt |= 0x40;
            Io(kRegBg0Cnt + 2 * bg, cnt);
            Io(kRegBg0HOfs + 4 * bg, static_cast<u16>(word(rng) & 0x1FF));
            Io(kRegBg0HOfs + 4 * bg + 2, static_cast<u16>(word(rng) & 0x1FF));
        }
        for (u32 k = 0; k < 2; ++k) {
            const u32 size = 128u << (IoGet16(kRegBg2Cnt + 2 * k) >> 14);
            const AffineSteps m = RandomAffineSteps(rng);
            const u32 base = k ? kRegBg3Pa : kRegBg2Pa;
            Io(base, static_cast<u16>(m.pa));
            Io(base + 2, static_cast<u16>(m.pb));
            Io(base + 4, static_cast<u16>(m.pc));
            Io(base + 6, static_cast<u16>(m.pd));
            Io32(base + 8, RandomReference(rng, size));
            Io32(base + 12, RandomReference(rng, size));
        }
        Io(kRegWinIn, static_cast<u16>(word(rng) & 0x3F3F));
        Io(kRegWinOut, static_cast<u16>(word(rng) & 0x3F3F));
        Io(kRegWin0H, static_cast<u16>(word(rng) % 120 << 8 | (120 + word(rng) % 121)));
        Io(kRegWin0V, static_cast<u16>(word(rng) % 80 << 8 | (80 + word(rng) % 81)));
        Io(kRegWin1H, static_cast<u16>(word(rng)));
        Io(kRegWin1V, static_cast<u16>(word(rng)));
        Io(kRegMosaic, static_cast<u16>(chance(50) ? word(rng) : 0));
        Io(kRegBldCnt, static_cast<u16>(word(rng) & 0x3FFF));
        Io(kRegBldAlpha, static_cast<u16>(word(rng) & 0x1F1F));
        Io(kRegBldY, static_cast<u16>(word(rng) & 0x1F));
        for (u32 n = 0; n < 128; ++n) {
            // Mostly affine sprites (a third double size), some regular
            // ones; now and then semi-transparent, OBJ-window or mosaic;
            // anywhere on the 512 x 256 plane, often at the screen edges.
            u16 a0 = static_cast<u16>(word(rng) & 0xE0FF);
            if (chance(80)) a0 |= chance(35) ? 0x0300 : 0x0100;
            if (chance(15)) a0 |= 0x0400;
            if (chance(4)) a0 |= 0x0800;
            if (chance(10)) a0 |= 0x1000;
            u16 a1 = static_cast<u16>(word(rng) & 0xFE00);
            static const u16 kEdges[] = {0, 1, 7, 8, 200, 230, 232, 236, 239, 240, 448, 480, 496, 504, 511};
            a1 |= chance(50) ? kEdges[word(rng) % std::size(kEdges)] : static_cast<u16>(word(rng) & 0x1FF);
            if (chance(30)) a0 = static_cast<u16>((a0 & 0xFF00) | (chance(50) ? 0 : 160 - word(rng) % 64));
            VideoTest::Sprite(n, a0, a1, static_cast<u16>(word(rng)));
        }
        for (u32 g = 0; g < 32; ++g) {
            const AffineSteps m = RandomAffineSteps(rng);
            VideoTest::SpriteAffine(g, m.pa, m.pb, m.pc, m.pd);
        }
        ExpectSameAsPerPixel(nullptr, "scene " + std::to_string(i));
        if (HasFailure()) return;
    }
}

struct FarReferenceCase {
    const char* name;
    u32 x, y;      // reference point on line 0
    s32 stepX, stepY;  // added to it line by line
    s16 pa, pc;
};

TEST_F(FastPathTest, AffineReferencesRunningPastTheWordMatchThePerPixelForm) {
    // A reference point kept as it runs (the renderer's live state, not the
    // 28-bit registers) can lie so far out that the coordinates of one line
    // pass the ends of the 32-bit range and wrap. Every map size, with and
    // without wrap-around, plain and alpha-blended.
    const FarReferenceCase cases[] = {
        {"passes the top of the word part-way along the line", 0x7FFF0000u, 0x100, 0x40, 0, 0x7FFF, 0x10},
        {"passes the bottom going left", 0x80008000u, 0x7FFFF000u, -0x40, 0x300, -0x8000, 0x7FFF},
        {"starts at the top, steps of one", 0x7FFFFF00u, 0x7FFFFF80u, 0, 0, 1, 1},
        {"right at the ends, no step", 0x7FFFFFFFu, 0x80000000u, 0, 0, 0, 0},
        {"runs down the lines past the top", 0x7FFE0000u, 0x7FFF8000u, 0x800, 0x100, 0x100, -0x100},
    };
    std::mt19937 rng(77);
    RandomAffineTiles(rng);
    std::uniform_int_distribution<u32> byte(0, 255);
    for (u32 at = 0x8000; at < 0x10000; ++at) Vram[at] = static_cast<u8>(byte(rng));
    RandomPalette(rng);
    HideAllSprites();
    Io(kRegDispCnt, 0x0402);
    Io(kRegBldAlpha, 0x0A07);
    for (const FarReferenceCase& c : cases)
        for (u32 size = 0; size < 4; ++size)
            for (const u16 wrap : {u16{0}, u16{0x2000}})
                for (const u16 bldcnt : {u16{0}, u16{0x2044}}) {
                    const std::string what = std::string(c.name) + ", size " + std::to_string(size) +
                                             (wrap ? ", wrapping" : "") + (bldcnt ? ", blended" : "");
                    Io(kRegBg2Cnt, static_cast<u16>(size << 14 | wrap | 16 << 8 | 1 << 2));
                    Io(kRegBg2Pa, static_cast<u16>(c.pa));
                    Io(kRegBg2Pc, static_cast<u16>(c.pc));
                    Io(kRegBldCnt, bldcnt);
                    ExpectSameAsPerPixel(
                        [&c](u32 line, bool inHBlank) {
                            if (inHBlank) return;
                            RendererLiveState s = SaveRendererLiveState();
                            s.refX[0] = static_cast<s32>(c.x + static_cast<u32>(c.stepX) * line);
                            s.refY[0] = static_cast<s32>(c.y + static_cast<u32>(c.stepY) * line);
                            RestoreRendererLiveState(s);
                        },
                        what);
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

// Every way the palette is written: each must reach the renderer's copies.
const PaletteWay kPaletteWays[] = {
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

TEST_F(FastPathTest, OpaqueRowsShowTheColoursHoweverThePaletteIsWritten) {
    // Opaque 16-colour rows take their colours two at a time from pairs
    // that follow the palette: every way of writing it must reach them.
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
    for (const PaletteWay& way : kPaletteWays) {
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

TEST_F(FastPathTest, AffineLayersShowTheColoursHoweverThePaletteIsWritten) {
    // Affine layers take their colours from copies of the palette that flag
    // colour index 0 as transparent: every way of writing the palette must
    // reach them, and after the reset index 0 is transparent in all of them.
    // Line 0, mode 1: BG2 (256 colours, no wrap-around) shows colours 0-7
    // at x 0-7 over a regular sprite; an affine 16-colour sprite in bank 3
    // shows colours 0-7 at x 16-23, an affine 256-colour one at x 32-39.
    for (u32 c = 0; c < 8; ++c) {
        SetPixel256(0x4000, 1, c, 0, static_cast<u8>(c));
        SetPixel16(0x10000, 1, c, 0, static_cast<u8>(c));
        SetPixel256(0x10000, 2, c, 0, static_cast<u8>(c));  // tile number 4
    }
    std::memset(Vram + 28 * 0x800, 0, 256);
    Vram[28 * 0x800] = 1;
    Io(kRegBg2Cnt, 0x1C04);  // priority 0, character block 1, screen block 28, 128 x 128
    Io(kRegBg2Pa, 0x100);
    Io(kRegBg2Pd, 0x100);
    HideAllSprites();
    FillTile16(0x10000, 3, 1);
    Sprite(0, 0x0000, 0, 0x5403);           // regular, 8 x 8, bank 5, priority 1
    Sprite(1, 0x0100, 16, 0x3001);          // affine, 16 colours, bank 3
    Sprite(2, 0x2100, 32, 0x0004);          // affine, 256 colours
    SpriteAffine(0, 0x100, 0, 0, 0x100);
    BgColour(0, 0x0421);                    // the backdrop
    ObjColour(5 * 16 + 1, 0x1234);          // the regular sprite under BG2
    ObjColour(3 * 16, 0x7FFF);              // written, still transparent
    Io(kRegDispCnt, 0x1441);
    u16 shade = 0x0421;
    for (const PaletteWay& way : kPaletteWays) {
        SCOPED_TRACE(way.name);
        shade = static_cast<u16>(shade + 0x0842);
        auto colour = [&](u32 k, u32 times) { return static_cast<u16>((shade + times * k) & 0x7FFF); };
        for (u32 k = 1; k < 8; ++k) {
            way.write(k, colour(k, 1));
            way.write(256 + 3 * 16 + k, colour(k, 0x20));
            way.write(256 + k, colour(k, 0x400));
        }
        Draw(0);
        EXPECT_EQ(Px(0, 0), 0x1234);
        EXPECT_EQ(Px(0, 16), 0x0421);
        EXPECT_EQ(Px(0, 32), 0x0421);
        for (u32 k = 1; k < 8; ++k) {
            EXPECT_EQ(Px(0, k), colour(k, 1)) << "background pixel " << k;
            EXPECT_EQ(Px(0, 16 + k), colour(k, 0x20)) << "16-colour sprite pixel " << k;
            EXPECT_EQ(Px(0, 32 + k), colour(k, 0x400)) << "256-colour sprite pixel " << k;
        }
    }
}

}  // namespace
