// Line composition: line set-up, blend parameters, windows, the layer writers
// and their selection, the backdrop and the affine reference points.
//
// A line is composed back to front (priority 3 first; within a priority
// background 3, 2, 1, 0, then the sprites of that priority). Blending works
// through bit 15 of the frame-buffer pixel: a second-target layer leaves its
// pixels marked, and a first-target layer drawn later blends with marked
// pixels only.
#include "core/machine/renderer.h"

#include <algorithm>
#include <bit>

#include "core/machine/render_internal.h"

u16 FrameBuffer[kScreenHeight][kScreenWidth];
u16 PaletteCopy[512];
u16* const BgPalette = PaletteCopy;
u16* const ObjPalette = PaletteCopy + 256;
PalettePair PairPalette[32][256];
u16 FlaggedPalette256[512];
u16 FlaggedNibblePalette[16][512];
u16 BrightenTable[17][32768];
u16 DarkenTable[17][32768];

u16* RenderLineDest = FrameBuffer[0];
u16 RenderLineNo;
u8 DisplayMode;
u32 DispCntCopy;
u8 ObjMap1D;
u32 BitmapBase;
u32 BitmapWidth;
u32 BitmapHeight;

u16 BldCntCopy;
u32 Eva, Evb, Evy;

s32 AffineRefX[2];
s32 AffineRefY[2];
u8 AffineRefRunning[4];
s32 MosaicRefX[4];
s32 MosaicRefY[4];
s32 MosaicPa;

PixelWriter PlotFn;
RunWriter RunFn;
Fx LayerFx;
PlotKind LayerPlot;
u32 CurrentLayer;
u16 CurrentObjAttr0;
u16 CurBgCnt;
u32 CharBase;
u32 ScreenBase;
u8 BgMosaic;
u8 BgIsAffine;
u8 BgIs256;
bool PerPixelReference;
LayerRun LayerRuns[kMaxWindowRuns];
u32 LayerRunCount;
bool LayerRunsValid;

