// Sprite renderer: the sprites of one priority on the current line, regular
// and affine, each with or without mosaic. OAM entry 0 is drawn last, so it
// ends on top.
#include <algorithm>

#include "core/machine/render_internal.h"

const u32 ObjWidthTable[12] = {8, 16, 32, 64, 16, 32, 32, 64, 8, 8, 16, 32};
const u32 ObjHeightTable[12] = {8, 16, 32, 64, 8, 8, 16, 32, 16, 32, 32, 64};

namespace {

// The sprite being drawn.
struct SpriteState {
    u16 attr0, attr1, attr2;
    s32 x, y;           // top-left of the box, after the wrap at 512 and 256
    u32 width, height;  // the sprite
    u32 boxWidth, boxHeight;
    bool is256;
    const u16* palette;
    u32 tileBase;  // offset in Vram
    bool hflip, vflip;
};
SpriteState Spr;

// Sprites on the current line by priority, in drawing order (entry 127
// first), found once per line.
u8 LineSprites[4][128];
u32 LineSpriteCount[4];

// Byte offset from the sprite's tile base to tile (tc, tr).
u32 ObjTileOffset(bool is256, u32 width, u32 tc, u32 tr) {
    const u32 tileBytes = is256 ? 64 : 32;
    // Two-dimensional mapping lays sprite tiles out in rows of 32 tiles of
    // 32 bytes for both depths; one-dimensional mapping packs them.
    const u32 rowOffset = ObjMap1D ? tr * (width / 8) * tileBytes : tr * 1024;
    return tc * tileBytes + rowOffset;
}

u32 ObjTileAddress(u32 tileBase, bool is256, u32 width, u32 tc, u32 tr) {
    return (tileBase + ObjTileOffset(is256, width, tc, tr)) & kObjTileMask;
}

u32 TileIndex(u32 address, bool is256, u32 col, u32 row) {
    if (is256) return Vram[address + row * 8 + col];
    const u8 pair = Vram[address + row * 4 + col / 2];
    return (col & 1) ? pair >> 4 : pair & 15;
}

// Sprite pixel (col, row) with the sprite's flips.
u32 SpritePixel(u32 col, u32 row) {
    if (Spr.hflip) col = Spr.width - 1 - col;
    if (Spr.vflip) row = Spr.height - 1 - row;
    const u32 at = ObjTileAddress(Spr.tileBase, Spr.is256, Spr.width, col >> 3, row >> 3);
    return TileIndex(at, Spr.is256, col & 7, row & 7);
}

// Pixels [first, end) of one tile row, drawn from screen x.
template <class P>
void DrawObjTileRow(s32 x, u32 first, u32 end, u32 row, u32 address) {
    if (Spr.vflip) row = 7 - row;
    const u16* palette = Spr.palette;
    u32 sx = static_cast<u32>(x + static_cast<s32>(first));
    if (Spr.is256) {
        u64 px = TileRow256(Vram + address + row * 8, Spr.hflip) >> (first * 8);
        for (u32 i = first; i < end && px; ++i, ++sx, px >>= 8) {
            const u32 index = px & 0xFF;
            if (index) P::Plot(sx, palette[index]);
        }
        return;
    }
    u32 px = TileRow16(Vram + address + row * 4, Spr.hflip) >> (first * 4);
    for (u32 i = first; i < end && px; ++i, ++sx, px >>= 4) {
        const u32 index = px & 15;
        if (index) P::Plot(sx, palette[index]);
    }
}

template <class P>
void DrawRegularSprite(P) {
    const u32 dy = static_cast<u32>(static_cast<s32>(RenderLineNo) - Spr.y);
    const u32 tilesAcross = Spr.width / 8;
    u32 tileRow = dy >> 3;
    if (Spr.vflip) tileRow = Spr.height / 8 - 1 - tileRow;
    for (u32 c = 0; c < tilesAcross; ++c) {
        const s32 sx = Spr.x + static_cast<s32>(c * 8);
        if (sx + 8 <= 0 || sx >= static_cast<s32>(kScreenWidth)) continue;
        const u32 tc = Spr.hflip ? tilesAcross - 1 - c : c;
        const u32 first = sx < 0 ? static_cast<u32>(-sx) : 0;
        const u32 end = std::min<s32>(8, static_cast<s32>(kScreenWidth) - sx);
        DrawObjTileRow<P>(sx, first, end, dy & 7, ObjTileAddress(Spr.tileBase, Spr.is256, Spr.width, tc, tileRow));
    }
}

struct AffineParams {
    s32 pa, pb, pc, pd;
};

AffineParams SpriteAffineParams() {
    const u32 g = (Spr.attr1 >> 9) & 31;
    auto param = [g](u32 k) { return static_cast<s32>(static_cast<s16>(LoadLe16(Oam + 32 * g + 8 * k + 6))); };
    return {param(0), param(1), param(2), param(3)};
}

// Texture index at box column i on box row offset dy (from the box centre),
// 0 outside the sprite.
u32 AffineTexel(const AffineParams& m, s32 i, s32 dy) {
    const s32 dx = i - static_cast<s32>(Spr.boxWidth / 2);
    const s32 tx = static_cast<s32>(Spr.width * 128) + m.pa * dx + m.pb * dy;
    const s32 ty = static_cast<s32>(Spr.height * 128) + m.pc * dx + m.pd * dy;
    const s32 u = tx >> 8, v = ty >> 8;
    if (u < 0 || v < 0 || static_cast<u32>(u) >= Spr.width || static_cast<u32>(v) >= Spr.height) return 0;
    const u32 at =
        ObjTileAddress(Spr.tileBase, Spr.is256, Spr.width, static_cast<u32>(u) >> 3, static_cast<u32>(v) >> 3);
    return TileIndex(at, Spr.is256, static_cast<u32>(u) & 7, static_cast<u32>(v) & 7);
}

// Box columns [begin, end) that land on screen.
void VisibleColumns(s32* begin, s32* end) {
    *begin = std::max<s32>(0, -Spr.x);
    *end = std::min<s32>(static_cast<s32>(Spr.boxWidth), static_cast<s32>(kScreenWidth) - Spr.x);
}

// The texture walk of one line of an affine sprite: from box column begin
// the texel coordinates step by (PA, PC) per column.
template <class P, bool Is256>
void AffineSpriteRun(const AffineParams& m, s32 begin, s32 end, s32 dy) {
    const s32 dx = begin - static_cast<s32>(Spr.boxWidth / 2);
    s32 tx = static_cast<s32>(Spr.width * 128) + m.pa * dx + m.pb * dy;
    s32 ty = static_cast<s32>(Spr.height * 128) + m.pc * dx + m.pd * dy;
    constexpr u32 tileBytes = Is256 ? 64 : 32;
    const u32 rowStride = ObjMap1D ? (Spr.width / 8) * tileBytes : 1024;
    const u32 width = Spr.width, height = Spr.height, base = Spr.tileBase;
    const u16* palette = Spr.palette;
    for (s32 i = begin; i < end; ++i, tx += m.pa, ty += m.pc) {
        const u32 u = static_cast<u32>(tx >> 8), v = static_cast<u32>(ty >> 8);
        if (u >= width || v >= height) continue;
        const u32 at = (base + (v >> 3) * rowStride + (u >> 3) * tileBytes) & kObjTileMask;
        u32 index;
        if constexpr (Is256) {
            index = Vram[at + (v & 7) * 8 + (u & 7)];
        } else {
            const u8 pair = Vram[at + (v & 7) * 4 + (u & 7) / 2];
            index = (u & 1) ? pair >> 4 : pair & 15;
        }
        if (index) P::Plot(static_cast<u32>(Spr.x + i), palette[index]);
    }
}

template <class P>
void DrawAffineSprite(P) {
    const AffineParams m = SpriteAffineParams();
    const s32 dy = static_cast<s32>(RenderLineNo) - Spr.y - static_cast<s32>(Spr.boxHeight / 2);
    s32 begin, end;
    VisibleColumns(&begin, &end);
    if (Spr.is256)
        AffineSpriteRun<P, true>(m, begin, end, dy);
    else
        AffineSpriteRun<P, false>(m, begin, end, dy);
}

u32 ObjMosaicH() { return ((IoGet16(kRegMosaic) >> 8) & 15) + 1; }
u32 ObjMosaicV() { return ((IoGet16(kRegMosaic) >> 12) & 15) + 1; }

// Fills box columns [i, i + hm) of the colour, limited to the box and the
// screen.
void PlotMosaicBlock(s32 i, u32 hm, u32 limit, u16 colour) {
    for (u32 k = 0; k < hm; ++k) {
        const s32 col = i + static_cast<s32>(k);
        const s32 sx = Spr.x + col;
        if (static_cast<u32>(col) >= limit) break;
        if (sx >= 0 && sx < static_cast<s32>(kScreenWidth)) PlotFn(static_cast<u32>(sx), colour);
    }
}

void DrawRegularSpriteMosaic() {
    const u32 hm = ObjMosaicH(), vm = ObjMosaicV();
    if (hm == 1 && vm == 1) return DrawRegularSprite(IndirectPlot{});
    // Blocks are anchored at the sprite's top-left corner.
    u32 dy = static_cast<u32>(static_cast<s32>(RenderLineNo) - Spr.y);
    dy -= dy % vm;
    for (u32 k = 0; k < Spr.width; k += hm) {
        const u32 index = SpritePixel(k, dy);
        if (index) PlotMosaicBlock(static_cast<s32>(k), hm, Spr.width, Spr.palette[index]);
    }
}

void DrawAffineSpriteMosaic() {
    const u32 hm = ObjMosaicH(), vm = ObjMosaicV();
    if (hm == 1 && vm == 1) return DrawAffineSprite(IndirectPlot{});
    const AffineParams m = SpriteAffineParams();
    u32 row = static_cast<u32>(static_cast<s32>(RenderLineNo) - Spr.y);
    row -= row % vm;
    const s32 dy = static_cast<s32>(row) - static_cast<s32>(Spr.boxHeight / 2);
    for (u32 i = 0; i < Spr.boxWidth; i += hm) {
        const u32 index = AffineTexel(m, static_cast<s32>(i), dy);
        if (index) PlotMosaicBlock(static_cast<s32>(i), hm, Spr.boxWidth, Spr.palette[index]);
    }
}

void SetSpriteState(u16 a0, u16 a1, u16 a2) {
    Spr.attr0 = a0;
    Spr.attr1 = a1;
    Spr.attr2 = a2;
    const u32 size = ObjSizeIndex(a0, a1);
    Spr.width = ObjWidthTable[size];
    Spr.height = ObjHeightTable[size];
    Spr.is256 = a0 & 0x2000;
    Spr.palette = Spr.is256 ? ObjPalette : ObjPalette + ((a2 >> 12) << 4);
    Spr.tileBase = kObjTileBase + (a2 & 0x3FF) * 32;
}

}  // namespace

