/* Game-like benchmark: 128 moving sprites over a scrolling playfield, as in
   a busy action game. 96 regular sprites of every shape (mostly 16 and 32
   pixels, a few 8 and one 64, some flipped, some 256-colour, a few
   semi-transparent shadows) and 32 affine sprites turning and zooming in
   eight parameter groups, eight of them double size; all four priorities;
   spread over the whole 256-line range, so a line meets about a dozen of
   them. Two text backgrounds (ground and a mostly transparent foliage layer
   between the priorities) and a HUD line with a score. The sprite table is
   built in RAM and copied with DMA in VBlank. */
#include "game_art.h"

#define SPRITES 128
#define REGULAR 96
#define FONT_TILE 100
#define HUD_BANK 15

/* (shape, size) of the regular sprites, cycled: mostly 16 and 32 pixels. */
static const u8 kRegularForms[16][2] = {
    {0, 1}, {0, 2}, {0, 1}, {2, 2}, {0, 1}, {1, 2}, {0, 0}, {0, 2},
    {0, 1}, {2, 0}, {0, 2}, {1, 0}, {0, 1}, {0, 0}, {2, 2}, {1, 2},
};
static const u8 kWidths[3][4] = {{8, 16, 32, 64}, {16, 32, 32, 64}, {8, 8, 16, 32}};
static const u8 kHeights[3][4] = {{8, 16, 32, 64}, {8, 8, 16, 32}, {16, 32, 32, 64}};

static u16 Shadow[SPRITES * 4];
static s16 PosX[SPRITES], PosY[SPRITES];
static s8 VelX[SPRITES], VelY[SPRITES];

/* Sprite graphics: one 16-colour picture per (shape, size) and 256-colour
   ones of the square 16 and 32 sizes; first tile of each. */
static u16 Tile16[3][4], Tile256[4];

static void MakeSpriteArt(void) {
    u32 next = 0;
    for (u32 shape = 0; shape < 3; ++shape)
        for (u32 size = 0; size < 4; ++size) {
            const u32 w = kWidths[shape][size], h = kHeights[shape][size];
            Tile16[shape][size] = (u16)next;
            MakeRoundSprite(next, w, h, 0);
            next += (w / 8) * (h / 8);
        }
    for (u32 size = 1; size < 3; ++size) {
        const u32 w = kWidths[0][size];
        Tile256[size] = (u16)next;
        MakeRoundSprite(next, w, w, 1);
        next += (w / 8) * (w / 8) * 2;
    }
    SpritePalettes();
}

static void MakePlayfield(void) {
    TerrainPalettes(PALETTE);
    HudPalette(PALETTE, HUD_BANK);
    PALETTE[0] = RGB15(2, 4, 6);
    /* Character block 0: tile 0 empty, tiles 1-64 terrain, then the font. */
    for (u32 t = 1; t <= 64; ++t) MakeTile16(VRAM + t * 16, (t - 1) & 7, (t - 1) >> 3);
    MakeFontTiles(VRAM, FONT_TILE);
    volatile u16* const ground = VRAM + 28 * 0x400;
    volatile u16* const foliage = VRAM + 29 * 0x400;
    volatile u16* const hud = VRAM + 30 * 0x400;
    /* Ground: areas of 4 x 4 tiles of one opaque kind, varied in pattern,
       flips and brightness. */
    static const u8 kGround[6] = {0, 1, 2, 3, 5, 6};
    for (u32 y = 0; y < 32; ++y)
        for (u32 x = 0; x < 32; ++x) {
            const u32 area = ((x >> 2) * 7 + (y >> 2) * 5 + ((x >> 2) & (y >> 2))) % 6;
            const u32 r = Random();
            const u32 tile = 1 + kGround[area] + 8 * (r & 7);
            ground[y * 32 + x] = (u16)(tile | ((r >> 3) & 3) << 10 | (4 + ((r >> 5) & 7)) << 12);
        }
    /* Foliage: stones and crosses on a third of the tiles. */
    for (u32 i = 0; i < 32 * 32; ++i) {
        const u32 r = Random();
        foliage[i] = (u16)((r % 3) ? 0 : (1 + ((r & 8) ? 4 : 7) + 8 * ((r >> 4) & 7)) | (8 + ((r >> 7) & 7)) << 12);
    }
    /* HUD: the top line. */
    HudPanel(hud, 0, 1, FONT_TILE, HUD_BANK);
    HudText(hud, 1, 0, "SCORE", FONT_TILE, HUD_BANK);
    HudText(hud, 22, 0, "TIME", FONT_TILE, HUD_BANK);
    BGCNT(0) = (u16)(30 << 8 | 0);     /* HUD, priority 0 */
    BGCNT(1) = (u16)(29 << 8 | 1);     /* foliage, priority 1 */
    BGCNT(2) = (u16)(28 << 8 | 3);     /* ground, priority 3 */
}