namespace {

constexpr u16 kColourMask = 0x7FFF;

// ---- Windows ----

struct WindowRect {
    u8 enabled;
    u32 left, right, top, bottom;
    u8 enable[6];  // backgrounds 0-3, sprites, colour effects
};
struct ObjWindowState {
    u8 enabled;
    u8 enable[6];
};

WindowRect Win0, Win1;
ObjWindowState ObjWin;
u8 ObjWindowList[129];  // OAM entries with the OBJ-window mode bit, 255-terminated
u8 OutsideEnable[6];

// Region of each pixel of the line: the first window rule that holds there.
// The rules depend only on the pixel and the line, so they are resolved once
// per line instead of for every layer.
enum : u8 { kRegionWin0, kRegionWin1, kRegionObjWin, kRegionOutside };
u8 WinRegion[kScreenWidth];
// The same as runs of one region: [start, end) and the region; WinRunCount 0
// when the line has more than kMaxWindowRuns of them.
struct RegionRun {
    u8 start, end, region;
};
RegionRun WinRuns[kMaxWindowRuns];
u32 WinRunCount;

// Writer slots of the current layer.
PixelWriter Win0Writer, Win1Writer, ObjWinWriter, OutsideWriter, NoWindowWriter, SemiFallbackWriter;
// Per region: the region's writer when the layer is enabled there, else null.
PixelWriter RegionWriter[4];

u8 AnyWindowEnabled() { return Win0.enabled | Win1.enabled | ObjWin.enabled; }

// ---- Writers ----

template <Fx F>
void Plot(u32 x, u16 c) {
    DirectPlot<F>::Plot(x, c);
}

template <Fx F>
void Run(u32 x, u16 c, u8 count) {
    if (count > 16) return;
    u16* p = RenderLineDest + x;
    if constexpr (F == Fx::Alpha || F == Fx::AlphaMark) {
        for (u32 i = 0; i < count; ++i) p[i] = ApplyFx<F>(c, p[i]);
    } else {
        // Colour and brightness do not depend on the pixel below: look the
        // result up once.
        const u16 v = ApplyFx<F>(c, 0);
        for (u32 i = 0; i < count; ++i) p[i] = v;
    }
}

void PlotSemiTransparent(u32 x, u16 c) {
    // A semi-transparent sprite blends with a marked pixel whatever effect
    // BLDCNT selects; over anything else it takes the layer's own effect.
    const u16 d = RenderLineDest[x];
    if (d & kSecondTargetMark)
        RenderLineDest[x] = AlphaBlend(c, d);
    else
        SemiFallbackWriter(x, c);
}

void PlotThroughWindows(u32 x, u16 c) {
    const PixelWriter w = RegionWriter[WinRegion[x]];
    if (w) w(x, c);
}

// Effect writers by effect (BLDCNT bits 6-7) and target roles.
struct WriterPair {
    PixelWriter plot;
    RunWriter run;
    Fx fx;
};
template <Fx F>
constexpr WriterPair Pair() {
    return {Plot<F>, Run<F>, F};
}

WriterPair EffectWriters(u32 effect, bool first, bool second) {
    if (effect == 0 || !first) return second ? Pair<Fx::Mark>() : Pair<Fx::Plain>();
    switch (effect) {
        case 1: return second ? Pair<Fx::AlphaMark>() : Pair<Fx::Alpha>();
        case 2: return second ? Pair<Fx::BrightenMark>() : Pair<Fx::Brighten>();
        default: return second ? Pair<Fx::DarkenMark>() : Pair<Fx::Darken>();
    }
}

// ---- Windows set-up ----

void ReadEnables(u8* enable, u32 bits) {
    for (u32 i = 0; i < 6; ++i) enable[i] = (bits >> i) & 1;
}

void SetupRect(WindowRect* w, u8 on, u32 h, u32 v, u32 enables) {
    w->enabled = on;
    if (!on) return;
    w->left = h >> 8;
    w->right = h & 0xFF;
    w->top = v >> 8;
    w->bottom = v & 0xFF;
    ReadEnables(w->enable, enables);
}

// A rectangle whose left is not below its right (or top not below bottom)
// holds no pixel: the handheld wraps such windows around the screen edge,
// this renderer does not.
bool InRect(const WindowRect& w, u32 x) {
    return w.enabled && w.left <= x && x < w.right && w.top <= RenderLineNo && RenderLineNo < w.bottom;
}

// Marks the pixels of the line that an OBJ-window sprite covers. The test is
// deliberately simple: position and size as stored (no wrap at 512 or 256,
// no double size, no flips, no affine transform).
void MarkObjWindowPixels(u8* hit) {
    for (const u8* n = ObjWindowList; *n != 255; ++n) {
        const u16 a0 = OamAttr(*n, 0), a1 = OamAttr(*n, 1), a2 = OamAttr(*n, 2);
        const u32 idx = ObjSizeIndex(a0, a1);
        const u32 w = ObjWidthTable[idx], h = ObjHeightTable[idx];
        const u32 x0 = a1 & 0x1FF, y0 = a0 & 0xFF;
        if (RenderLineNo < y0 || RenderLineNo >= y0 + h) continue;
        const u32 row = RenderLineNo - y0;
        const u32 end = std::min(x0 + w, kScreenWidth);
        for (u32 x = x0; x < end; ++x)
            if (!hit[x] && ObjPixelIndex(a0, a2, w, x - x0, row) != 0) hit[x] = 1;
    }
}

void SetupWindows(u8 win0, u8 win1, u8 objwin) {
    const u32 winIn = IoGet16(kRegWinIn), winOut = IoGet16(kRegWinOut);
    SetupRect(&Win0, win0 && (DispCntCopy & 0x2000), IoGet16(kRegWin0H), IoGet16(kRegWin0V), winIn);
    SetupRect(&Win1, win1 && (DispCntCopy & 0x4000), IoGet16(kRegWin1H), IoGet16(kRegWin1V), winIn >> 8);
    ObjWin.enabled = objwin && (DispCntCopy & 0x8000);
    u32 count = 0;
    if (ObjWin.enabled) {
        ReadEnables(ObjWin.enable, winOut >> 8);
        // Only the mode bit is looked at.
        for (u32 n = 128; n-- > 0;)
            if (OamAttr(n, 0) & 0x800) ObjWindowList[count++] = static_cast<u8>(n);
    }
    ObjWindowList[count] = 255;
    if (!AnyWindowEnabled()) return;
    ReadEnables(OutsideEnable, winOut);

    u8 objHit[kScreenWidth] = {};
    if (ObjWin.enabled) MarkObjWindowPixels(objHit);
    for (u32 x = 0; x < kScreenWidth; ++x) {
        if (InRect(Win0, x))
            WinRegion[x] = kRegionWin0;
        else if (InRect(Win1, x))
            WinRegion[x] = kRegionWin1;
        else if (objHit[x])
            WinRegion[x] = kRegionObjWin;
        else
            WinRegion[x] = kRegionOutside;
    }
    u32 runs = 0;
    for (u32 x = 0; x < kScreenWidth;) {
        u32 end = x + 1;
        while (end < kScreenWidth && WinRegion[end] == WinRegion[x]) ++end;
        if (runs == kMaxWindowRuns) {
            runs = 0;
            break;
        }
        WinRuns[runs++] = {static_cast<u8>(x), static_cast<u8>(end), WinRegion[x]};
        x = end;
    }
    WinRunCount = runs;
}

// ---- Backdrop ----

void RenderBackdropLine(u16* dest) {
    const u16 colour = BgPalette[0];
    const u32 effect = (BldCntCopy >> 6) & 3;
    const bool first = BldCntCopy & 0x20, second = BldCntCopy & 0x2000;
    u16 out = colour;
    if (effect == 2 && first) out = BrightenTable[Evy][colour];
    if (effect == 3 && first) out = DarkenTable[Evy][colour];
    // With no effect the backdrop is never marked.
    if (effect != 0 && second) out |= kSecondTargetMark;
    FillLine16(dest, out, kScreenWidth);
}

// ---- Affine references ----

s32 RefFromRegister(u32 offset) {
    // 28-bit signed, 8 fractional bits.
    return static_cast<s32>(IoGet32(offset) << 4) >> 4;
}

constexpr u32 kRefXReg[2] = {kRegBg2X, kRegBg3X};
constexpr u32 kRefYReg[2] = {kRegBg2Y, kRegBg3Y};

// Loads the references of background bg (2 or 3) whose running flag is
// clear; on line 0 both are reloaded.
void PrepareAffineRef(u32 bg) {
    const u32 i = bg - 2;
    if (RenderLineNo == 0) AffineRefRunning[i] = AffineRefRunning[i + 2] = 0;
    if (!AffineRefRunning[i]) AffineRefX[i] = RefFromRegister(kRefXReg[i]);
    if (!AffineRefRunning[i + 2]) AffineRefY[i] = RefFromRegister(kRefYReg[i]);
}

void SetCurrentBackground(u32 bg) {
    CurBgCnt = IoGet16(kRegBg0Cnt + 2 * bg);
    CharBase = ((CurBgCnt >> 2) & 3) * 0x4000;
    ScreenBase = ((CurBgCnt >> 8) & 31) * 0x800;
    BgMosaic = (CurBgCnt >> 6) & 1;
    BgIsAffine = (DisplayMode == 1 && bg == 2) || (DisplayMode == 2 && bg >= 2);
    BgIs256 = ((CurBgCnt >> 7) & 1) || BgIsAffine;
    if (bg >= 2) PrepareAffineRef(bg);
}

// ---- Line set-up ----

// Returns false for a line outside the screen; nothing may then be drawn.
bool SetupLine(u16* base, u32 line) {
    DispCntCopy = IoGet32(kRegDispCnt);
    DisplayMode = DispCntCopy & 7;
    ObjMap1D = (DispCntCopy >> 6) & 1;
    if (line >= kScreenHeight) return false;
    RenderLineNo = static_cast<u16>(line);
    RenderLineDest = base + line * kScreenWidth;
    if (DisplayMode >= 3 && DisplayMode <= 5) {
        const bool small = DisplayMode == 5;
        BitmapWidth = small ? 160 : 240;
        BitmapHeight = small ? 128 : 160;
        BitmapBase = (DisplayMode != 3 && (DispCntCopy & 0x10)) ? 0xA000 : 0;
    }
    PlotFn = PlotThroughWindows;
    return true;
}

void LatchBlendParams() {
    BldCntCopy = IoGet16(kRegBldCnt);
    const u16 alpha = IoGet16(kRegBldAlpha);
    Eva = alpha & 31;
    Evb = (alpha >> 8) & 31;
    Evy = std::min<u32>(IoGet16(kRegBldY) & 31, 16);
}

void BuildBrightnessTables() {
    for (u32 level = 0; level <= 16; ++level) {
        for (u32 c = 0; c < 32768; ++c) {
            u32 up = 0, down = 0;
            for (u32 shift = 0; shift < 15; shift += 5) {
                const u32 ch = (c >> shift) & 31;
                up |= (ch + (((31 - ch) * level) >> 4)) << shift;
                down |= (ch - ((ch * level) >> 4)) << shift;
            }
            BrightenTable[level][c] = static_cast<u16>(up);
            DarkenTable[level][c] = static_cast<u16>(down);
        }
    }
}

}  // namespace

