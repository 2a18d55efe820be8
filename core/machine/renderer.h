// The scanline renderer and the emulated screen. The LCD calls RenderLine at
// the start of each visible line's horizontal blank; the line is composed
// back to front into FrameBuffer. The debugger's views call the compose
// entry points and the tile, map and sprite drawers between frames.
#pragma once

#include "core/types.h"

constexpr u32 kScreenWidth = 240;
constexpr u32 kScreenHeight = 160;
// Bit 15 of a frame-buffer pixel marks a second blend target; every reader
// masks it off.
constexpr u16 kSecondTargetMark = 0x8000;

extern u16 FrameBuffer[kScreenHeight][kScreenWidth];

// 15-bit copy of palette RAM kept by the palette write handlers: entries
// 0-255 backgrounds (BgPalette), 256-511 sprites (ObjPalette).
extern u16 PaletteCopy[512];
extern u16* const BgPalette;
extern u16* const ObjPalette;
// Entry `index` of the copy (and what the renderer derives from it) follows
// a palette RAM write of `value`.
void SetPaletteCopy(u32 index, u16 value);

// The renderer keeps the sprites sorted by line until OAM changes. Every
// write to OAM (the region's write handlers, DMA, pokes, memory imports,
// savestate loads, resets) reports itself here.
extern bool OamChangedSinceBins;
inline void MarkOamChanged() { OamChangedSinceBins = true; }

// Sprite sizes by shape * 4 + size.
extern const u32 ObjWidthTable[12];
extern const u32 ObjHeightTable[12];
inline u32 ObjSizeIndex(u16 attr0, u16 attr1) {
    u32 shape = attr0 >> 14;
    if (shape == 3) shape = 0;  // the prohibited shape counts as square
    return shape * 4 + (attr1 >> 14);
}

void VideoRendererInit();
void RenderLine();
void RenderBlankLine();
// Draws the whole frame anew from video memory and the registers as they
// stand, line 0 to 159 as a frame would (a forced blank draws white); the
// renderer's state across lines is left as it was.
void RedrawFrame();
void ReArmAffineRefs();
void AdvanceAffineRefs();
void RebuildPaletteCopy();
// The debugger's compose calls draw line `line` into dest (240 pixels).
void SetComposeLine(u16* dest, u32 line);
// After a debugger compose call: the affine references move on by one line,
// as they do between the machine's lines, so composing lines 0-159 in order
// draws affine and bitmap backgrounds as the machine would.
void AdvanceComposeRefs();
// A program wrote reference point `flag` (BG2X, BG3X, BG2Y, BG3Y) during
// HBlank: the renderer reloads it from its register before it next draws the
// background, instead of advancing it.
void RestartAffineRef(u32 flag);

void ComposeTiledLine(u8 bg0, u8 bg1, u8 bg2, u8 bg3, u8 obj, u8 win0, u8 win1, u8 objwin);
void ComposeBitmapLine(u8 bg2, u8 obj, u8 objwin);
void FillLine16(u16* dest, u16 colour, u32 count);

// Debugger drawers. DrawTileSheet: a 128-pixel-wide sheet of the character
// block (512 16-colour tiles, 128 x 256, or 256 256-colour tiles, 128 x 128
// with the lower half cleared). DrawBgMap: a whole map of width x height
// pixels. DrawOamSprite: one sprite from its three attributes (the 8 bytes of
// an OAM entry) into a 64-pixel-wide buffer; transparent pixels are left.
void DrawTileSheet(u16* buffer, u8 is256, u8 block, u8 bank);
void DrawBgMap(u16* buffer, u32 width, u32 height, u8 affine, u8 is256, u32 offset, u8 block);
void DrawOamSprite(u16* buffer, const u8* attributes);

// The renderer state that lives across lines: the line destination, the
// affine references with their running flags and the mosaic latches. The
// debugger's compose calls change it (line 0 reloads the references, every
// line moves the destination); saving and restoring it around them leaves
// the emulated frame undisturbed.
struct RendererLiveState {
    u16* lineDest;
    u16 lineNo;
    s32 refX[2], refY[2];
    u8 running[4];
    s32 mosaicX[4], mosaicY[4];
    s32 mosaicPa;
};
RendererLiveState SaveRendererLiveState();
void RestoreRendererLiveState(const RendererLiveState& state);

class ScopedRendererState {
public:
    ScopedRendererState() : saved_(SaveRendererLiveState()) {}
    ~ScopedRendererState() { RestoreRendererLiveState(saved_); }
    ScopedRendererState(const ScopedRendererState&) = delete;
    ScopedRendererState& operator=(const ScopedRendererState&) = delete;

private:
    RendererLiveState saved_;
};
