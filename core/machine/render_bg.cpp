// Background line renderers: text backgrounds in four map sizes, affine
// backgrounds, the bitmaps of modes 3-5, each with its mosaic variant.
// Every pixel goes out through PlotFn, every mosaic run through RunFn; colour
// index 0 is transparent.
#include <algorithm>
#include <type_traits>

#include "core/machine/render_internal.h"

namespace {

constexpr u32 kBgHOfs[4] = {0x10, 0x14, 0x18, 0x1C};
constexpr u32 kBgVOfs[4] = {0x12, 0x16, 0x1A, 0x1E};
constexpr u32 kAffinePa[2] = {kRegBg2Pa, kRegBg3Pa};
constexpr u32 kAffinePc[2] = {kRegBg2Pc, kRegBg3Pc};

u32 MosaicH() { return (IoGet16(kRegMosaic) & 15) + 1; }
u32 MosaicV() { return ((IoGet16(kRegMosaic) >> 4) & 15) + 1; }

u32 TextWidth() { return (CurBgCnt & 0x4000) ? 512 : 256; }
u32 TextHeight() { return (CurBgCnt & 0x8000) ? 512 : 256; }

// Colour index of pixel (col, row) of the tile that map entry `entry` names,
// flips applied; 0 when transparent. A tile that lies beyond the background
// tile area reads as transparent: backgrounds cannot fetch sprite tiles.
u32 TextPixelIndex(u16 entry, u32 col, u32 row) {
    const u32 tile = entry & 0x3FF;
    if (entry & 0x400) col = 7 - col;
    if (entry & 0x800) row = 7 - row;
    if (BgIs256) {
        const u32 at = CharBase + tile * 64;
        if (at >= kBgTileAreaEnd) return 0;
        return Vram[at + row * 8 + col];
    }
    const u32 at = CharBase + tile * 32;
    if (at >= kBgTileAreaEnd) return 0;
    const u8 pair = Vram[at + row * 4 + col / 2];
    return (col & 1) ? pair >> 4 : pair & 15;
}

u16 TextColour(u16 entry, u32 index) { return BgIs256 ? BgPalette[index] : BgPalette[((entry >> 12) << 4) | index]; }

// Plots `count` pixels of a tile row from screen x; px holds them from its
// lowest bits.
template <class P, bool Is256>
[[gnu::always_inline]] inline void PlotTileRow(u32 x, TileRowBits<Is256> px, u32 count, const u16* palette) {
    constexpr u32 kBits = Is256 ? 8 : 4;
    constexpr u32 kMask = (1u << kBits) - 1;
    for (u32 i = 0; i < count && px; ++i, px >>= kBits) {
        const u32 index = static_cast<u32>(px) & kMask;
        if (index) P::Plot(x + i, palette[index]);
    }
}

// What a text background's line reads: the row of map entries (from one row
// of the map's left screen block and, on 512-pixel-wide maps, one of its
// right block) and one pixel row of the tiles.
template <bool Is256>
struct TextLine {
    static constexpr u32 kTileBytes = Is256 ? 64 : 32;
    const u8* blocks[2];
    const u8* rows[2];  // the pixel row of tile 0: unflipped, flipped vertically
    u32 tileLimit;      // tiles from this number on lie beyond the background tile area
    u32 widthMask;      // background width - 1
    u32 x0;             // background column at screen x 0

    explicit TextLine(u32 bg) {
        const u32 width = TextWidth(), height = TextHeight();
        const u32 y = ((IoGet16(kBgVOfs[bg]) & 0x1FF & (height - 1)) + RenderLineNo) & (height - 1);
        const u32 tileRow = y >> 3, r = y & 7;
        blocks[0] = Vram + ScreenBase + TextMapIndex(0, tileRow) * 2;
        blocks[1] = Vram + ScreenBase + TextMapIndex(width == 512 ? 32 : 0, tileRow) * 2;
        rows[0] = Vram + CharBase + r * (kTileBytes / 8);
        rows[1] = Vram + CharBase + (7 - r) * (kTileBytes / 8);
        tileLimit = std::min<u32>(1024, (kBgTileAreaEnd - CharBase) / kTileBytes);
        widthMask = width - 1;
        x0 = IoGet16(kBgHOfs[bg]) & 0x1FF & (width - 1);
    }