void SelectLayerWriters(u32 layer) {
    CurrentLayer = layer;
    const u32 effect = (BldCntCopy >> 6) & 3;
    const WriterPair e = EffectWriters(effect, (BldCntCopy >> layer) & 1, (BldCntCopy >> (layer + 8)) & 1);
    const bool semi = layer == 4 && (CurrentObjAttr0 & 0x400);
    if (semi) SemiFallbackWriter = e.plot;
    NoWindowWriter = semi ? PlotSemiTransparent : e.plot;
    RunFn = e.run;
    LayerFx = e.fx;
    LayerRunsValid = false;
    if (!AnyWindowEnabled()) {
        PlotFn = NoWindowWriter;
        LayerPlot = semi ? PlotKind::Semi : PlotKind::Direct;
        return;
    }
    // The region writers matter only through the windows.
    const u32 winIn = IoGet16(kRegWinIn), winOut = IoGet16(kRegWinOut);
    const PixelWriter plain = Plot<Fx::Plain>;
    const PixelWriter withFx = semi ? PlotSemiTransparent : e.plot;
    const bool fx0 = winIn & 0x20, fx1 = winIn & 0x2000, fxObj = winOut & 0x2000, fxOut = winOut & 0x20;
    Win0Writer = fx0 ? withFx : plain;
    Win1Writer = fx1 ? withFx : plain;
    ObjWinWriter = fxObj ? withFx : plain;
    OutsideWriter = fxOut ? withFx : plain;
    PlotFn = PlotThroughWindows;
    LayerPlot = PlotKind::Indirect;
    RegionWriter[kRegionWin0] = Win0.enable[layer] ? Win0Writer : nullptr;
    RegionWriter[kRegionWin1] = Win1.enable[layer] ? Win1Writer : nullptr;
    RegionWriter[kRegionObjWin] = ObjWin.enable[layer] ? ObjWinWriter : nullptr;
    RegionWriter[kRegionOutside] = OutsideEnable[layer] ? OutsideWriter : nullptr;
    if (layer == 4 || WinRunCount == 0 || PerPixelReference) return;
    // A background's writer in each region is its effect writer or the plain
    // one (or none where the region hides it): the same writers by runs.
    const Fx regionFx[4] = {fx0 ? e.fx : Fx::Plain, fx1 ? e.fx : Fx::Plain, fxObj ? e.fx : Fx::Plain,
                            fxOut ? e.fx : Fx::Plain};
    LayerRunCount = 0;
    for (u32 k = 0; k < WinRunCount; ++k) {
        const RegionRun& r = WinRuns[k];
        if (!RegionWriter[r.region]) continue;
        const Fx fx = regionFx[r.region];
        LayerRun* last = LayerRunCount ? &LayerRuns[LayerRunCount - 1] : nullptr;
        if (last && last->end == r.start && last->fx == fx)
            last->end = r.end;
        else
            LayerRuns[LayerRunCount++] = {r.start, r.end, fx};
    }
    LayerRunsValid = true;
}

