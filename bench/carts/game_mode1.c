/* Game-like benchmark: mode 1 as in a top-down racing game. Background 2 is
   a 512 x 512 affine map (a ring road around a lake, fields and houses)
   turning and zooming about the screen centre every frame; background 1 a
   text layer of scattered clouds drifting over it, alpha-blended; background
   0 the text HUD with a line at the top and the bottom; and sixteen sprites
   (the player's car in the middle, others around it). */
#include "game_art.h"

#define FONT_TILE 100
#define HUD_BANK 15
#define SPRITES 16

static volatile u16* const kTrack = VRAM + 16 * 0x400;  /* screen block 16, 64 x 64 bytes */
static volatile u16* const kClouds = VRAM + 18 * 0x400; /* 18 */
static volatile u16* const kHud = VRAM + 19 * 0x400;    /* 19 */

static u16 Shadow[128 * 4];

/* The track map: tiles by distance from the map's centre; houses on the
   fields. Tile numbers are those of MakeTile256: 1 + kind + 8 * variant. */
static void MakeTrack(void) {
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 64; x += 2) {
            u32 pair = 0;
            for (u32 k = 0; k < 2; ++k) {
                const s32 dx = (s32)(x + k) - 32, dy = (s32)y - 32;
                const u32 d = (u32)(dx * dx + dy * dy);
                const u32 r = Random();
                u32 kind;
                if (d < 100)
                    kind = 5; /* the lake */
                else if (d < 144)
                    kind = 1; /* its shore */
                else if (d >= 324 && d < 484)
                    kind = 6; /* the road */
                else if (d >= 484 && d < 529)
                    kind = 2; /* the kerb */
                else
                    kind = ((x + k) & 12) == 4 && (y & 12) == 8 ? 0 : 3; /* houses on grass */
                pair |= (1 + kind + 8 * (r & 15)) << (8 * k);
            }
            kTrack[(y * 64 + x) / 2] = (u16)pair;
        }
}

static void MakeLayers(void) {
    TerrainPalettes(PALETTE);
    HudPalette(PALETTE, HUD_BANK);
    PALETTE[0] = RGB15(4, 8, 4);
    /* 256-colour tiles 1-127 in character block 0 for the track. */
    for (u32 t = 1; t < 128; ++t) MakeTile256(VRAM + t * 32, (t - 1) & 7, (t - 1) >> 3);
    MakeTrack();
    /* 16-colour tiles in character block 1: the clouds (crosses and round
       stones in white banks) and the font. */
    volatile u16* const block1 = VRAM + 0x2000;
    for (u32 t = 1; t <= 64; ++t) MakeTile16(block1 + t * 16, (t - 1) & 7, (t - 1) >> 3);
    MakeFontTiles(block1, FONT_TILE);
    for (u32 i = 0; i < 32 * 32; ++i) {
        const u32 r = Random();
        const u32 cloud = ((i & 31) / 4 + (i / 32) / 3) % 3 == 0 && (r & 1);
        kClouds[i] = cloud ? (u16)((1 + ((r & 2) ? 4 : 7) + 8 * ((r >> 2) & 7)) | 14 << 12) : 0;
    }
    HudPanel(kHud, 0, 1, FONT_TILE, HUD_BANK);
    for (u32 x = 0; x < 30; ++x) kHud[19 * 32 + x] = kHud[x];
    HudText(kHud, 1, 0, "LAP", FONT_TILE, HUD_BANK);
    HudText(kHud, 20, 0, "TIME", FONT_TILE, HUD_BANK);
    HudText(kHud, 1, 19, "SCORE", FONT_TILE, HUD_BANK);
    BGCNT(0) = (u16)(19 << 8 | 1 << 2 | 0);                 /* HUD, block 1 */
    BGCNT(1) = (u16)(18 << 8 | 1 << 2 | 1);                 /* clouds, block 1 */
    BGCNT(2) = (u16)(0x2000 | 0x8000 | 16 << 8 | 0x80 | 2); /* track: 512 x 512, wrapping */
}

static void MakeSprites(void) {
    SpritePalettes();
    MakeRoundSprite(0, 16, 32, 0);  /* the cars */
    MakeRoundSprite(8, 16, 16, 0);  /* trees and cones */
    MakeRoundSprite(12, 32, 32, 0); /* balloons */
    for (u32 n = 0; n < 128; ++n) Shadow[n * 4] = 0x0200; /* hidden */
    for (u32 n = 0; n < SPRITES; ++n) {
        static const u16 kForms[3][3] = {{0x8000, 0x8000, 0}, {0x0000, 0x4000, 8}, {0x0000, 0x8000, 12}};
        const u32 f = n < 6 ? 0 : n < 13 ? 1 : 2;
        Shadow[n * 4] = kForms[f][0];
        Shadow[n * 4 + 1] = kForms[f][1];
        Shadow[n * 4 + 2] = (u16)(kForms[f][2] | (f == 2 ? 0 : 1) << 10 | (n * 5 & 15) << 12);
    }
}

void SceneFrame(u32 frame) {
    DmaCopy32(OAM, Shadow, 256);
    /* The track turns about the screen centre (120, 80) and map point
       (256 + frame, 256), zooming between 0.75 and 1.25. */
    const s32 zoom = 256 + (Sin(frame) >> 8);
    const s32 c = (Cos(frame / 2) * zoom) >> 14, s = (Sin(frame / 2) * zoom) >> 14;
    BGPA(2) = (u16)c;
    BGPB(2) = (u16)-s;
    BGPC(2) = (u16)s;
    BGPD(2) = (u16)c;
    BGX(2) = (u32)(((s32)(256 + (frame & 511)) << 8) - 120 * c + 80 * s) & 0x0FFFFFFF;
    BGY(2) = (u32)((256 << 8) - 120 * s - 80 * c) & 0x0FFFFFFF;
    BGHOFS(1) = (u16)(frame >> 1);
    BGVOFS(1) = (u16)frame;
    HudNumber(kHud, 5, 0, frame / 600 + 1, 1, FONT_TILE, HUD_BANK);
    HudNumber(kHud, 25, 0, frame / 60, 4, FONT_TILE, HUD_BANK);
    HudNumber(kHud, 7, 19, frame * 7, 6, FONT_TILE, HUD_BANK);
    /* The player's car stays in the middle; the others go round it. */
    PlaceSprite(Shadow, 112, 64);
    for (u32 n = 1; n < SPRITES; ++n) {
        const u32 a = frame * (1 + (n & 3)) + n * 16;
        PlaceSprite(Shadow + n * 4, (u32)(112 + (Cos(a) * (s32)(40 + n * 4) >> 14)),
                    (u32)(64 + (Sin(a) * (s32)(24 + n * 3) >> 14)));
    }
}

int main(void) {
    BeginScene();
    MakeLayers();
    MakeSprites();
    SceneFrame(0);
    BLDCNT = 0x0002 | 0x0040 | 0x3400; /* clouds over the track, the sprites and the backdrop */
    BLDALPHA = 0x0A08;
    DISPCNT = 0x1741; /* mode 1, BG0-2, sprites, 1D mapping */
    RunGameLoop();
    return 0;
}