    u32 Entry(u32 tx) const { return LoadLe16(blocks[(tx >> 5) & 1] + (tx & 31) * 2); }
    // The tile row that map entry `entry` shows, flips applied; 0
    // (transparent) for a tile beyond the background tile area: backgrounds
    // cannot fetch sprite tiles.
    [[gnu::always_inline]] TileRowBits<Is256> Row(u32 entry) const {
        const u32 tile = entry & 0x3FF;
        if (tile >= tileLimit) return 0;
        const u8* row = rows[(entry >> 11) & 1] + tile * kTileBytes;
        if constexpr (Is256)
            return TileRow256(row, entry & 0x400);
        else
            return TileRow16(row, entry & 0x400);
    }
    // Whether the row of map entry `entry` is opaque; the flips do not
    // matter.
    [[gnu::always_inline]] bool Opaque(u32 entry) const {
        const u32 tile = entry & 0x3FF;
        if (tile >= tileLimit) return false;
        const u8* row = rows[(entry >> 11) & 1] + tile * kTileBytes;
        if constexpr (Is256) {
            u64 px;
            std::memcpy(&px, row, 8);
            return AllOpaque<true>(px);
        } else {
            return AllOpaque<false>(LoadLe32(row));
        }
    }
    // Runs body(entry) for map columns tx, tx + 1, ... (wrapping), `count`
    // of them, reading each screen block's entries in a row.
    template <class Body>
    [[gnu::always_inline]] void ForEntries(u32 tx, u32 count, Body&& body) const {
        const u32 tileMask = widthMask >> 3;
        while (count) {
            const u32 n = std::min(count, 32 - (tx & 31));
            const u8* e = blocks[(tx >> 5) & 1] + (tx & 31) * 2;
            for (u32 i = 0; i < n; ++i)
                if (!body(u32{LoadLe16(e + i * 2)})) return;
            count -= n;
            tx = (tx + n) & tileMask;
        }
    }
};

template <bool Is256>
[[gnu::always_inline]] inline const u16* TextPalette(u32 entry) {
    return Is256 ? BgPalette : BgPalette + ((entry >> 12) << 4);
}

// Screen pixels [xs, xe) of the line, tile by tile: the first and the last
// tile may be cut. Written straight with the layer's effect, whole tile rows
// are drawn eight pixels at a time (DrawTileRowLanes).
template <class P, bool Is256>
void TextBgSpan(const TextLine<Is256>& text, u32 xs, u32 xe) {
    // A copy of its own, which the stores to the line cannot reach: the
    // loops keep its fields in registers.
    const TextLine<Is256> t = text;
    constexpr u32 kBits = Is256 ? 8 : 4;
    constexpr u32 kMask = (1u << kBits) - 1;
    u16* const line = RenderLineDest;
    const u32 bx = (t.x0 + xs) & t.widthMask;
    const u32 tileMask = t.widthMask >> 3;
    u32 tx = bx >> 3;
    u32 x = xs;
    if (const u32 first = bx & 7) {
        const u32 entry = t.Entry(tx);
        const u32 count = std::min(8 - first, xe - xs);
        PlotTileRow<P, Is256>(x, t.Row(entry) >> (first * kBits), count, TextPalette<Is256>(entry));
        x += count;
        tx = (tx + 1) & tileMask;
    }
    // Whole tiles, in stretches of consecutive entries of one screen block.
    [[maybe_unused]] const AlphaLanes alpha = CurrentAlphaLanes();
    u16* d = line + x;
    for (u32 whole = (xe - x) / 8; whole;) {
        const u32 n = std::min(whole, 32 - (tx & 31));
        const u8* e = t.blocks[(tx >> 5) & 1] + (tx & 31) * 2;
        for (const u8* const end = e + 2 * n; e != end; e += 2, d += 8) {
            const u32 entry = LoadLe16(e);
            TileRowBits<Is256> px = t.Row(entry);
            if (!px) continue;
            if constexpr (requires { P::kFx; }) {
                if (DrawTileRowLanes<P::kFx, false, Is256>(d, px, TextPalette<Is256>(entry), PairPalette[entry >> 12],
                                                           alpha))
                    continue;
            }
            const u16* palette = TextPalette<Is256>(entry);
            for (u32 i = static_cast<u32>(d - line); px; ++i, px >>= kBits)
                if (const u32 index = static_cast<u32>(px) & kMask) P::Plot(i, palette[index]);
        }
        whole -= n;
        tx = (tx + n) & tileMask;
    }
    x = static_cast<u32>(d - line);
    if (x < xe) {
        const u32 entry = t.Entry(tx);
        PlotTileRow<P, Is256>(x, t.Row(entry), xe - x, TextPalette<Is256>(entry));
    }
}

// Whether the line's pixels [xs, xe) all have a colour: every tile row they
// touch is opaque.
template <bool Is256>
bool TextSpanOpaque(const TextLine<Is256>& t, u32 xs, u32 xe) {
    const u32 bx = (t.x0 + xs) & t.widthMask;
    const u32 tiles = ((bx & 7) + (xe - xs) + 7) >> 3;
    bool opaque = true;
    t.ForEntries(bx >> 3, tiles, [&](u32 entry) { return opaque = t.Opaque(entry); });
    return opaque;
}

template <class P>
void RenderTextBgLine(P) {
    if (BgIs256)
        TextBgSpan<P, true>(TextLine<true>(CurrentLayer), 0, kScreenWidth);
    else
        TextBgSpan<P, false>(TextLine<false>(CurrentLayer), 0, kScreenWidth);
}

// Through the windows run by run: each run of the line in which the layer is
// drawn with one writer is drawn straight with that writer's effect.
template <bool Is256>
void TextBgLineByRuns() {
    const TextLine<Is256> t(CurrentLayer);
    for (u32 k = 0; k < LayerRunCount; ++k) {
        const LayerRun& run = LayerRuns[k];
        WithEffectPlotter<DirectPlot>([&](auto p) { TextBgSpan<decltype(p), Is256>(t, run.start, run.end); }, run.fx);
    }
}

void RenderTextBgLineByRuns() {
    if (BgIs256)
        TextBgLineByRuns<true>();
    else
        TextBgLineByRuns<false>();
}

void RenderTextBgLineMosaic() {
    const u32 bg = CurrentLayer;
    const u32 width = TextWidth(), height = TextHeight();
    const u32 h = MosaicH(), v = MosaicV();
    const u32 vofs = IoGet16(kBgVOfs[bg]) & 0x1FF & (height - 1);
    // The line is brought down to a multiple of V in the plane's
    // coordinates, then wrapped.
    const u32 y = (v * ((RenderLineNo + vofs) / v)) & (height - 1);
    u32 bx = IoGet16(kBgHOfs[bg]) & 0x1FF & (width - 1);
    for (u32 x = 0; x < kScreenWidth; x += h) {
        const u16 entry = LoadLe16(Vram + ScreenBase + TextMapIndex(bx >> 3, y >> 3) * 2);
        const u32 index = TextPixelIndex(entry, bx & 7, y & 7);
        if (index) RunFn(x, TextColour(entry, index), static_cast<u8>(std::min(h, kScreenWidth - x)));
        bx = (bx + h) & (width - 1);
    }
}

u32 AffineSize() { return 128u << ((CurBgCnt >> 14) & 3); }

// Colour index of the affine map at (tx, ty), or 0 when off the map without
// wrap-around.
u32 AffineIndex(s32 tx, s32 ty, u32 size) {
    if (static_cast<u32>(tx) >= size || static_cast<u32>(ty) >= size) {
        if (!(CurBgCnt & 0x2000)) return 0;
        tx &= static_cast<s32>(size - 1);
        ty &= static_cast<s32>(size - 1);
    }
    const u32 ux = static_cast<u32>(tx), uy = static_cast<u32>(ty);
    const u32 tile = Vram[ScreenBase + (uy >> 3) * (size / 8) + (ux >> 3)];
    return Vram[CharBase + tile * 64 + (uy & 7) * 8 + (ux & 7)];
}

// One line of an affine map of 128 << SizeLog pixels a side.
template <class P, bool Wrap, u32 SizeLog>
void AffineBgRun(s32 x, s32 y, s32 pa, s32 pc) {
    constexpr u32 kSize = 128u << SizeLog, kMask = kSize - 1, kMapShift = 4 + SizeLog;
    const u8* map = Vram + ScreenBase;
    const u8* tiles = Vram + CharBase;
    const u16* palette = BgPalette;
    for (u32 sx = 0; sx < kScreenWidth; ++sx, x = AddWrap(x, pa), y = AddWrap(y, pc)) {
        u32 tx = static_cast<u32>(x >> 8), ty = static_cast<u32>(y >> 8);
        if (Wrap) {
            tx &= kMask;
            ty &= kMask;
        } else if (tx >= kSize || ty >= kSize) {
            continue;
        }
        const u32 tile = map[((ty >> 3) << kMapShift) + (tx >> 3)];
        const u32 index = tiles[tile * 64 + (ty & 7) * 8 + (tx & 7)];
        if (index) P::Plot(sx, palette[index]);
    }
}

template <class P, bool Wrap>
void AffineBgRun(s32 x, s32 y, s32 pa, s32 pc) {
    switch ((CurBgCnt >> 14) & 3) {
        case 0: return AffineBgRun<P, Wrap, 0>(x, y, pa, pc);
        case 1: return AffineBgRun<P, Wrap, 1>(x, y, pa, pc);
        case 2: return AffineBgRun<P, Wrap, 2>(x, y, pa, pc);
        default: return AffineBgRun<P, Wrap, 3>(x, y, pa, pc);
    }
}

// The colours (FlaggedPalette256) of screen pixels [lo, hi) of an affine
// map of 128 << SizeLog pixels a side into out[lo, hi) (and up to three more
// entries after hi, which mean nothing): the coordinates are
// taken modulo the size, which changes nothing for pixels whose source lies
// on the map. First the map cell and the offset in Vram of the texel within
// its tile for every pixel, four at a time in vector lanes; then the loads.
template <u32 SizeLog>
void AffineBgColours(u16* out, u32 lo, u32 hi, s32 x, s32 y, s32 pa, s32 pc) {
    constexpr u32 kMask = (128u << SizeLog) - 1, kMapShift = 4 + SizeLog;
    // Pixels [lo, hi) in groups of four: up to three more after hi, which
    // mean nothing but stay inside video memory.
    const u32 count = (hi - lo + 3) & ~3u;
    alignas(16) u32 cells[kScreenWidth + 4], texels[kScreenWidth + 4];
    Lanes32 xs = StepLanes(AddWrap(x, static_cast<s32>(static_cast<u32>(pa) * lo)), pa);
    Lanes32 ys = StepLanes(AddWrap(y, static_cast<s32>(static_cast<u32>(pc) * lo)), pc);
    const Lanes32 stepX = Broadcast(static_cast<u32>(pa) * 4), stepY = Broadcast(static_cast<u32>(pc) * 4);
    const Lanes32 charBase = Broadcast(CharBase);
    for (u32 k = 0; k < count; k += 4, xs += stepX, ys += stepY) {
        const Lanes32 tx = WholeLanes(xs) & kMask, ty = WholeLanes(ys) & kMask;
        const Lanes32 cell = ((ty >> 3) << kMapShift) | (tx >> 3);
        const Lanes32 texel = (((ty & 7) << 3) | (tx & 7)) + charBase;
        std::memcpy(cells + k, &cell, 16);
        std::memcpy(texels + k, &texel, 16);
    }
    const u8* map = Vram + ScreenBase;
    const u8* const vram = Vram;
    const u16* palette = FlaggedPalette256;
    out += lo;
    for (u32 k = 0; k < count; k += 4) {
#pragma GCC unroll 4
        for (u32 j = 0; j < 4; ++j)
            out[k + j] = palette[vram[std::size_t{map[cells[k + j]]} * 64 + texels[k + j]]];
    }
}

// The line of an affine background as colours: colours[lo, hi) are the
// pixels whose source lies on the map (all of them with wrap-around), the
// rest is not drawn. The run is found with exact 64-bit coordinates while
// the plain loop wraps them around 32 bits; this changes nothing: within a
// line the coordinates move by less than 2^23, so a coordinate that wraps
// lies far off the map before and after.
struct AffineLine {
    alignas(16) u16 colours[kScreenWidth + 8];
    u32 lo = 0, hi = kScreenWidth;

