// State and helpers shared by the renderer's files (line composition,
// backgrounds, sprites, debugger drawers). Not for use outside the renderer.
#pragma once

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "core/machine/io.h"
#include "core/machine/memory.h"
#include "core/machine/renderer.h"
#include "core/types.h"

// The two colours of a byte of 16-colour tile data (the left pixel in its
// low nibble), in screen order, for each of the 32 palette banks (0-15
// backgrounds, 16-31 sprites): opaque tile rows are written two pixels at a
// time. SetPaletteCopy keeps it.
struct PalettePair {
    u16 colour[2];
};
extern PalettePair PairPalette[32][256];
[[gnu::always_inline]] inline u32 LoadPair(const PalettePair& p) {
    u32 v;
    std::memcpy(&v, p.colour, 4);
    return v;
}

// Brightness effects by level 0-16 and 15-bit colour.
extern u16 BrightenTable[17][32768];
extern u16 DarkenTable[17][32768];

// Line state. The debugger's compose calls point RenderLineDest and
// RenderLineNo at their own image (SetComposeLine); the rest is what the last
// rendered line left.
extern u16* RenderLineDest;
extern u16 RenderLineNo;
extern u8 DisplayMode;
extern u32 DispCntCopy;
extern u8 ObjMap1D;
extern u32 BitmapBase;  // offset in Vram of the displayed bitmap frame
extern u32 BitmapWidth;
extern u32 BitmapHeight;

// Blend parameters latched for the line.
extern u16 BldCntCopy;
extern u32 Eva, Evb, Evy;

// Affine reference points of backgrounds 2 and 3 (index 0 and 1), signed
// with 8 fractional bits, and their running flags (BG2X, BG3X, BG2Y, BG3Y).
// A clear flag makes the renderer reload that reference from its register
// before it next draws the background.
extern s32 AffineRefX[2];
extern s32 AffineRefY[2];
extern u8 AffineRefRunning[4];
// Mosaic latches: the reference points sampled on the last mosaic line.
extern s32 MosaicRefX[4];
extern s32 MosaicRefY[4];
extern s32 MosaicPa;

// A single-pixel writer acts on pixel x of RenderLineDest; a run writer on
// count pixels from x (nothing for a count of 0 or above 16).
using PixelWriter = void (*)(u32 x, u16 colour);
using RunWriter = void (*)(u32 x, u16 colour, u8 count);

// Writer slots chosen for the layer being drawn. Layer renderers draw only
// through PlotFn and RunFn.
extern PixelWriter PlotFn;
extern RunWriter RunFn;

// Effect writers by the layer's blend role.
enum class Fx : u8 { Plain, Mark, Alpha, AlphaMark, Brighten, BrightenMark, Darken, DarkenMark };

[[gnu::always_inline]] inline u16 AlphaBlend(u16 c, u16 d) {
    // All three channels at once, 21 bits apart in a 64-bit word, so the
    // sums (at most 31 * 31 * 2) cannot reach the next channel. The blend
    // factors are used as stored (up to 31); each channel is limited to 31
    // instead.
    constexpr u64 kLow7 = 0x7F | (u64{0x7F} << 21) | (u64{0x7F} << 42);
    constexpr u64 kLow5 = 0x1F | (u64{0x1F} << 21) | (u64{0x1F} << 42);
    constexpr u64 kBit7 = 0x80 | (u64{0x80} << 21) | (u64{0x80} << 42);
    constexpr u64 k96 = 96 | (u64{96} << 21) | (u64{96} << 42);
    auto spread = [](u64 v) { return (v & 0x1F) | ((v & 0x3E0) << 16) | ((v & 0x7C00) << 32); };
    u64 sum = ((spread(c) * Eva + spread(d) * Evb) >> 4) & kLow7;  // each channel at most 120
    const u64 over = ((sum + k96) & kBit7) >> 7;                   // 1 where a channel is above 31
    sum = (sum & kLow5) | (over * 31);
    return static_cast<u16>((sum & 0x1F) | ((sum >> 16) & 0x3E0) | ((sum >> 32) & 0x7C00));
}