u32 ObjPixelIndex(u16 attr0, u16 attr2, u32 width, u32 col, u32 row) {
    const bool is256 = attr0 & 0x2000;
    const u32 at = ObjTileAddress(kObjTileBase + (attr2 & 0x3FF) * 32, is256, width, col >> 3, row >> 3);
    return TileIndex(at, is256, col & 7, row & 7);
}

void CollectLineSprites() {
    const bool bitmapMode = DisplayMode >= 3 && DisplayMode <= 5;
    const s32 line = RenderLineNo;
    for (u32& count : LineSpriteCount) count = 0;
    for (u32 n = 128; n-- > 0;) {
        const u16 a0 = OamAttr(n, 0), a1 = OamAttr(n, 1), a2 = OamAttr(n, 2);
        // In the bitmap modes the lower half of sprite memory holds the
        // bitmap.
        if (bitmapMode && (a2 & 0x3FF) < 512) continue;
        // OBJ-window sprites (and the prohibited mode 3) shape the window and
        // are not drawn.
        if (a0 & 0x800) continue;
        const bool affine = a0 & 0x100;
        if (!affine && (a0 & 0x200)) continue;  // disabled
        const u32 size = ObjSizeIndex(a0, a1);
        const bool twice = affine && (a0 & 0x200);
        const u32 boxHeight = ObjHeightTable[size] << (twice ? 1 : 0);
        s32 y = a0 & 0xFF;
        if (static_cast<u32>(y) + boxHeight > 256) y -= 256;
        if (line < y || line >= y + static_cast<s32>(boxHeight)) continue;
        const u32 priority = (a2 >> 10) & 3;
        LineSprites[priority][LineSpriteCount[priority]++] = static_cast<u8>(n);
    }
}