    void Read() {
        const u32 i = CurrentLayer - 2;
        const s32 pa = SignedIo16(kAffinePa[i]), pc = SignedIo16(kAffinePc[i]);
        const s32 x = AffineRefX[i], y = AffineRefY[i];
        if (!(CurBgCnt & 0x2000)) {
            // Without wrap-around only the pixels whose source lies on the
            // map are drawn: one run of the line on each axis.
            const s64 limit = s64{AffineSize()} << 8;
            const StepSpan sx = SpanInRange<s64>(x, pa, limit, kScreenWidth), sy = SpanInRange<s64>(y, pc, limit, kScreenWidth);
            lo = static_cast<u32>(std::max(sx.lo, sy.lo));
            hi = static_cast<u32>(std::min(sx.hi, sy.hi));
            if (lo >= hi) {
                hi = lo;
                return;
            }
        }
        switch ((CurBgCnt >> 14) & 3) {
            case 0: AffineBgColours<0>(colours, lo, hi, x, y, pa, pc); break;
            case 1: AffineBgColours<1>(colours, lo, hi, x, y, pa, pc); break;
            case 2: AffineBgColours<2>(colours, lo, hi, x, y, pa, pc); break;
            default: AffineBgColours<3>(colours, lo, hi, x, y, pa, pc); break;
        }
    }
    // Draws pixels [xs, xe) of the line with plotter P.
    template <class P>
    void Plot(u32 xs, u32 xe) const {
        xs = std::max(xs, lo);
        xe = std::min(xe, hi);
        if (xs < xe) PlotColours<P>(colours + xs, xs, xe - xs);
    }
};

template <class P>
void RenderAffineBgLine(P) {
    const u32 i = CurrentLayer - 2;
    const s32 pa = SignedIo16(kAffinePa[i]), pc = SignedIo16(kAffinePc[i]);
    if (!PerPixelReference) {
        AffineLine line;
        line.Read();
        return line.Plot<P>(0, kScreenWidth);
    }
    if (CurBgCnt & 0x2000)
        AffineBgRun<P, true>(AffineRefX[i], AffineRefY[i], pa, pc);
    else
        AffineBgRun<P, false>(AffineRefX[i], AffineRefY[i], pa, pc);
}

// Through the windows run by run, as the text backgrounds.
void RenderAffineBgLineByRuns() {
    AffineLine line;
    line.Read();
    for (u32 k = 0; k < LayerRunCount; ++k) {
        const LayerRun& run = LayerRuns[k];
        WithEffectPlotter<DirectPlot>([&](auto p) { line.Plot<decltype(p)>(run.start, run.end); }, run.fx);
    }
}

void RenderAffineBgLineMosaic() {
    const u32 bg = CurrentLayer, i = bg - 2;
    const u32 size = AffineSize();
    const u32 h = MosaicH(), v = MosaicV();
    // Lines between mosaic lines repeat the sampling of the last mosaic
    // line; the steps are read fresh.
    if (RenderLineNo % v == 0) {
        MosaicRefX[bg] = AffineRefX[i];
        MosaicRefY[bg] = AffineRefY[i];
    }
    const s32 pa = SignedIo16(kAffinePa[i]), pc = SignedIo16(kAffinePc[i]);
    const s32 stepX = static_cast<s32>(static_cast<u32>(pa) * h), stepY = static_cast<s32>(static_cast<u32>(pc) * h);
    s32 x = MosaicRefX[bg], y = MosaicRefY[bg];
    for (u32 sx = 0; sx < kScreenWidth; sx += h) {
        const u32 index = AffineIndex(x >> 8, y >> 8, size);
        if (index) RunFn(sx, BgPalette[index], static_cast<u8>(std::min(h, kScreenWidth - sx)));
        x = AddWrap(x, stepX);
        y = AddWrap(y, stepY);
    }
}

bool InBitmap(s32 x, s32 y) {
    return x >= 0 && y >= 0 && static_cast<u32>(x >> 8) < BitmapWidth && static_cast<u32>(y >> 8) < BitmapHeight;
}

// Plots bitmap pixel (bx, by) of the displayed frame at screen x; the caller
// has checked the bounds.
template <class P = IndirectPlot>
void PlotBitmapPixel(u32 sx, u32 bx, u32 by) {
    if (DisplayMode == 4) {
        const u32 index = Vram[BitmapBase + by * BitmapWidth + bx];
        if (index) P::Plot(sx, BgPalette[index]);
    } else {
        P::Plot(sx, LoadLe16(Vram + BitmapBase + (by * BitmapWidth + bx) * 2) & 0x7FFF);
    }
}

// An unscaled, unturned line (PA 1.0, PC 0) reads one stretch of a bitmap
// row: screen x shows bitmap column (X >> 8) + x of row Y >> 8.
template <class P>
void BitmapRow(s32 x, s32 y) {
    if (y < 0 || static_cast<u32>(y >> 8) >= BitmapHeight) return;
    const s32 column = x >> 8;
    const u32 begin = static_cast<u32>(std::max<s32>(0, -column));
    const s32 right = static_cast<s32>(BitmapWidth) - column;
    if (right <= 0) return;
    const u32 end = std::min<u32>(kScreenWidth, static_cast<u32>(right));
    if (begin >= end) return;
    // The bitmap pixel shown at screen x = begin, and those after it.
    const u32 at = static_cast<u32>(y >> 8) * BitmapWidth + static_cast<u32>(column + static_cast<s32>(begin));
    const u32 count = end - begin;
    if (DisplayMode == 4) {
        const u8* src = Vram + BitmapBase + at;
        for (u32 i = 0; i < count; ++i)
            if (const u32 index = src[i]) P::Plot(begin + i, BgPalette[index]);
    } else if constexpr (std::is_same_v<P, DirectPlot<Fx::Plain>>) {
        // Colours copied as they are, but for bit 15.
        u16* out = RenderLineDest + begin;
        std::memcpy(out, Vram + BitmapBase + at * 2, count * 2);
        for (u32 i = 0; i < count; ++i) out[i] &= 0x7FFF;
    } else {
        const u8* src = Vram + BitmapBase + at * 2;
        for (u32 i = 0; i < count; ++i) P::Plot(begin + i, LoadLe16(src + i * 2) & 0x7FFF);
    }
}

template <class P>
void BitmapLine(P) {
    const s32 pa = SignedIo16(kRegBg2Pa), pc = SignedIo16(kRegBg2Pc);
    s32 x = AffineRefX[0], y = AffineRefY[0];
    if (pa == 0x100 && pc == 0) return BitmapRow<P>(x, y);
    // No wrap-around in the bitmap modes: pixels whose source lies outside
    // the bitmap are not drawn.
    for (u32 sx = 0; sx < kScreenWidth; ++sx) {
        if (InBitmap(x, y)) PlotBitmapPixel<P>(sx, static_cast<u32>(x >> 8), static_cast<u32>(y >> 8));
        x = AddWrap(x, pa);
        y = AddWrap(y, pc);
    }
}

}  // namespace