// The pixel that effect F leaves when colour c is drawn over pixel d.
template <Fx F>
[[gnu::always_inline]] inline u16 ApplyFx(u16 c, u16 d) {
    switch (F) {
        case Fx::Plain: return c;
        case Fx::Mark: return c | kSecondTargetMark;
        case Fx::Alpha: return (d & kSecondTargetMark) ? AlphaBlend(c, d) : c;
        case Fx::AlphaMark: return ((d & kSecondTargetMark) ? AlphaBlend(c, d) : c) | kSecondTargetMark;
        case Fx::Brighten: return BrightenTable[Evy][c];
        case Fx::BrightenMark: return BrightenTable[Evy][c] | kSecondTargetMark;
        case Fx::Darken: return DarkenTable[Evy][c];
        case Fx::DarkenMark: return DarkenTable[Evy][c] | kSecondTargetMark;
    }
    return c;
}

// How PlotFn writes for the current layer: through the windows (or another
// writer that must be called), straight with the layer's effect writer, or
// as a semi-transparent sprite with the layer's effect writer as fallback.
// In the last two cases layer renderers draw through an inlined copy of the
// writer instead of calling PlotFn for every pixel; the result is the same.
enum class PlotKind : u8 { Indirect, Direct, Semi };
extern Fx LayerFx;
extern PlotKind LayerPlot;

// Whether effect F leaves a result that depends on the pixel below (its
// mark): then a layer drawn with F does not simply replace what lies under it.
constexpr bool FxReadsBelow(Fx f) { return f == Fx::Alpha || f == Fx::AlphaMark; }

template <Fx F>
struct DirectPlot {
    static constexpr Fx kFx = F;
    static void Plot(u32 x, u16 c) { RenderLineDest[x] = ApplyFx<F>(c, RenderLineDest[x]); }
};
template <Fx F>
struct SemiPlot {
    static constexpr Fx kSemiFx = F;
    static void Plot(u32 x, u16 c) {
        const u16 d = RenderLineDest[x];
        RenderLineDest[x] = (d & kSecondTargetMark) ? AlphaBlend(c, d) : ApplyFx<F>(c, d);
    }
};
struct IndirectPlot {
    static void Plot(u32 x, u16 c) { PlotFn(x, c); }
};

template <template <Fx> class Plotter, class Body>
inline void WithEffectPlotter(Body&& body, Fx fx = LayerFx) {
    switch (fx) {
        case Fx::Plain: return body(Plotter<Fx::Plain>{});
        case Fx::Mark: return body(Plotter<Fx::Mark>{});
        case Fx::Alpha: return body(Plotter<Fx::Alpha>{});
        case Fx::AlphaMark: return body(Plotter<Fx::AlphaMark>{});
        case Fx::Brighten: return body(Plotter<Fx::Brighten>{});
        case Fx::BrightenMark: return body(Plotter<Fx::BrightenMark>{});
        case Fx::Darken: return body(Plotter<Fx::Darken>{});
        case Fx::DarkenMark: return body(Plotter<Fx::DarkenMark>{});
    }
}

// When set, every layer is drawn pixel by pixel through PlotFn (mosaic runs
// through RunFn, as always), windows and all, and every layer is drawn even
// where a later one covers it: the plain form of the rules, which the tests
// compare the fast paths with.
extern bool PerPixelReference;

// Runs body(plotter) with the plotter type that matches the current writer
// slots.
template <class Body>
inline void WithPlotter(Body&& body) {
    if (PerPixelReference) return body(IndirectPlot{});
    switch (LayerPlot) {
        case PlotKind::Indirect: return body(IndirectPlot{});
        case PlotKind::Direct: return WithEffectPlotter<DirectPlot>(body);
        case PlotKind::Semi: return WithEffectPlotter<SemiPlot>(body);
    }
}

// Layer being drawn: 0-3 background n, 4 sprites.
extern u32 CurrentLayer;
extern u16 CurrentObjAttr0;

// Background being drawn. CharBase and ScreenBase are offsets in Vram.
extern u16 CurBgCnt;
extern u32 CharBase;
extern u32 ScreenBase;
extern u8 BgMosaic;
extern u8 BgIsAffine;
extern u8 BgIs256;

