/* Game-like benchmark: a side-scrolling playfield of three 512 x 512 text
   backgrounds of varied tiles, each scrolling every frame at its own speed
   (parallax): a 256-colour far layer, a 16-colour middle layer with gaps and
   a mostly open 16-colour front layer; a HUD background with a line at the
   top and the bottom; and eight sprites moving about (the player and a few
   others). */
#include "game_art.h"

#define FONT_TILE 100
#define HUD_BANK 15
#define SPRITES 8

static volatile u16* const kFar = VRAM + 24 * 0x400;    /* screen blocks 24-27 */
static volatile u16* const kMiddle = VRAM + 16 * 0x400; /* 16-19 */
static volatile u16* const kFront = VRAM + 20 * 0x400;  /* 20-23 */
static volatile u16* const kHud = VRAM + 28 * 0x400;    /* 28 */

static u16 Shadow[128 * 4];

/* Kind of the terrain area (ax, ay): a spread of the given kinds. */
static u32 AreaKind(u32 ax, u32 ay, const u8* kinds, u32 count) {
    return kinds[(ax * 7 + ay * 13 + ((ax ^ ay) & 3)) % count];
}

static void MakeLayers(void) {
    /* One palette for all layers: sixteen brightness banks of the terrain
       colours, which the 256-colour tiles use too. */
    TerrainPalettes(PALETTE);
    HudPalette(PALETTE, HUD_BANK);
    PALETTE[0] = RGB15(10, 16, 26);
    /* The far layer: 256-colour tiles 1-127 of character block 1 in areas of
       8 x 8 tiles of one opaque kind. */
    for (u32 t = 1; t < 128; ++t) MakeTile256(VRAM + 0x2000 + t * 32, (t - 1) & 7, (t - 1) >> 3);
    static const u8 kOpaque[6] = {0, 1, 2, 3, 5, 6};
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 64; ++x) {
            const u32 r = Random();
            const u32 kind = AreaKind(x >> 3, y >> 3, kOpaque, 6);
            kFar[BigMapIndex(x, y)] = (u16)((1 + kind + 8 * (r & 15)) | ((r >> 4) & 3) << 10);
        }
    /* The middle and front layers share the 16-colour tiles 1-64 of
       character block 0; the font follows them. */
    for (u32 t = 1; t <= 64; ++t) MakeTile16(VRAM + t * 16, (t - 1) & 7, (t - 1) >> 3);
    static const u8 kAny[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 64; ++x) {
            const u32 r = Random();
            /* Middle: a quarter of the 4 x 4 areas open. */
            const u32 open = ((x >> 2) * 5 + (y >> 2) * 3) % 4 == 0;
            const u32 kind = AreaKind(x >> 2, y >> 2, kAny, 8);
            kMiddle[BigMapIndex(x, y)] =
                open ? 0 : (u16)((1 + kind + 8 * (r & 7)) | ((r >> 3) & 3) << 10 | (6 + ((r >> 5) & 3)) << 12);
            /* Front: stones and crosses on a third of the tiles. */
            const u32 s = Random();
            kFront[BigMapIndex(x, y)] =
                s % 3 ? 0 : (u16)((1 + ((s & 8) ? 4 : 7) + 8 * ((s >> 4) & 7)) | ((s >> 7) & 3) << 10 | (10 + ((s >> 9) & 3)) << 12);
        }
    MakeFontTiles(VRAM, FONT_TILE);
    HudPanel(kHud, 0, 1, FONT_TILE, HUD_BANK);
    for (u32 x = 0; x < 30; ++x) kHud[19 * 32 + x] = kHud[x];
    HudText(kHud, 1, 0, "SCORE", FONT_TILE, HUD_BANK);
    HudText(kHud, 22, 0, "TIME", FONT_TILE, HUD_BANK);
    HudText(kHud, 1, 19, "LAP", FONT_TILE, HUD_BANK);
    HudText(kHud, 20, 19, "X", FONT_TILE, HUD_BANK);
    BGCNT(0) = (u16)(28 << 8 | 0);                   /* HUD */
    BGCNT(1) = (u16)(0xC000 | 20 << 8 | 1);          /* front, 512 x 512 */
    BGCNT(2) = (u16)(0xC000 | 16 << 8 | 2);          /* middle */
    BGCNT(3) = (u16)(0xC000 | 24 << 8 | 0x84 | 3);  /* far, 256 colours, block 1 */
}

static void MakeSprites(void) {
    SpritePalettes();
    MakeRoundSprite(0, 32, 32, 0);
    MakeRoundSprite(16, 16, 16, 0);
    MakeRoundSprite(20, 32, 16, 0);
    for (u32 n = 0; n < 128; ++n) Shadow[n * 4] = 0x0200; /* hidden */
    for (u32 n = 0; n < SPRITES; ++n) {
        static const u16 kForms[3][2] = {{0x0000, 0x8000}, {0x0000, 0x4000}, {0x4000, 0x8000}};
        static const u16 kTiles[3] = {0, 16, 20};
        const u32 f = n == 0 ? 0 : 1 + (n & 1);
        Shadow[n * 4] = kForms[f][0];
        Shadow[n * 4 + 1] = kForms[f][1];
        Shadow[n * 4 + 2] = (u16)(kTiles[f] | 1 << 10 | (n * 3 & 15) << 12);
    }
}

void SceneFrame(u32 frame) {
    DmaCopy32(OAM, Shadow, 256);
    BGHOFS(3) = (u16)frame;
    BGVOFS(3) = (u16)(frame >> 1);
    BGHOFS(2) = (u16)(frame * 2);
    BGVOFS(2) = (u16)(Sin(frame) >> 9);
    BGHOFS(1) = (u16)(frame * 3);
    BGVOFS(1) = (u16)-frame;
    HudNumber(kHud, 7, 0, frame * 10, 5, FONT_TILE, HUD_BANK);
    HudNumber(kHud, 27, 0, frame / 60, 3, FONT_TILE, HUD_BANK);
    HudNumber(kHud, 5, 19, frame / 600 + 1, 1, FONT_TILE, HUD_BANK);
    HudNumber(kHud, 22, 19, frame * 3 & 511, 3, FONT_TILE, HUD_BANK);
    /* The player bobs in the middle; the others cross the screen. */
    PlaceSprite(Shadow, 104, (u32)(64 + (Sin(frame * 4) >> 11)));
    for (u32 n = 1; n < SPRITES; ++n)
        PlaceSprite(Shadow + n * 4, n * 67 + frame * (1 + (n & 3)), (u32)(20 + n * 17 + (Sin(frame * 2 + n * 32) >> 10)));
}

int main(void) {
    BeginScene();
    MakeLayers();
    MakeSprites();
    SceneFrame(0);
    DISPCNT = 0x1F40; /* mode 0, BG0-3, sprites, 1D mapping */
    RunGameLoop();
    return 0;
}