u32 TextMapIndexSized(u32 tileX, u32 tileY, u32 width, u32 height) {
    if (width == 256) return tileX + 32 * tileY;
    const u32 right = tileX >= 32 ? 992 : 0;
    if (height == 512 && tileY >= 32) return tileX + 32 * (tileY - 32) + 2048 + right;
    return tileX + 32 * tileY + right;
}

u32 TextMapIndex(u32 tileX, u32 tileY) { return TextMapIndexSized(tileX, tileY, TextWidth(), TextHeight()); }

void RenderBgLine() {
    switch (DisplayMode) {
        case 0: break;
        case 1:
            if (CurrentLayer == 3) return;
            break;
        case 2:
            if (CurrentLayer < 2) return;
            break;
        default: return;
    }
    // Mosaic blocks of 1 x 1 draw as without mosaic, windows included (the
    // mosaic runs would pass over them).
    const bool mosaic = BgMosaic && (IoGet16(kRegMosaic) & 0xFF) != 0;
    if (BgIsAffine) {
        if (mosaic)
            RenderAffineBgLineMosaic();
        else if (LayerRunsValid)
            RenderAffineBgLineByRuns();
        else
            WithPlotter([](auto p) { RenderAffineBgLine(p); });
    } else if (mosaic) {
        RenderTextBgLineMosaic();
    } else if (LayerRunsValid) {
        RenderTextBgLineByRuns();
    } else {
        WithPlotter([](auto p) { RenderTextBgLine(p); });
    }
}