// Backgrounds can fetch tiles only from the first 64 KB of video memory;
// the rest belongs to the sprites.
constexpr u32 kBgTileAreaEnd = 0x10000;
constexpr u32 kObjTileBase = 0x10000;
// Sprite tile addresses wrap inside the sprite area: 0x18000 comes back to
// 0x10000.
constexpr u32 kObjTileMask = 0x17FFF;

void SelectLayerWriters(u32 layer);

// Runs of the line through the windows: when windows are enabled and the
// line falls into few runs of one region each, SelectLayerWriters lists for
// a background the runs [start, end) in which it is drawn, each with the
// effect of its writer, and sets LayerRunsValid; the text renderer then draws
// run by run instead of pixel by pixel through PlotFn.
struct LayerRun {
    u8 start, end;
    Fx fx;
};
constexpr u32 kMaxWindowRuns = 8;
extern LayerRun LayerRuns[kMaxWindowRuns];
extern u32 LayerRunCount;
extern bool LayerRunsValid;

// Backgrounds (render_bg.cpp).
void RenderBgLine();
// Whether the current background gives every pixel of the line a colour
// (only text backgrounds without mosaic are looked at; false otherwise).
bool BgLineOpaque();
// A background that a later layer covers on this line is not drawn; this
// keeps what drawing it would have left for later lines (the mosaic latches).
void CoveredBgLine();
void RenderBitmapBgLine();
void RenderBitmapBgLineMosaic();
u32 TextMapIndex(u32 tileX, u32 tileY);
u32 TextMapIndexSized(u32 tileX, u32 tileY, u32 width, u32 height);

// Sprites (render_obj.cpp). The sprites are decoded and sorted by line
// once per change of OAM, of the mapping or of the kind of display mode;
// CollectLineSprites brings the current line's lists up to date, then
// RenderSprites draws those of one priority.
void CollectLineSprites();
void RenderSprites(u32 priority);
// Sprites of that priority on the current line (after CollectLineSprites).
u32 LineSpriteCount(u32 priority);
// Colour index of sprite pixel (col, row), unflipped, read from the sprite's
// tiles by the current mapping; 0 is transparent.
u32 ObjPixelIndex(u16 attr0, u16 attr2, u32 width, u32 col, u32 row);

// One pixel row of a tile as packed colour indexes in screen order: pixel 0
// in the lowest bits, the row mirrored first for a horizontal flip.
inline u32 TileRow16(const u8* row, bool hflip) {
    u32 b = LoadLe32(row);
    if (hflip) {
        b = __builtin_bswap32(b);
        b = ((b >> 4) & 0x0F0F0F0F) | ((b & 0x0F0F0F0F) << 4);
    }
    return b;
}
inline u64 TileRow256(const u8* row, bool hflip) {
    u64 b;
    std::memcpy(&b, row, 8);
    return hflip ? __builtin_bswap64(b) : b;
}

// The pixels of one tile row as packed colour indexes in screen order (see
// TileRow16 and TileRow256).
template <bool Is256>
using TileRowBits = std::conditional_t<Is256, u64, u32>;

// Whether every pixel of a tile row has a colour (no index 0): the row then
// replaces the eight pixels under it.
template <bool Is256>
[[gnu::always_inline]] inline bool AllOpaque(TileRowBits<Is256> px) {
    // Subtracting 1 from every field borrows out of the top bit of the
    // lowest field that is 0, whose top bit was clear: the result is not 0
    // exactly when some field is (fields above it may show as well, which
    // does not change the answer).
    if constexpr (Is256)
        return ((px - 0x0101010101010101ull) & ~px & 0x8080808080808080ull) == 0;
    else
        return ((px - 0x11111111u) & ~px & 0x88888888u) == 0;
}