void VideoRendererInit() {
    BuildBrightnessTables();
    RenderLineDest = FrameBuffer[0];
    PlotFn = Plot<Fx::Plain>;
    RunFn = Run<Fx::Plain>;
    SemiFallbackWriter = Plot<Fx::Plain>;
}

void FillLine16(u16* dest, u16 colour, u32 count) { std::fill(dest, dest + count, colour); }

namespace {

void DrawLine(u32 line) {
    if (!SetupLine(&FrameBuffer[0][0], line)) return;
    LatchBlendParams();
    switch (DisplayMode) {
        case 0: ComposeTiledLine(1, 1, 1, 1, 1, 1, 1, 1); break;
        case 1: ComposeTiledLine(1, 1, 1, 0, 1, 1, 1, 1); break;
        case 2: ComposeTiledLine(0, 0, 1, 1, 1, 1, 1, 1); break;
        case 3:
        case 4:
        case 5: ComposeBitmapLine(1, 1, 1); break;
        default: break;  // modes 6 and 7 draw nothing; the line keeps its old pixels
    }
}

}  // namespace

void RenderLine() { DrawLine(IoGet16(kRegVCount)); }

void RedrawFrame() {
    const RendererLiveState kept = SaveRendererLiveState();
    const bool blank = (IoGet16(kRegDispCnt) & 0x80) != 0;
    for (u32 line = 0; line < kScreenHeight; ++line) {
        if (blank)
            FillLine16(FrameBuffer[line], 0x7FFF, kScreenWidth);
        else
            DrawLine(line);
        AdvanceComposeRefs();
    }
    RestoreRendererLiveState(kept);
}