static void MakeSprites(void) {
    for (u32 n = 0; n < SPRITES; ++n) {
        u16* const e = Shadow + n * 4;
        PosX[n] = (s16)(Random() % 512);
        PosY[n] = (s16)(Random() % 256);
        VelX[n] = (s8)((s32)(Random() % 7) - 3);
        VelY[n] = (s8)((s32)(Random() % 5) - 2);
        if (VelX[n] == 0 && VelY[n] == 0) VelX[n] = 1;
        const u32 prio = n & 3;
        if (n < REGULAR) {
            const u32 shape = kRegularForms[n & 15][0], size = kRegularForms[n & 15][1];
            /* One in eight square 16 or 32 sprites is 256-colour. */
            const u32 c256 = shape == 0 && (size == 1 || size == 2) && (n & 7) == 3;
            u32 a0 = shape << 14, a2 = prio << 10;
            if (c256) {
                a0 |= 0x2000;
                a2 |= Tile256[size];
            } else {
                a2 |= Tile16[shape][size] | (n & 15) << 12;
            }
            if ((n & 15) == 7) a0 |= 0x0400; /* a semi-transparent shadow */
            e[0] = (u16)a0;
            e[1] = (u16)(size << 14 | ((n >> 4) & 3) << 12); /* flips */
            e[2] = (u16)a2;
            if (n == 40) e[1] = (u16)(3 << 14); /* one 64 x 64 */
            if (n == 40) e[2] = (u16)(Tile16[0][3] | prio << 10 | 9 << 12);
        } else {
            const u32 k = n - REGULAR, big = !(k & 1);
            const u32 size = big ? 2 : 1;
            u32 a0 = 0x0100;                 /* affine */
            if ((k & 3) == 0) a0 |= 0x0200; /* double size */
            e[0] = (u16)a0;
            e[1] = (u16)(size << 14 | (k / 4) << 9);
            e[2] = (u16)(Tile16[0][size] | prio << 10 | (k & 15) << 12);
        }
    }
}

void SceneFrame(u32 frame) {
    /* In VBlank: last frame's sprite table, the scroll positions and the
       HUD. */
    DmaCopy32(OAM, Shadow, SPRITES * 2);
    BGHOFS(2) = (u16)frame;
    BGVOFS(2) = (u16)(frame >> 1);
    BGHOFS(1) = (u16)(frame * 2);
    BGVOFS(1) = (u16)frame;
    volatile u16* const hud = VRAM + 30 * 0x400;
    HudNumber(hud, 7, 0, frame * 10, 5, FONT_TILE, HUD_BANK);
    HudNumber(hud, 27, 0, frame / 60, 3, FONT_TILE, HUD_BANK);
    /* Then the next frame's positions. */
    for (u32 n = 0; n < SPRITES; ++n) {
        PosX[n] = (s16)((PosX[n] + VelX[n]) & 0x1FF);
        PosY[n] = (s16)((PosY[n] + VelY[n]) & 0xFF);
        PlaceSprite(Shadow + n * 4, (u32)PosX[n], (u32)PosY[n]);
    }
    for (u32 g = 0; g < 8; ++g) {
        const u32 a = frame * (g + 1) + g * 32;
        /* From full size down to two thirds: a sprite that is not double
           size would otherwise be cut at its box. */
        const s32 zoom = 320 + (Sin(frame * 2 + g * 16) >> 8);
        const s32 c = (Cos(a) * zoom) >> 14, s = (Sin(a) * zoom) >> 14;
        Shadow[g * 16 + 3] = (u16)c;
        Shadow[g * 16 + 7] = (u16)-s;
        Shadow[g * 16 + 11] = (u16)s;
        Shadow[g * 16 + 15] = (u16)c;
    }
}

int main(void) {
    BeginScene();
    MakePlayfield();
    MakeSpriteArt();
    MakeSprites();
    SceneFrame(0);
    BLDCNT = 0x0040 | 0x0600 | 0x2000; /* alpha: semi-transparent sprites over BG1, BG2 and the backdrop */
    BLDALPHA = 0x0808;
    DISPCNT = 0x1740; /* mode 0, BG0-2, sprites, 1D mapping */
    RunGameLoop();
    return 0;
}