// An opaque tile row written straight with effect F at d: each pixel
// replaces the one below, so the row is decoded and stored without a test
// per pixel; 16-colour rows two pixels at a time from the bank's pairs
// (PairPalette), when the effect does not change the colour.
template <Fx F, bool Is256>
[[gnu::always_inline]] inline void StoreOpaqueRow(u16* d, TileRowBits<Is256> px, const u16* palette,
                                                  const PalettePair* pairs) {
    if constexpr (!Is256 && (F == Fx::Plain || F == Fx::Mark)) {
        constexpr u32 kMark = F == Fx::Mark ? 0x80008000u : 0;
#pragma GCC unroll 4
        for (u32 i = 0; i < 4; ++i) {
            const u32 two = LoadPair(pairs[(px >> (8 * i)) & 0xFF]) | kMark;
            std::memcpy(d + 2 * i, &two, 4);
        }
    } else {
        constexpr u32 kBits = Is256 ? 8 : 4;
        constexpr u32 kMask = (1u << kBits) - 1;
#pragma GCC unroll 8
        for (u32 i = 0; i < 8; ++i)
            d[i] = ApplyFx<F>(palette[static_cast<u32>(px >> (i * kBits)) & kMask], d[i]);
    }
}

// Eight pixels at a time: the lanes of a 128-bit vector (SSE2 on x86-64;
// the compiler splits it up on hosts without such vectors).
using Lanes16 = u16 __attribute__((vector_size(16)));
using Lanes32 = u32 __attribute__((vector_size(16)));

// The alpha factors in every lane, for BlendTileRow.
struct AlphaLanes {
    Lanes16 eva, evb;
};
inline AlphaLanes CurrentAlphaLanes() {
    const u16 a = static_cast<u16>(Eva), b = static_cast<u16>(Evb);
    return {Lanes16{a, a, a, a, a, a, a, a}, Lanes16{b, b, b, b, b, b, b, b}};
}

// Lanes of a tile row whose colour index is not 0: all ones, else 0.
template <bool Is256>
[[gnu::always_inline]] inline Lanes16 PresentLanes(TileRowBits<Is256> px) {
    if constexpr (Is256) {
        // Bit 7 of each byte: set where the byte is not 0.
        const u64 low7 = 0x7F7F7F7F7F7F7F7Full;
        const u64 nz = (((px & low7) + low7) | px) & ~low7;
        const u16 w0 = static_cast<u16>(nz), w1 = static_cast<u16>(nz >> 16), w2 = static_cast<u16>(nz >> 32),
                  w3 = static_cast<u16>(nz >> 48);
        const Lanes16 bits = Lanes16{w0, w0, w1, w1, w2, w2, w3, w3} & Lanes16{0x80, 0x8000, 0x80, 0x8000, 0x80, 0x8000, 0x80, 0x8000};
        return reinterpret_cast<Lanes16>(bits != 0);
    } else {
        // Bit 0 of each nibble: set where the nibble is not 0.
        const u32 nz = (px | px >> 1 | px >> 2 | px >> 3) & 0x11111111u;
        const u16 lo = static_cast<u16>(nz), hi = static_cast<u16>(nz >> 16);
        const Lanes16 bits = Lanes16{lo, lo, lo, lo, hi, hi, hi, hi} & Lanes16{1, 0x10, 0x100, 0x1000, 1, 0x10, 0x100, 0x1000};
        return reinterpret_cast<Lanes16>(bits != 0);
    }
}

// The colours of a tile row's eight pixels (index 0 gives the palette's
// entry 0, which PresentLanes leaves out).
template <bool Is256>
[[gnu::always_inline]] inline Lanes16 RowColours(TileRowBits<Is256> px, const u16* palette, const PalettePair* pairs) {
    if constexpr (Is256) {
        return Lanes16{palette[px & 0xFF],         palette[(px >> 8) & 0xFF],  palette[(px >> 16) & 0xFF],
                       palette[(px >> 24) & 0xFF], palette[(px >> 32) & 0xFF], palette[(px >> 40) & 0xFF],
                       palette[(px >> 48) & 0xFF], palette[px >> 56]};
    } else if constexpr (std::endian::native == std::endian::little) {
        // A pair loaded as one word holds its left colour in the low half,
        // which is the lower lane.
        return reinterpret_cast<Lanes16>(Lanes32{LoadPair(pairs[px & 0xFF]), LoadPair(pairs[(px >> 8) & 0xFF]),
                                                 LoadPair(pairs[(px >> 16) & 0xFF]), LoadPair(pairs[px >> 24])});
    } else {
        const PalettePair* p[4] = {&pairs[px & 0xFF], &pairs[(px >> 8) & 0xFF], &pairs[(px >> 16) & 0xFF],
                                   &pairs[px >> 24]};
        return Lanes16{p[0]->colour[0], p[0]->colour[1], p[1]->colour[0], p[1]->colour[1],
                       p[2]->colour[0], p[2]->colour[1], p[3]->colour[0], p[3]->colour[1]};
    }
}