void RenderBlankLine() {
    if (!SetupLine(&FrameBuffer[0][0], IoGet16(kRegVCount))) return;
    FillLine16(RenderLineDest, 0x7FFF, kScreenWidth);
}

namespace {

// Layers of a tiled line in drawing order: 0-3 background n, kSpriteLayers +
// p the sprites of priority p.
constexpr u8 kSpriteLayers = 4;

// The first layer of the line whose drawing can be seen. A background that
// gives every pixel of the line a colour, written without regard to the
// pixel below (no alpha blending, no windows), hides the backdrop and every
// layer drawn before it. Backgrounds are looked at from the top down, all
// but the first of the list: each layer listed may draw something (sprite
// layers are listed only where the line has sprites), while under the first
// lies only the backdrop, which costs less to fill than to look.
u32 FirstVisibleLayer(const u8* order, u32 count) {
    if (PerPixelReference || AnyWindowEnabled()) return 0;
    const u32 effect = (BldCntCopy >> 6) & 3;
    for (u32 k = count; k-- > 1;) {
        const u32 n = order[k];
        // Only text backgrounds are looked at (BgLineOpaque): not the
        // affine ones of modes 1 and 2.
        if (n >= kSpriteLayers || DisplayMode == 2 || (DisplayMode == 1 && n >= 2)) continue;
        const Fx fx = EffectWriters(effect, (BldCntCopy >> n) & 1, (BldCntCopy >> (n + 8)) & 1).fx;
        if (FxReadsBelow(fx)) continue;
        CurrentLayer = n;
        SetCurrentBackground(n);
        if (BgLineOpaque()) return k;
    }
    return 0;
}

}  // namespace

void ComposeTiledLine(u8 bg0, u8 bg1, u8 bg2, u8 bg3, u8 obj, u8 win0, u8 win1, u8 objwin) {
    DispCntCopy = IoGet32(kRegDispCnt);
    const u8 on[4] = {bg0, bg1, bg2, bg3};
    // Bit n of atPriority[p]: background n is drawn at priority p.
    u32 atPriority[4] = {};
    for (u32 n = 0; n < 4; ++n)
        if (on[n] && (DispCntCopy & (0x100u << n))) atPriority[IoGet16(kRegBg0Cnt + 2 * n) & 3] |= 1u << n;
    const bool objOn = obj && (DispCntCopy & 0x1000);
    SetupWindows(win0, win1, objwin);
    if (objOn) CollectLineSprites();
    // The layers in drawing order; sprites only for priorities that have
    // some on the line.
    u8 order[8];
    u32 count = 0;
    for (u32 p = 4; p-- > 0;) {
        for (u32 m = atPriority[p]; m;) {
            const u32 n = 31 - static_cast<u32>(std::countl_zero(m));
            order[count++] = static_cast<u8>(n);
            m &= ~(1u << n);
        }
        if (objOn && LineSpriteCount(p)) order[count++] = static_cast<u8>(kSpriteLayers + p);
    }
    const u32 first = FirstVisibleLayer(order, count);
    if (first == 0) RenderBackdropLine(RenderLineDest);
    for (u32 k = 0; k < count; ++k) {
        const u32 n = order[k];
        if (n >= kSpriteLayers) {
            if (k >= first) RenderSprites(n - kSpriteLayers);
            continue;
        }
        CurrentLayer = n;
        if (k < first) {
            SetCurrentBackground(n);
            CoveredBgLine();
            continue;
        }
        SelectLayerWriters(n);
        SetCurrentBackground(n);
        RenderBgLine();
    }
}

void ComposeBitmapLine(u8 bg2, u8 obj, u8 objwin) {
    // Windows 0 and 1 stay off in the bitmap modes; the OBJ window works.
    SetupWindows(0, 0, objwin);
    RenderBackdropLine(RenderLineDest);
    const u32 priority = IoGet16(kRegBg2Cnt) & 3;
    const bool bgOn = bg2 && (DispCntCopy & 0x400);
    const bool objOn = obj && (DispCntCopy & 0x1000);
    if (objOn) CollectLineSprites();
    for (u32 p = 4; p-- > 0;) {
        if (bgOn && priority == p) {
            SelectLayerWriters(2);
            CurBgCnt = IoGet16(kRegBg2Cnt);
            BgMosaic = (CurBgCnt >> 6) & 1;
            PrepareAffineRef(2);
            if (BgMosaic)
                RenderBitmapBgLineMosaic();
            else
                RenderBitmapBgLine();
        }
        if (objOn) RenderSprites(p);
    }
}

