/* Pictures of the game-like benchmark scenes, drawn by the cartridge at
   start-up: terrain tiles of eight kinds in 16 and 256 colours, round
   sprites of every shape and size, and a small font for the HUD. */
#pragma once

#include "render_scene.h"

/* Colour 0-15 (0 transparent) of pixel (x, y) of a terrain tile; v varies
   the kind's pattern. */
static inline u32 TerrainPixel(u32 kind, u32 x, u32 y, u32 v) {
    switch (kind & 7) {
    case 0: /* bricks */
        if ((y & 3) == 3 || ((x + (y >> 2) * 4 + v) & 7) == 7) return 1;
        return 2 + ((x + y + v) & 1);
    case 1: /* checker */
        return ((x >> 1) ^ (y >> 1)) & 1 ? 4 : 5;
    case 2: /* stripes */
        return ((x + y + v) & 7) < 3 ? 6 : 7;
    case 3: /* grass */
        return (Random() & 7) == 0 ? 9 : 8;
    case 4: { /* a round stone, its corners transparent */
        const s32 dx = 2 * (s32)x - 7, dy = 2 * (s32)y - 7;
        const u32 d = (u32)(dx * dx + dy * dy);
        return d < 34 ? 10 + ((d + v * 4) >> 4) : d < 50 ? 1 : 0;
    }
    case 5: /* water */
        return ((y + (x >> 2) + v) & 3) == 0 ? 12 : 11;
    case 6: /* framed panel */
        return x == 0 || y == 0 ? 13 : x == 7 || y == 7 ? 1 : 14;
    default: /* a thin cross, the rest transparent */
        return x == 3 + (v & 1) || y == 4 ? 15 : 0;
    }
}

/* The 16 colours of the terrain kinds; bank b of a palette darkens or
   lightens them. */
static const u16 kTerrainColours[16] = {
    RGB15(0, 0, 0),    RGB15(6, 4, 3),    RGB15(22, 9, 6),   RGB15(26, 12, 8),
    RGB15(18, 18, 20), RGB15(12, 12, 15), RGB15(8, 14, 26),  RGB15(4, 8, 20),
    RGB15(6, 20, 6),   RGB15(14, 28, 10), RGB15(20, 20, 18), RGB15(6, 12, 24),
    RGB15(14, 22, 30), RGB15(28, 26, 16), RGB15(20, 16, 10), RGB15(31, 31, 24),
};

static inline u16 Shade(u16 c, u32 scale) {
    u32 r = (c & 31) * scale >> 4, g = ((c >> 5) & 31) * scale >> 4, b = ((c >> 10) & 31) * scale >> 4;
    return RGB15(r > 31 ? 31 : r, g > 31 ? 31 : g, b > 31 ? 31 : b);
}

/* Sixteen banks of the terrain colours from dark (bank 0) to light. */
static inline void TerrainPalettes(volatile u16* palette) {
    for (u32 b = 0; b < 16; ++b)
        for (u32 i = 0; i < 16; ++i) palette[b * 16 + i] = Shade(kTerrainColours[i], 9 + b);
}

/* A 16-colour tile (32 bytes). */
static inline void MakeTile16(volatile u16* dest, u32 kind, u32 v) {
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; x += 4) {
            u32 h = 0;
            for (u32 k = 0; k < 4; ++k) h |= TerrainPixel(kind, x + k, y, v) << (4 * k);
            dest[y * 2 + x / 4] = (u16)h;
        }
}

/* A 256-colour tile (64 bytes) for the palette of TerrainPalettes: the
   terrain colour taken from banks 4-11, so it darkens and lightens across
   the tile. */
static inline void MakeTile256(volatile u16* dest, u32 kind, u32 v) {
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; x += 2) {
            u32 h = 0;
            for (u32 k = 0; k < 2; ++k) {
                const u32 c = TerrainPixel(kind, x + k, y, v);
                if (c) h |= ((4 + ((x + k + y + v) & 7)) * 16 + c) << (8 * k);
            }
            dest[y * 4 + x / 2] = (u16)h;
        }
}

static inline u32 Log2(u32 v) {
    u32 n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

/* A round sprite of W x H pixels (1D mapping) from tile `tile` of the
   sprite area: rings of colours 1-13, a highlight of 14 and a rim of 15,
   transparent outside; or 256-colour, the rings in colours 16-254. */
static inline void MakeRoundSprite(u32 tile, u32 w, u32 h, u32 colours256) {
    volatile u16* const base = VRAM + 0x8000 + tile * 16;
    const u32 lw = Log2(w), lh = Log2(h);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            const s32 dx = 2 * (s32)x + 1 - (s32)w, dy = 2 * (s32)y + 1 - (s32)h;
            /* 0 at the centre, 256 on the edge. */
            const u32 r = ((u32)(dx * dx) << 8 >> (2 * lw)) + ((u32)(dy * dy) << 8 >> (2 * lh));
            u32 c = 0;
            if (r < 256) c = colours256 ? 16 + (r * 238 >> 8) : r < 224 ? 1 + (r * 13 >> 8) : 15;
            /* A highlight up and to the left. */
            if (c && dx < 0 && dy < 0 && r < 48 && r > 24) c = colours256 ? 255 : 14;
            const u32 t = (y >> 3) * (w >> 3) + (x >> 3);
            if (colours256) {
                volatile u16* p = base + t * 32 + (y & 7) * 4 + ((x & 7) >> 1);
                *p = (u16)(x & 1 ? (*p & 0x00FF) | (c << 8) : (*p & 0xFF00) | c);
            } else {
                volatile u16* p = base + t * 16 + (y & 7) * 2 + ((x & 7) >> 2);
                const u32 shift = (x & 3) * 4;
                *p = (u16)((*p & ~(15u << shift)) | (c << shift));
            }
        }
}