// Eight pixels at d whose colours c (where `present` is all ones) blend
// with marked pixels below: where the pixel below is marked it becomes
// AlphaBlend(c, d) (with the mark when BlendMark), elsewhere c (with the mark
// when PlainMark); the pixels not present stay.
template <bool BlendMark, bool PlainMark>
[[gnu::always_inline]] inline void BlendLanes(u16* d, Lanes16 c, Lanes16 present, const AlphaLanes& alpha) {
    Lanes16 below;
    std::memcpy(&below, d, 16);
    const Lanes16 k31 = Lanes16{31, 31, 31, 31, 31, 31, 31, 31};
    auto channel = [&](int shift) {
        // At most 31 * 31 * 2 before the shift, 120 after: no lane overflows.
        Lanes16 v = (((c >> shift) & k31) * alpha.eva + ((below >> shift) & k31) * alpha.evb) >> 4;
        const Lanes16 over = reinterpret_cast<Lanes16>(v > k31);
        return ((v & ~over) | (k31 & over)) << shift;
    };
    Lanes16 blended = channel(0) | channel(5) | channel(10);
    Lanes16 plain = c;
    if constexpr (BlendMark) blended |= 0x8000;
    if constexpr (PlainMark) plain |= 0x8000;
    const Lanes16 marked = reinterpret_cast<Lanes16>((below & 0x8000) != 0);
    Lanes16 out = (blended & marked) | (plain & ~marked);
    out = (out & present) | (below & ~present);
    std::memcpy(d, &out, 16);
}

// Eight pixels at d with effect Plain (Mark false) or Mark (true): the
// colours c that are present replace the pixels below, the others stay.
template <bool Mark>
[[gnu::always_inline]] inline void SelectLanes(u16* d, Lanes16 c, Lanes16 present) {
    if constexpr (Mark) c |= 0x8000;
    Lanes16 below;
    std::memcpy(&below, d, 16);
    const Lanes16 out = (c & present) | (below & ~present);
    std::memcpy(d, &out, 16);
}

// A whole tile row at d whose pixels blend with marked pixels below (see
// BlendLanes). This is effect Alpha (false, false), AlphaMark (true, true),
// and a semi-transparent sprite over the effects Plain or Alpha (false,
// false) and Mark or AlphaMark (false, true).
template <bool BlendMark, bool PlainMark, bool Is256>
[[gnu::always_inline]] inline void BlendTileRow(u16* d, TileRowBits<Is256> px, const u16* palette,
                                                const PalettePair* pairs, const AlphaLanes& alpha) {
    BlendLanes<BlendMark, PlainMark>(d, RowColours<Is256>(px, palette, pairs), PresentLanes<Is256>(px), alpha);
}

// A whole tile row at d with effect Plain (Mark false) or Mark (true): the
// pixels that have a colour replace those below, the others stay.
template <bool Mark, bool Is256>
[[gnu::always_inline]] inline void SelectTileRow(u16* d, TileRowBits<Is256> px, const u16* palette,
                                                 const PalettePair* pairs) {
    SelectLanes<Mark>(d, RowColours<Is256>(px, palette, pairs), PresentLanes<Is256>(px));
}

// The same, called: kept out of the loops around it, whose opaque rows then
// keep their registers.
template <bool Mark, bool Is256>
[[gnu::noinline]] void SelectTileRowOutOfLine(u16* d, TileRowBits<Is256> px, const u16* palette,
                                              const PalettePair* pairs) {
    SelectTileRow<Mark, Is256>(d, px, palette, pairs);
}

