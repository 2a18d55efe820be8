// Sprite renderer: the sprites of one priority on the current line, regular
// and affine, each with or without mosaic. OAM entry 0 is drawn last, so it
// ends on top.
#include <algorithm>
#include <bit>

#include "core/machine/render_internal.h"

const u32 ObjWidthTable[12] = {8, 16, 32, 64, 16, 32, 32, 64, 8, 8, 16, 32};
const u32 ObjHeightTable[12] = {8, 16, 32, 64, 8, 8, 16, 32, 16, 32, 32, 64};

namespace {

// A sprite as its OAM entry describes it, decoded when the sprite lists are
// rebuilt.
struct SpriteInfo {
    u16 attr0, attr1, attr2;
    s32 x, y;           // top-left of the box, after the wrap at 512 and 256
    u32 width, height;  // the sprite
    u32 boxWidth, boxHeight;
    bool is256, affine, mosaic;
    bool hflip, vflip;  // regular sprites only
    const u16* palette;
    const PalettePair* pairs;  // of the palette bank, 16-colour sprites
    u32 tileBase;              // offset in Vram
    u32 rowShift;  // log2 of the bytes from one row of tiles to the next, by the mapping
};
SpriteInfo Sprites[128];

// The sprites of every line by priority, in drawing order (entry 127 first):
// those of priority p on line l are LineSprites[l][LineStart[l][p]] up to
// LineStart[l][p + 1]. Valid for lines [BinFirst, BinEnd) while OAM, the
// mapping and the kind of display mode (tiled or bitmap) stay as they were
// when the lists were built.
u8 LineSprites[kScreenHeight][128];
u8 LineStart[kScreenHeight][5];
u32 BinFirst, BinEnd;
bool BinBitmapMode;
u8 BinMap1D;
// The line whose lists were last rebuilt because OAM had changed.
s32 LastChangedLine = -2;

u32 TileIndex(u32 address, bool is256, u32 col, u32 row) {
    if (is256) return Vram[address + row * 8 + col];
    const u8 pair = Vram[address + row * 4 + col / 2];
    return (col & 1) ? pair >> 4 : pair & 15;
}

// Address in Vram of tile (tc, tr) of the sprite; addresses from 0x18000
// come back to 0x10000.
u32 SpriteTileAddress(const SpriteInfo& s, u32 tc, u32 tr) {
    return (s.tileBase + (tr << s.rowShift) + tc * (s.is256 ? 64 : 32)) & kObjTileMask;
}

// Sprite pixel (col, row) with the sprite's flips.
u32 SpritePixel(const SpriteInfo& s, u32 col, u32 row) {
    if (s.hflip) col = s.width - 1 - col;
    if (s.vflip) row = s.height - 1 - row;
    return TileIndex(SpriteTileAddress(s, col >> 3, row >> 3), s.is256, col & 7, row & 7);
}

// Pixels [first, end) of one tile row (`row` points at it in Vram), drawn
// from screen x. Written straight with the layer's effect or as a
// semi-transparent sprite, a whole row is drawn eight pixels at a time
// (DrawTileRowLanes).
template <class P, bool Is256>
[[gnu::always_inline]] inline void DrawObjRow(const SpriteInfo& s, s32 x, u32 first, u32 end,
                                              TileRowBits<Is256> px) {
    if (first == 0 && end == 8 && px) {
        if constexpr (requires { P::kFx; }) {
            if (DrawTileRowLanes<P::kFx, false, Is256>(RenderLineDest + x, px, s.palette, s.pairs, CurrentAlphaLanes()))
                return;
        } else if constexpr (requires { P::kSemiFx; }) {
            if (DrawTileRowLanes<P::kSemiFx, true, Is256>(RenderLineDest + x, px, s.palette, s.pairs, CurrentAlphaLanes()))
                return;
        }
    }
    constexpr u32 kBits = Is256 ? 8 : 4;
    constexpr u32 kMask = (1u << kBits) - 1;
    const u16* palette = s.palette;
    u32 sx = static_cast<u32>(x + static_cast<s32>(first));
    px >>= first * kBits;
    for (u32 i = first; i < end && px; ++i, ++sx, px >>= kBits) {
        const u32 index = static_cast<u32>(px) & kMask;
        if (index) P::Plot(sx, palette[index]);
    }
}

template <class P>
void DrawObjTileRow(const SpriteInfo& s, s32 x, u32 first, u32 end, const u8* row) {
    if (s.is256)
        DrawObjRow<P, true>(s, x, first, end, TileRow256(row, s.hflip));
    else
        DrawObjRow<P, false>(s, x, first, end, TileRow16(row, s.hflip));
}

template <class P>
void DrawRegularSprite(const SpriteInfo& s, P) {
    const u32 dy = static_cast<u32>(static_cast<s32>(RenderLineNo) - s.y);
    const u32 tilesAcross = s.width / 8;
    const u32 tileRow = s.vflip ? s.height / 8 - 1 - (dy >> 3) : dy >> 3;
    const u32 pixelRow = s.vflip ? 7 - (dy & 7) : dy & 7;
    const u32 rowOffset = pixelRow * (s.is256 ? 8 : 4);
    if (s.x >= static_cast<s32>(kScreenWidth)) return;
    // Tile columns [c0, c1) lie at least partly on screen.
    const u32 c0 = s.x < 0 ? static_cast<u32>(-s.x) / 8 : 0;
    const u32 c1 = std::min<u32>(tilesAcross, static_cast<u32>(static_cast<s32>(kScreenWidth) - s.x + 7) / 8);
    for (u32 c = c0; c < c1; ++c) {
        const s32 sx = s.x + static_cast<s32>(c * 8);
        const u32 tc = s.hflip ? tilesAcross - 1 - c : c;
        const u32 first = sx < 0 ? static_cast<u32>(-sx) : 0;
        const u32 end = std::min<s32>(8, static_cast<s32>(kScreenWidth) - sx);
        DrawObjTileRow<P>(s, sx, first, end, Vram + SpriteTileAddress(s, tc, tileRow) + rowOffset);
    }
}

struct AffineParams {
    s32 pa, pb, pc, pd;
};

AffineParams SpriteAffineParams(const SpriteInfo& s) {
    const u32 g = (s.attr1 >> 9) & 31;
    auto param = [g](u32 k) { return static_cast<s32>(static_cast<s16>(LoadLe16(Oam + 32 * g + 8 * k + 6))); };
    return {param(0), param(1), param(2), param(3)};
}

// Texture index at box column i on box row offset dy (from the box centre),
// 0 outside the sprite.
u32 AffineTexel(const SpriteInfo& s, const AffineParams& m, s32 i, s32 dy) {
    const s32 dx = i - static_cast<s32>(s.boxWidth / 2);
    const s32 tx = static_cast<s32>(s.width * 128) + m.pa * dx + m.pb * dy;
    const s32 ty = static_cast<s32>(s.height * 128) + m.pc * dx + m.pd * dy;
    const s32 u = tx >> 8, v = ty >> 8;
    if (u < 0 || v < 0 || static_cast<u32>(u) >= s.width || static_cast<u32>(v) >= s.height) return 0;
    const u32 at = SpriteTileAddress(s, static_cast<u32>(u) >> 3, static_cast<u32>(v) >> 3);
    return TileIndex(at, s.is256, static_cast<u32>(u) & 7, static_cast<u32>(v) & 7);
}

// The texture walk of one line of an affine sprite: from box column begin
// the texel coordinates step by (PA, PC) per column.
template <class P, bool Is256>
void AffineSpriteRun(const SpriteInfo& s, const AffineParams& m, s32 begin, s32 end, s32 dy) {
    const s32 dx = begin - static_cast<s32>(s.boxWidth / 2);
    s32 tx = static_cast<s32>(s.width * 128) + m.pa * dx + m.pb * dy;
    s32 ty = static_cast<s32>(s.height * 128) + m.pc * dx + m.pd * dy;
    constexpr u32 tileShift = Is256 ? 6 : 5;
    const u32 rowShift = s.rowShift;
    const u32 width = s.width, height = s.height, base = s.tileBase;
    const u16* palette = s.palette;
    u32 sx = static_cast<u32>(s.x + begin);
    for (s32 i = begin; i < end; ++i, ++sx, tx += m.pa, ty += m.pc) {
        const u32 u = static_cast<u32>(tx >> 8), v = static_cast<u32>(ty >> 8);
        if (u >= width || v >= height) continue;
        const u32 at = (base + ((v >> 3) << rowShift) + ((u >> 3) << tileShift)) & kObjTileMask;
        u32 index;
        if constexpr (Is256)
            index = Vram[at + (v & 7) * 8 + (u & 7)];
        else
            index = (Vram[at + (v & 7) * 4 + (u & 7) / 2] >> ((u & 1) * 4)) & 15;
        if (index) P::Plot(sx, palette[index]);
    }
}

// The same line read first as colours (FlaggedPalette256 or
// FlaggedNibblePalette) and then written eight pixels at a time: only the
// box columns whose texel lies in the sprite are read, their texture
// coordinates four at a time in vector lanes.
template <class P, bool Is256>
void AffineSpriteLine(const SpriteInfo& s, const AffineParams& m, s32 begin, s32 end, s32 dy) {
    const s32 dx = begin - static_cast<s32>(s.boxWidth / 2);
    const s32 tx = static_cast<s32>(s.width * 128) + m.pa * dx + m.pb * dy;
    const s32 ty = static_cast<s32>(s.height * 128) + m.pc * dx + m.pd * dy;
    const s32 n = end - begin;
    // Coordinates within 2^23 of 0: 32-bit arithmetic is exact.
    const StepSpan su = SpanInRange<s32>(tx, m.pa, static_cast<s32>(s.width << 8), n);
    const StepSpan sv = SpanInRange<s32>(ty, m.pc, static_cast<s32>(s.height << 8), n);
    const u32 lo = static_cast<u32>(std::max(su.lo, sv.lo)), hi = static_cast<u32>(std::min(su.hi, sv.hi));
    if (lo >= hi) return;
    constexpr u32 kTileShift = Is256 ? 6 : 5, kRowBytes = Is256 ? 8 : 4;
    const u32 rowShift = s.rowShift;
    const Lanes32 base = Broadcast(s.tileBase);
    Lanes32 us = StepLanes(AddWrap(tx, static_cast<s32>(static_cast<u32>(m.pa) * lo)), m.pa);
    Lanes32 vs = StepLanes(AddWrap(ty, static_cast<s32>(static_cast<u32>(m.pc) * lo)), m.pc);
    const Lanes32 stepU = Broadcast(static_cast<u32>(m.pa) * 4), stepV = Broadcast(static_cast<u32>(m.pc) * 4);
    // Box columns [lo, hi) of at most 128, their coordinates in groups of
    // four: up to three more after hi, which mean nothing and are not read
    // (their texels lie outside the sprite, their addresses anywhere).
    const u32 cols = hi - lo, count = (cols + 3) & ~3u;
    // The Vram offset of every texel, and for 16-colour sprites which half
    // of its byte (0 or 256: the entry of the nibble palette).
    alignas(16) u32 texels[128 + 4], halves[128 + 4];
    for (u32 k = 0; k < count; k += 4, us += stepU, vs += stepV) {
        const Lanes32 u = WholeLanes(us), v = WholeLanes(vs);
        const Lanes32 tile = (base + ((v >> 3) << rowShift) + ((u >> 3) << kTileShift)) & kObjTileMask;
        const Lanes32 at = tile + (v & 7) * kRowBytes + (Is256 ? (u & 7) : ((u & 7) >> 1));
        std::memcpy(texels + k, &at, 16);
        if constexpr (!Is256) {
            const Lanes32 half = (u & 1) << 8;
            std::memcpy(halves + k, &half, 16);
        }
    }
    alignas(16) u16 colours[128];
    const u8* const vram = Vram;
    if constexpr (Is256) {
        const u16* palette = FlaggedPalette256 + 256;
#pragma GCC unroll 4
        for (u32 k = 0; k < cols; ++k) colours[k] = palette[vram[texels[k]]];
    } else {
        const u16* palette = FlaggedNibblePalette[s.attr2 >> 12];
#pragma GCC unroll 4
        for (u32 k = 0; k < cols; ++k) colours[k] = palette[vram[texels[k]] + halves[k]];
    }
    PlotColours<P>(colours, static_cast<u32>(s.x + begin) + lo, cols);
}

template <class P>
void DrawAffineSprite(const SpriteInfo& s, P) {
    const AffineParams m = SpriteAffineParams(s);
    const s32 dy = static_cast<s32>(RenderLineNo) - s.y - static_cast<s32>(s.boxHeight / 2);
    // Box columns that land on screen.
    const s32 begin = std::max<s32>(0, -s.x);
    const s32 end = std::min<s32>(static_cast<s32>(s.boxWidth), static_cast<s32>(kScreenWidth) - s.x);
    if (PerPixelReference) {
        if (s.is256)
            AffineSpriteRun<P, true>(s, m, begin, end, dy);
        else
            AffineSpriteRun<P, false>(s, m, begin, end, dy);
    } else if (begin < end) {
        if (s.is256)
            AffineSpriteLine<P, true>(s, m, begin, end, dy);
        else
            AffineSpriteLine<P, false>(s, m, begin, end, dy);
    }
}

u32 ObjMosaicH() { return ((IoGet16(kRegMosaic) >> 8) & 15) + 1; }
u32 ObjMosaicV() { return ((IoGet16(kRegMosaic) >> 12) & 15) + 1; }

// Fills box columns [i, i + hm) of the colour, limited to the box and the
// screen.
void PlotMosaicBlock(const SpriteInfo& s, s32 i, u32 hm, u32 limit, u16 colour) {
    for (u32 k = 0; k < hm; ++k) {
        const s32 col = i + static_cast<s32>(k);
        const s32 sx = s.x + col;
        if (static_cast<u32>(col) >= limit) break;
        if (sx >= 0 && sx < static_cast<s32>(kScreenWidth)) PlotFn(static_cast<u32>(sx), colour);
    }
}

void DrawRegularSpriteMosaic(const SpriteInfo& s) {
    const u32 hm = ObjMosaicH(), vm = ObjMosaicV();
    if (hm == 1 && vm == 1) return DrawRegularSprite(s, IndirectPlot{});
    // Blocks are anchored at the sprite's top-left corner.
    u32 dy = static_cast<u32>(static_cast<s32>(RenderLineNo) - s.y);
    dy -= dy % vm;
    for (u32 k = 0; k < s.width; k += hm) {
        const u32 index = SpritePixel(s, k, dy);
        if (index) PlotMosaicBlock(s, static_cast<s32>(k), hm, s.width, s.palette[index]);
    }
}

void DrawAffineSpriteMosaic(const SpriteInfo& s) {
    const u32 hm = ObjMosaicH(), vm = ObjMosaicV();
    if (hm == 1 && vm == 1) return DrawAffineSprite(s, IndirectPlot{});
    const AffineParams m = SpriteAffineParams(s);
    u32 row = static_cast<u32>(static_cast<s32>(RenderLineNo) - s.y);
    row -= row % vm;
    const s32 dy = static_cast<s32>(row) - static_cast<s32>(s.boxHeight / 2);
    for (u32 i = 0; i < s.boxWidth; i += hm) {
        const u32 index = AffineTexel(s, m, static_cast<s32>(i), dy);
        if (index) PlotMosaicBlock(s, static_cast<s32>(i), hm, s.boxWidth, s.palette[index]);
    }
}

// Decodes OAM entry n into Sprites[n]; false when the entry draws nothing
// in this display mode.
bool DecodeSprite(u32 n, bool bitmapMode) {
    const u16 a0 = OamAttr(n, 0), a1 = OamAttr(n, 1), a2 = OamAttr(n, 2);
    // In the bitmap modes the lower half of sprite memory holds the bitmap.
    if (bitmapMode && (a2 & 0x3FF) < 512) return false;
    // OBJ-window sprites (and the prohibited mode 3) shape the window and
    // are not drawn.
    if (a0 & 0x800) return false;
    const bool affine = a0 & 0x100;
    if (!affine && (a0 & 0x200)) return false;  // disabled
    SpriteInfo& s = Sprites[n];
    s.attr0 = a0;
    s.attr1 = a1;
    s.attr2 = a2;
    const u32 size = ObjSizeIndex(a0, a1);
    s.width = ObjWidthTable[size];
    s.height = ObjHeightTable[size];
    const bool twice = affine && (a0 & 0x200);
    s.boxWidth = twice ? 2 * s.width : s.width;
    s.boxHeight = twice ? 2 * s.height : s.height;
    s.x = a1 & 0x1FF;
    s.y = a0 & 0xFF;
    if (static_cast<u32>(s.x) + s.boxWidth > 512) s.x -= 512;
    if (static_cast<u32>(s.y) + s.boxHeight > 256) s.y -= 256;
    s.is256 = a0 & 0x2000;
    s.affine = affine;
    s.mosaic = a0 & 0x1000;
    s.hflip = !affine && (a1 & 0x1000);
    s.vflip = !affine && (a1 & 0x2000);
    s.palette = s.is256 ? ObjPalette : ObjPalette + ((a2 >> 12) << 4);
    s.pairs = PairPalette[16 + (a2 >> 12)];
    s.tileBase = kObjTileBase + (a2 & 0x3FF) * 32;
    // Two-dimensional mapping lays sprite tiles out in rows of 32 tiles of
    // 32 bytes for both depths; one-dimensional mapping packs them.
    s.rowShift = ObjMap1D ? static_cast<u32>(std::countr_zero(s.width / 8)) + (s.is256 ? 6 : 5) : 10;
    return true;
}

// Decodes OAM and sorts the sprites into the lists of lines [first, end).
void BuildLineSprites(u32 first, u32 end, bool bitmapMode) {
    u32 lineFrom[128], lineTo[128];
    u8 count[kScreenHeight][4] = {};
    for (u32 n = 128; n-- > 0;) {
        lineFrom[n] = lineTo[n] = 0;
        if (!DecodeSprite(n, bitmapMode)) continue;
        const SpriteInfo& s = Sprites[n];
        const s32 top = std::max<s32>(s.y, static_cast<s32>(first));
        const s32 bottom = std::min<s32>(s.y + static_cast<s32>(s.boxHeight), static_cast<s32>(end));
        if (top >= bottom) continue;
        lineFrom[n] = static_cast<u32>(top);
        lineTo[n] = static_cast<u32>(bottom);
        const u32 p = (s.attr2 >> 10) & 3;
        for (u32 line = lineFrom[n]; line < lineTo[n]; ++line) ++count[line][p];
    }
    for (u32 line = first; line < end; ++line) {
        u8* start = LineStart[line];
        start[0] = 0;
        for (u32 p = 0; p < 4; ++p) {
            start[p + 1] = static_cast<u8>(start[p] + count[line][p]);
            count[line][p] = start[p];  // now the next free place
        }
    }
    for (u32 n = 128; n-- > 0;) {
        const u32 p = (Sprites[n].attr2 >> 10) & 3;
        for (u32 line = lineFrom[n]; line < lineTo[n]; ++line) LineSprites[line][count[line][p]++] = static_cast<u8>(n);
    }
    BinFirst = first;
    BinEnd = end;
    BinBitmapMode = bitmapMode;
    BinMap1D = ObjMap1D;
    OamChangedSinceBins = false;
}

}  // namespace