/* Sixteen sprite palette banks of one hue each, light in the middle of a
   round sprite and dark at its rim. */
static inline void SpritePalettes(void) {
    static const u16 kHues[16] = {
        RGB15(31, 8, 8),   RGB15(31, 20, 4),  RGB15(28, 28, 4),  RGB15(12, 28, 4),
        RGB15(4, 28, 12),  RGB15(4, 24, 28),  RGB15(8, 12, 31),  RGB15(20, 8, 31),
        RGB15(31, 8, 24),  RGB15(24, 24, 24), RGB15(31, 16, 16), RGB15(16, 31, 16),
        RGB15(16, 16, 31), RGB15(31, 31, 16), RGB15(16, 31, 31), RGB15(31, 16, 31),
    };
    for (u32 b = 0; b < 16; ++b) {
        for (u32 i = 1; i < 14; ++i) OBJ_PALETTE[b * 16 + i] = Shade(kHues[b], 22 - i);
        OBJ_PALETTE[b * 16 + 14] = RGB15(31, 31, 31);
        OBJ_PALETTE[b * 16 + 15] = Shade(kHues[b], 4);
    }
}

/* Entry (x, y) of a 64 x 64 text map (512 x 512 pixels): four screen blocks
   of 32 x 32 entries, left to right and top to bottom. */
static inline u32 BigMapIndex(u32 x, u32 y) { return ((y >> 5) * 2 + (x >> 5)) * 1024 + (y & 31) * 32 + (x & 31); }

/* Moves sprite table entry `e` (attributes 0 and 1) to (x, y). */
static inline void PlaceSprite(u16* e, u32 x, u32 y) {
    e[0] = (u16)((e[0] & 0xFF00) | (y & 0xFF));
    e[1] = (u16)((e[1] & 0xFE00) | (x & 0x1FF));
}

/* Start-up of a game-like scene: the timing every benchmark cartridge
   sets (3/1 ROM wait states without prefetch), the screen blank while the
   pictures are drawn, the sine table. */
static inline void BeginScene(void) {
    WAITCNT = 0x0014;
    DISPCNT = 0x0080;
    BuildSine();
}

/* ---- the HUD font: 3 x 5 glyphs drawn twice as wide ---- */

static const char kFontChars[] = "0123456789SCORETIMLAPX: ";
static const u16 kFontGlyphs[] = {
    075557, 026227, 071747, 071717, 055711, 074717, 074757, 071222, 075757, 075717, /* 0-9 */
    074717, 074447, 075557, 065655, 074647, 072222, 072227, 057755, 044447, 025755, /* S C O R E T I M L A */
    065644, 055255, 002020, 000000,                                                 /* P X : space */
};
#define FONT_GLYPHS (sizeof kFontGlyphs / sizeof kFontGlyphs[0])

/* One 16-colour tile per glyph from `tile` on: colour 15 on the panel
   colour 14 with a shadow of colour 1; and the plain panel tile after them. */
static inline void MakeFontTiles(volatile u16* charBase, u32 tile) {
    for (u32 g = 0; g <= FONT_GLYPHS; ++g) {
        const u32 bits = g < FONT_GLYPHS ? kFontGlyphs[g] : 0;
        volatile u16* dest = charBase + (tile + g) * 16;
        for (u32 y = 0; y < 8; ++y) {
            u32 row = 0;
            for (u32 x = 0; x < 8; ++x) {
                u32 c = 14;
                const u32 gx = (x - 1) >> 1, gy = y - 1; /* glyph cell, from (1, 1) */
                const u32 sx = (x - 2) >> 1, sy = y - 2; /* its shadow, one pixel down and right */
                if (x >= 1 && gx < 3 && gy < 5 && (bits >> (14 - gy * 3 - gx)) & 1)
                    c = 15;
                else if (x >= 2 && sx < 3 && sy < 5 && (bits >> (14 - sy * 3 - sx)) & 1)
                    c = 1;
                row |= c << (4 * x);
            }
            dest[y * 2] = (u16)row;
            dest[y * 2 + 1] = (u16)(row >> 16);
        }
    }
}

/* Clears a 32 x 32 text map and lays the panel across the screen's 30
   columns on the given rows (a HUD line each). */
static inline void HudPanel(volatile u16* map, u32 row, u32 rows, u32 tile, u32 bank) {
    for (u32 i = 0; i < 32 * 32; ++i) map[i] = 0;
    for (u32 r = row; r < row + rows; ++r)
        for (u32 x = 0; x < 30; ++x) map[r * 32 + x] = (u16)((tile + FONT_GLYPHS) | bank << 12);
}

/* Writes text into a 32-column text map at (col, row) with the font tiles
   from `tile` in palette bank `bank`. */
static inline void HudText(volatile u16* map, u32 col, u32 row, const char* text, u32 tile, u32 bank) {
    for (; *text; ++text, ++col) {
        u32 g = 0;
        while (g < FONT_GLYPHS && kFontChars[g] != *text) ++g;
        map[row * 32 + col] = (u16)((tile + g) | (bank << 12));
    }
}

/* Writes n decimal digits of v. */
static inline void HudNumber(volatile u16* map, u32 col, u32 row, u32 v, u32 n, u32 tile, u32 bank) {
    for (u32 i = n; i-- > 0; v /= 10) map[row * 32 + col + i] = (u16)((tile + v % 10) | (bank << 12));
}

/* HUD colours in bank `bank`: panel, glyph and shadow. */
static inline void HudPalette(volatile u16* palette, u32 bank) {
    palette[bank * 16 + 1] = RGB15(2, 2, 6);
    palette[bank * 16 + 14] = RGB15(4, 6, 14);
    palette[bank * 16 + 15] = RGB15(31, 30, 20);
}