// Draws a whole tile row (px not 0) at d with effect F as a layer that
// DirectPlot<F> or, when Semi, SemiPlot<F> would draw pixel by pixel; false
// when F is a brightness effect over partly transparent pixels, which is
// left to the single-pixel writers.
template <Fx F, bool Semi, bool Is256>
[[gnu::always_inline]] inline bool DrawTileRowLanes(u16* d, TileRowBits<Is256> px, const u16* palette,
                                                    const PalettePair* pairs, const AlphaLanes& alpha) {
    constexpr bool kMarks = F == Fx::Mark || F == Fx::AlphaMark || F == Fx::BrightenMark || F == Fx::DarkenMark;
    if constexpr (Semi) {
        if constexpr (F == Fx::Plain || F == Fx::Mark || F == Fx::Alpha || F == Fx::AlphaMark) {
            // Over an unmarked pixel the sprite's own effect: alpha then
            // leaves the colour as it is.
            BlendTileRow<false, kMarks, Is256>(d, px, palette, pairs, alpha);
            return true;
        }
        return false;
    } else if constexpr (F == Fx::Alpha || F == Fx::AlphaMark) {
        BlendTileRow<kMarks, kMarks, Is256>(d, px, palette, pairs, alpha);
        return true;
    } else {
        if (AllOpaque<Is256>(px)) [[likely]] {
            StoreOpaqueRow<F, Is256>(d, px, palette, pairs);
            return true;
        }
        if constexpr (F == Fx::Plain || F == Fx::Mark) {
            SelectTileRowOutOfLine<F == Fx::Mark, Is256>(d, px, palette, pairs);
            return true;
        }
        return false;
    }
}

// ---- Affine layers ----
//
// An affine background or sprite reads its line in two passes: first the
// colour indexes of all its pixels (the texture coordinates of four pixels
// at a time in the lanes of a vector, then one load per pixel), then the
// writes, eight pixels at a time like the text layers' tile rows.

// Four signed or unsigned 32-bit lanes.
using Lanes32s = s32 __attribute__((vector_size(16)));

// The lanes {v, v + step, v + 2 step, v + 3 step}, wrapping as AddWrap.
inline Lanes32 StepLanes(s32 v, s32 step) {
    const u32 a = static_cast<u32>(v), d = static_cast<u32>(step);
    return Lanes32{a, a + d, a + 2 * d, a + 3 * d};
}
inline Lanes32 Broadcast(u32 v) { return Lanes32{v, v, v, v}; }
// Arithmetic shift right by 8 of every lane: the whole part of a
// coordinate with 8 fractional bits.
inline Lanes32 WholeLanes(Lanes32 v) { return reinterpret_cast<Lanes32>(reinterpret_cast<Lanes32s>(v) >> 8); }