void ReArmAffineRefs() {
    // The references restart from their registers at every frame, also for
    // a background that is not drawn on line 0 (one switched on further down
    // would otherwise go on from where the last frame left it). Line 0 has
    // just been drawn, or skipped, so reloading here is the same as reloading
    // before it.
    if (IoGet16(kRegVCount) == 0) {
        for (u32 i = 0; i < 2; ++i) {
            AffineRefX[i] = RefFromRegister(kRefXReg[i]);
            AffineRefY[i] = RefFromRegister(kRefYReg[i]);
        }
    }
    for (u8& f : AffineRefRunning) f = 1;
}

void AdvanceAffineRefs() {
    // A reference whose register was written in HBlank is not advanced; it is
    // reloaded from the register instead.
    if (AffineRefRunning[0]) AffineRefX[0] = AddWrap(AffineRefX[0], SignedIo16(kRegBg2Pb));
    if (AffineRefRunning[2]) AffineRefY[0] = AddWrap(AffineRefY[0], SignedIo16(kRegBg2Pd));
    if (AffineRefRunning[1]) AffineRefX[1] = AddWrap(AffineRefX[1], SignedIo16(kRegBg3Pb));
    if (AffineRefRunning[3]) AffineRefY[1] = AddWrap(AffineRefY[1], SignedIo16(kRegBg3Pd));
}

void SetComposeLine(u16* dest, u32 line) {
    RenderLineDest = dest;
    RenderLineNo = static_cast<u16>(line);
}

void AdvanceComposeRefs() {
    for (u8& f : AffineRefRunning) f = 1;
    AdvanceAffineRefs();
}

void RestartAffineRef(u32 flag) { AffineRefRunning[flag & 3] = 0; }

void SetPaletteCopy(u32 index, u16 value) {
    const u16 c = value & kColourMask;
    PaletteCopy[index] = c;
    FlaggedPalette256[index] = (index & 0xFF) ? c : c | kTransparentFlag;
    // Colour n of bank b is the left pixel of bytes 0xKn and the right pixel
    // of bytes 0xnK.
    PalettePair* pairs = PairPalette[index >> 4];
    const u32 n = index & 15;
    for (u32 k = 0; k < 16; ++k) {
        pairs[k << 4 | n].colour[0] = c;
        pairs[n << 4 | k].colour[1] = c;
    }
    if (index >= 256) {
        u16* nibbles = FlaggedNibblePalette[(index >> 4) & 15];
        const u16 flagged = n ? c : c | kTransparentFlag;
        for (u32 k = 0; k < 16; ++k) {
            nibbles[k << 4 | n] = flagged;
            nibbles[256 + (n << 4 | k)] = flagged;
        }
    }
}

void RebuildPaletteCopy() {
    for (u32 i = 0; i < 512; ++i) SetPaletteCopy(i, LoadLe16(PaletteRam + i * 2));
}

RendererLiveState SaveRendererLiveState() {
    RendererLiveState s{};
    s.lineDest = RenderLineDest;
    s.lineNo = RenderLineNo;
    std::copy(AffineRefX, AffineRefX + 2, s.refX);
    std::copy(AffineRefY, AffineRefY + 2, s.refY);
    std::copy(AffineRefRunning, AffineRefRunning + 4, s.running);
    std::copy(MosaicRefX, MosaicRefX + 4, s.mosaicX);
    std::copy(MosaicRefY, MosaicRefY + 4, s.mosaicY);
    s.mosaicPa = MosaicPa;
    return s;
}

void RestoreRendererLiveState(const RendererLiveState& s) {
    RenderLineDest = s.lineDest;
    RenderLineNo = s.lineNo;
    std::copy(s.refX, s.refX + 2, AffineRefX);
    std::copy(s.refY, s.refY + 2, AffineRefY);
    std::copy(s.running, s.running + 4, AffineRefRunning);
    std::copy(s.mosaicX, s.mosaicX + 4, MosaicRefX);
    std::copy(s.mosaicY, s.mosaicY + 4, MosaicRefY);
    MosaicPa = s.mosaicPa;
}