bool OamChangedSinceBins = true;

u32 ObjPixelIndex(u16 attr0, u16 attr2, u32 width, u32 col, u32 row) {
    const bool is256 = attr0 & 0x2000;
    const u32 tileBytes = is256 ? 64 : 32;
    const u32 rowStride = ObjMap1D ? (width / 8) * tileBytes : 1024;
    const u32 at = (kObjTileBase + (attr2 & 0x3FF) * 32 + (row >> 3) * rowStride + (col >> 3) * tileBytes) & kObjTileMask;
    return TileIndex(at, is256, col & 7, row & 7);
}

void CollectLineSprites() {
    const bool bitmapMode = DisplayMode >= 3 && DisplayMode <= 5;
    const u32 line = RenderLineNo;
    if (line >= kScreenHeight) return;
    const bool changed = OamChangedSinceBins || bitmapMode != BinBitmapMode || ObjMap1D != BinMap1D;
    if (!changed && line >= BinFirst && line < BinEnd) return;
    // Lists are built for the rest of the screen, except when OAM changes
    // between every two lines (sprites reused further down): then for this
    // line only.
    const bool everyLine = changed && static_cast<s32>(line) == LastChangedLine + 1;
    if (changed) LastChangedLine = static_cast<s32>(line);
    BuildLineSprites(line, everyLine ? line + 1 : kScreenHeight, bitmapMode);
}

u32 LineSpriteCount(u32 priority) {
    const u32 line = RenderLineNo;
    if (line >= kScreenHeight) return 0;
    return static_cast<u32>(LineStart[line][priority + 1] - LineStart[line][priority]);
}

void RenderSprites(u32 priority) {
    const u32 line = RenderLineNo;
    if (line >= kScreenHeight) return;
    const u8* list = LineSprites[line];
    // The writers depend on the sprite only through its semi-transparent
    // bit: they are chosen again when that changes.
    u32 selectedFor = ~0u;
    for (u32 k = LineStart[line][priority], end = LineStart[line][priority + 1]; k < end; ++k) {
        const SpriteInfo& s = Sprites[list[k]];
        CurrentObjAttr0 = s.attr0;
        const u32 semi = (s.attr0 >> 10) & 1;
        if (semi != selectedFor) {
            SelectLayerWriters(4);
            selectedFor = semi;
        }
        if (s.mosaic)
            s.affine ? DrawAffineSpriteMosaic(s) : DrawRegularSpriteMosaic(s);
        else if (s.affine)
            WithPlotter([&s](auto p) { DrawAffineSprite(s, p); });
        else
            WithPlotter([&s](auto p) { DrawRegularSprite(s, p); });
    }
}