bool BgLineOpaque() {
    // Only text backgrounds drawn without mosaic are looked at.
    const bool text = DisplayMode == 0 || (DisplayMode == 1 && CurrentLayer < 2);
    if (!text || (BgMosaic && (IoGet16(kRegMosaic) & 0xFF) != 0)) return false;
    return BgIs256 ? TextSpanOpaque<true>(TextLine<true>(CurrentLayer), 0, kScreenWidth)
                   : TextSpanOpaque<false>(TextLine<false>(CurrentLayer), 0, kScreenWidth);
}

void CoveredBgLine() {
    // An affine background with mosaic latches its reference points on the
    // mosaic lines; the lines after repeat them, covered or not.
    const bool affine = (DisplayMode == 1 || DisplayMode == 2) && BgIsAffine;
    if (!affine || !BgMosaic || (IoGet16(kRegMosaic) & 0xFF) == 0) return;
    const u32 bg = CurrentLayer, i = bg - 2;
    if (RenderLineNo % MosaicV() == 0) {
        MosaicRefX[bg] = AffineRefX[i];
        MosaicRefY[bg] = AffineRefY[i];
    }
}

void RenderBitmapBgLine() {
    if (DisplayMode < 3 || DisplayMode > 5) return;
    WithPlotter([](auto p) { BitmapLine(p); });
}

void RenderBitmapBgLineMosaic() {
    if (DisplayMode < 3 || DisplayMode > 5) return;
    const u32 h = MosaicH(), v = MosaicV();
    if (RenderLineNo % v == 0) {
        MosaicRefX[2] = AffineRefX[0];
        MosaicRefY[2] = AffineRefY[0];
        MosaicPa = SignedIo16(kRegBg2Pa);
    }
    const s32 pc = SignedIo16(kRegBg2Pc);
    s32 x = MosaicRefX[2], y = MosaicRefY[2];
    for (u32 sx = 0; sx < kScreenWidth; ++sx) {
        if (InBitmap(x, y)) {
            const u32 bx = static_cast<u32>(x >> 8), by = static_cast<u32>(y >> 8);
            PlotBitmapPixel(sx, bx / h * h, by / v * v);
        }
        x = AddWrap(x, MosaicPa);
        y = AddWrap(y, pc);
    }
}
