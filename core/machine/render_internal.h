// State and helpers shared by the renderer's files (line composition,
// backgrounds, sprites, debugger drawers). Not for use outside the renderer.
#pragma once

#include "core/machine/io.h"
#include "core/machine/memory.h"
#include "core/machine/renderer.h"
#include "core/types.h"

// A single-pixel writer acts on pixel x of RenderLineDest; a run writer on
// count pixels from x (nothing for a count of 0 or above 16).
using PixelWriter = void (*)(u32 x, u16 colour);
using RunWriter = void (*)(u32 x, u16 colour, u8 count);

// Writer slots chosen for the layer being drawn. Layer renderers draw only
// through PlotFn and RunFn.
extern PixelWriter PlotFn;
extern RunWriter RunFn;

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

// Backgrounds (render_bg.cpp).
void RenderBgLine();
void RenderBitmapBgLine();
void RenderBitmapBgLineMosaic();
u32 TextMapIndex(u32 tileX, u32 tileY);
u32 TextMapIndexSized(u32 tileX, u32 tileY, u32 width, u32 height);

// Sprites (render_obj.cpp).
void RenderSprites(u32 priority);
// Colour index of sprite pixel (col, row), unflipped, read from the sprite's
// tiles by the current mapping; 0 is transparent.
u32 ObjPixelIndex(u16 attr0, u16 attr2, u32 width, u32 col, u32 row);

inline u16 OamAttr(u32 entry, u32 word) { return LoadLe16(Oam + entry * 8 + word * 2); }
inline s32 SignedIo16(u32 offset) { return static_cast<s16>(IoGet16(offset)); }
inline u32 ObjSizeIndex(u16 attr0, u16 attr1) {
    u32 shape = attr0 >> 14;
    if (shape == 3) shape = 0;  // the prohibited shape counts as square
    return shape * 4 + (attr1 >> 14);
}
// Wrapping add of reference points and steps: games may run references far
// out, and the sum must stay defined.
inline s32 AddWrap(s32 a, s32 b) { return static_cast<s32>(static_cast<u32>(a) + static_cast<u32>(b)); }
