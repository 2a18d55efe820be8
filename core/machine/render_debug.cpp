// Drawers for the debugger's views: tile sheets, whole background maps and
// single sprites, written straight into the caller's buffer with colour 0
// drawn in its palette colour (except for sprites, where it is transparent).
#include "core/machine/render_internal.h"

namespace {

constexpr u32 kVramMask = kVramSize - 1;

// Colour index of pixel (col, row) of a background tile at `at` in Vram.
// The debugger may name any block and map offset, so every read is kept in
// video memory.
u32 BgTileIndex(u32 at, bool is256, u32 col, u32 row) {
    if (is256) return Vram[(at + row * 8 + col) & kVramMask];
    const u8 pair = Vram[(at + row * 4 + col / 2) & kVramMask];
    return (col & 1) ? pair >> 4 : pair & 15;
}

}  // namespace

void DrawTileSheet(u16* buffer, u8 is256, u8 block, u8 bank) {
    const u32 base = (block & 3) * 0x4000;
    const u32 tiles = is256 ? 256 : 512;
    const u16* palette = is256 ? BgPalette : BgPalette + (bank & 15) * 16;
    for (u32 t = 0; t < tiles; ++t) {
        const u32 at = base + t * (is256 ? 64 : 32);
        u16* out = buffer + (t / 16) * 8 * 128 + (t % 16) * 8;
        for (u32 row = 0; row < 8; ++row)
            for (u32 col = 0; col < 8; ++col) out[row * 128 + col] = palette[BgTileIndex(at, is256, col, row)];
    }
    if (is256) FillLine16(buffer + 128 * 128, 0, 128 * 128);
}

void DrawBgMap(u16* buffer, u32 width, u32 height, u8 affine, u8 is256, u32 offset, u8 block) {
    const u32 charBase = (block & 3) * 0x4000;
    const bool deep = affine || is256;
    for (u32 y = 0; y < height; ++y) {
        u16* out = buffer + y * width;
        for (u32 column = 0; column < width / 8; ++column, out += 8) {
            u32 tile, row = y & 7;
            bool hflip = false;
            const u16* palette = BgPalette;
            if (affine) {
                tile = Vram[(offset + (y >> 3) * (width / 8) + column) & kVramMask];
            } else {
                const u32 at = (offset + TextMapIndexSized(column, y >> 3, width, height) * 2) & (kVramMask & ~1u);
                const u16 entry = LoadLe16(Vram + at);
                tile = entry & 0x3FF;
                hflip = entry & 0x400;
                if (entry & 0x800) row = 7 - row;
                if (!is256) palette = BgPalette + ((entry >> 12) << 4);
            }
            const u32 at = charBase + tile * (deep ? 64 : 32);
            for (u32 i = 0; i < 8; ++i) out[i] = palette[BgTileIndex(at, deep, hflip ? 7 - i : i, row)];
        }
    }
}

void DrawOamSprite(u16* buffer, const u8* attributes) {
    const u16 a0 = LoadLe16(attributes), a1 = LoadLe16(attributes + 2), a2 = LoadLe16(attributes + 4);
    // The drawer reads the mapping as a line would, and leaves it with the
    // attribute in the renderer's state.
    ObjMap1D = (IoGet16(kRegDispCnt) >> 6) & 1;
    CurrentObjAttr0 = a0;
    const u32 size = ObjSizeIndex(a0, a1);
    const u32 width = ObjWidthTable[size], height = ObjHeightTable[size];
    const u16* palette = (a0 & 0x2000) ? ObjPalette : ObjPalette + ((a2 >> 12) << 4);
    for (u32 row = 0; row < height; ++row) {
        for (u32 col = 0; col < width; ++col) {
            const u32 index = ObjPixelIndex(a0, a2, width, col, row);
            if (index) buffer[row * 64 + col] = palette[index];
        }
    }
}