// The steps k of [0, n) at which start + k * step lies in [0, limit): one
// run [lo, hi), empty when lo >= hi. The coordinate of an affine layer moves
// by a constant step, so the pixels whose source lies on the map or in the
// sprite are one run of the line.
struct StepSpan {
    s32 lo, hi;
};
// T is s64, or s32 where start, limit - 1 - start and -start fit in it.
template <class T>
[[gnu::always_inline]] inline T FloorDiv(T a, T b) {  // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
template <class T>
[[gnu::always_inline]] inline StepSpan SpanInRange(T start, T step, T limit, s32 n) {
    T lo = 0, hi = n;
    if (step == 0) {
        if (start < 0 || start >= limit) hi = 0;
    } else if (step > 0) {
        // start + k step >= 0 and start + k step <= limit - 1.
        lo = -FloorDiv<T>(start, step);  // ceil(-start / step)
        hi = FloorDiv<T>(limit - 1 - start, step) + 1;
    } else {
        const T q = -step;
        // start - k q <= limit - 1 and start - k q >= 0.
        lo = -FloorDiv<T>(limit - 1 - start, q);  // ceil((start - limit + 1) / q)
        hi = FloorDiv<T>(start, q) + 1;
    }
    return {static_cast<s32>(std::clamp<T>(lo, 0, n)), static_cast<s32>(std::clamp<T>(hi, 0, n))};
}

template <class P>
struct PlotterFx {
    static constexpr bool kLanes = false;
};
template <class P>
    requires requires { P::kFx; }
struct PlotterFx<P> {
    static constexpr bool kLanes = true, kSemi = false;
    static constexpr Fx kFx = P::kFx;
};
template <class P>
    requires requires { P::kSemiFx; }
struct PlotterFx<P> {
    static constexpr bool kLanes = true, kSemi = true;
    static constexpr Fx kFx = P::kSemiFx;
};

// The palette copy with bit 15 set on the entries that colour index 0
// names, which are transparent: FlaggedPalette256 on the first entry of each
// half, for 256-colour layers; FlaggedNibblePalette, for 16-colour sprites, by
// sprite bank and byte of tile data (entry b the colour of the byte's low
// nibble, the left pixel, entry 256 + b that of its high nibble). An affine
// layer reads its line's colours from here and knows its transparent pixels
// by that bit. SetPaletteCopy keeps them.
extern u16 FlaggedPalette256[512];
extern u16 FlaggedNibblePalette[16][512];
constexpr u16 kTransparentFlag = 0x8000;

using Lanes16s = s16 __attribute__((vector_size(16)));

// Plots `count` colours of FlaggedPalette256 or FlaggedNibblePalette (those with
// kTransparentFlag are not drawn) from screen x on, as the layer that
// plotter P draws: eight at a time in vector lanes when P writes straight,
// else pixel by pixel.
template <class P>
[[gnu::always_inline]] inline void PlotColours(const u16* colours, u32 x, u32 count) {
    u32 i = 0;
    if constexpr (PlotterFx<P>::kLanes) {
        constexpr Fx F = PlotterFx<P>::kFx;
        constexpr bool kSemi = PlotterFx<P>::kSemi;
        constexpr bool kMarks = F == Fx::Mark || F == Fx::AlphaMark || F == Fx::BrightenMark || F == Fx::DarkenMark;
        constexpr bool kBlends = kSemi ? (F == Fx::Plain || F == Fx::Mark || F == Fx::Alpha || F == Fx::AlphaMark)
                                       : (F == Fx::Alpha || F == Fx::AlphaMark);
        constexpr bool kSelects = !kSemi && (F == Fx::Plain || F == Fx::Mark);
        [[maybe_unused]] const AlphaLanes alpha = CurrentAlphaLanes();
        u16* const line = RenderLineDest + x;
        for (; i + 8 <= count; i += 8) {
            constexpr u64 kFlags = 0x8000800080008000ull;
            u64 w[2];
            std::memcpy(w, colours + i, 16);
            const u64 t0 = w[0] & kFlags, t1 = w[1] & kFlags;
            if ((t0 & t1) == kFlags) continue;  // nothing to draw
            Lanes16 c;
            std::memcpy(&c, colours + i, 16);
            u16* const d = line + i;
            if constexpr (kBlends || kSelects) {
                const Lanes16 present = reinterpret_cast<Lanes16>(reinterpret_cast<Lanes16s>(c) >= 0);
                c &= 0x7FFF;
                if constexpr (kBlends) {
                    BlendLanes<kSemi ? false : kMarks, kMarks>(d, c, present, alpha);
                } else if ((t0 | t1) == 0) {
                    // All eight have a colour: they replace the pixels below.
                    if constexpr (kMarks) c |= 0x8000;
                    std::memcpy(d, &c, 16);
                } else {
                    SelectLanes<kMarks>(d, c, present);
                }
            } else {
                // The brightness effects look their colours up pixel by pixel.
                for (u32 k = 0; k < 8; ++k)
                    if (!(colours[i + k] & kTransparentFlag)) P::Plot(x + i + k, colours[i + k]);
            }
        }
    }
    for (; i < count; ++i)
        if (!(colours[i] & kTransparentFlag)) P::Plot(x + i, colours[i]);
}

inline u16 OamAttr(u32 entry, u32 word) { return LoadLe16(Oam + entry * 8 + word * 2); }
inline s32 SignedIo16(u32 offset) { return static_cast<s16>(IoGet16(offset)); }
// Wrapping add of reference points and steps: games may run references far
// out, and the sum must stay defined.
inline s32 AddWrap(s32 a, s32 b) { return static_cast<s32>(static_cast<u32>(a) + static_cast<u32>(b)); }