void RenderSprites(u32 priority) {
    for (u32 k = 0; k < LineSpriteCount[priority]; ++k) {
        const u32 n = LineSprites[priority][k];
        const u16 a0 = OamAttr(n, 0), a1 = OamAttr(n, 1), a2 = OamAttr(n, 2);
        const bool affine = a0 & 0x100;
        SetSpriteState(a0, a1, a2);
        const bool twice = affine && (a0 & 0x200);
        Spr.boxWidth = twice ? 2 * Spr.width : Spr.width;
        Spr.boxHeight = twice ? 2 * Spr.height : Spr.height;
        Spr.x = a1 & 0x1FF;
        Spr.y = a0 & 0xFF;
        if (static_cast<u32>(Spr.x) + Spr.boxWidth > 512) Spr.x -= 512;
        if (static_cast<u32>(Spr.y) + Spr.boxHeight > 256) Spr.y -= 256;
        Spr.hflip = !affine && (a1 & 0x1000);
        Spr.vflip = !affine && (a1 & 0x2000);
        CurrentObjAttr0 = a0;
        SelectLayerWriters(4);
        const bool mosaic = a0 & 0x1000;
        if (mosaic)
            affine ? DrawAffineSpriteMosaic() : DrawRegularSpriteMosaic();
        else if (affine)
            WithPlotter([](auto p) { DrawAffineSprite(p); });
        else
            WithPlotter([](auto p) { DrawRegularSprite(p); });
    }
}
