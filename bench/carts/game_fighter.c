/* Game-like benchmark: a fighting game's stage. One 256 x 256 16-colour text
   background covers the screen, a picture (sky, hills, a tiled floor in
   perspective) of 1024 unique, fully opaque tiles, panned a little every
   frame as the camera follows the fighters; 20 sprites: two fighters of
   seven parts each (head, body, arms and legs, a shadow), whose parts move
   and change shape every frame as they step, jump and punch, two health
   bars of two sprites each and the round timer in two digits. The sprite
   table is built in RAM and copied with DMA in VBlank. */
#include "game_art.h"

#define FONT_TILE 64 /* sprite tiles of the timer digits */
#define PARTS 7      /* sprites of a fighter */

static volatile u16* const kStage = VRAM + 16 * 0x400; /* screen block 16, after the 1024 tiles */

static u16 Shadow[128 * 4];

/* The hills' ridge line by stage column, and by floor row the board width
   (in 1/16 pixel) that grows towards the viewer. */
static s16 Ridge[256];
static u16 BoardStep[80];

/* Colour 1-15 of stage pixel (x, y); never 0. The sky is a dithered
   gradient, the hills a wavy silhouette with lighter ridges, the floor
   boards that narrow towards the horizon, with grain. */
static u32 StagePixel(u32 x, u32 y) {
    const u32 noise = Random();
    const s32 hill = Ridge[x];
    if (y < 176 && (s32)y < hill) {
        /* Sky: five bands, their edges dithered. */
        const u32 band = (y + (noise & 15)) >> 5;
        return 1 + (band > 4 ? 4 : band);
    }
    if (y < 176) {
        /* Hills: colours 6-9 by depth below the ridge, speckled. */
        const u32 depth = ((u32)((s32)y - hill) >> 3) + ((noise & 7) == 0);
        return 6 + (depth & 3);
    }
    /* Floor: boards whose width grows towards the viewer. */
    const u32 depth = y - 176;
    const u32 board = (((x + 384) * BoardStep[depth]) >> 12) & 1;
    const u32 grain = (noise & 3) == 0;
    return 10 + board * 3 + grain + ((depth >> 5) & 1);
}

static void MakeStage(void) {
    static const u16 kSky[5] = {RGB15(6, 8, 20), RGB15(10, 12, 24), RGB15(16, 14, 26), RGB15(24, 16, 22), RGB15(30, 20, 16)};
    static const u16 kLand[10] = {RGB15(10, 16, 8), RGB15(8, 13, 7),  RGB15(6, 10, 6),  RGB15(4, 7, 5),
                                  RGB15(20, 14, 8), RGB15(18, 12, 7), RGB15(16, 10, 6), RGB15(24, 18, 11),
                                  RGB15(22, 16, 10), RGB15(12, 8, 5)};
    PALETTE[0] = RGB15(31, 0, 31); /* never seen: the stage is opaque */
    /* Three banks, the same colours a little darker in each, so the stage
       dims towards its top and bottom. */
    for (u32 b = 0; b < 3; ++b) {
        for (u32 i = 0; i < 5; ++i) PALETTE[b * 16 + 1 + i] = Shade(kSky[i], 16 - b * 2);
        for (u32 i = 0; i < 10; ++i) PALETTE[b * 16 + 6 + i] = Shade(kLand[i], 16 - b * 2);
    }
    for (u32 x = 0; x < 256; ++x) Ridge[x] = (s16)(120 + (Sin(x * 2) >> 11) + (Sin(x * 5 + 40) >> 12));
    for (u32 d = 0; d < 80; ++d) BoardStep[d] = (u16)(65536 / (d + 16));
    /* Tile (tx, ty) is tile number ty * 32 + tx of character block 0. */
    for (u32 ty = 0; ty < 32; ++ty)
        for (u32 tx = 0; tx < 32; ++tx) {
            volatile u16* const dest = VRAM + (ty * 32 + tx) * 16;
            for (u32 y = 0; y < 8; ++y) {
                u32 row = 0;
                for (u32 x = 0; x < 8; ++x) row |= StagePixel(tx * 8 + x, ty * 8 + y) << (4 * x);
                dest[y * 2] = (u16)row;
                dest[y * 2 + 1] = (u16)(row >> 16);
            }
            const u32 bank = ty < 4 || ty >= 28 ? 2 : ty < 8 || ty >= 24 ? 1 : 0;
            kStage[ty * 32 + tx] = (u16)((ty * 32 + tx) | bank << 12);
        }
    BGCNT(0) = (u16)(16 << 8 | 2); /* character block 0, screen block 16, priority 2 */
}

/* Sprite tiles (1D mapping): the parts of the fighters are round shapes,
   the health bar a frame filled with colour, the digits the HUD font. */
#define TILE_BODY 0    /* 32 x 32 */
#define TILE_HEAD 16   /* 16 x 16 */
#define TILE_LIMB 20   /* 16 x 32, an arm or a leg */
#define TILE_FIST 28   /* 32 x 16, a punching arm, a kicking leg */
#define TILE_SHADOW 36 /* 32 x 8 */
#define TILE_BAR 40    /* 32 x 8, a health bar half */

static void MakeBarTiles(void) {
    volatile u16* const base = VRAM + 0x8000 + TILE_BAR * 16;
    for (u32 t = 0; t < 4; ++t)
        for (u32 y = 0; y < 8; ++y) {
            u32 row = 0;
            for (u32 x = 0; x < 8; ++x) {
                const u32 px = t * 8 + x;
                const u32 c = y == 0 || y == 7 || px == 0 || px == 31 ? 15 : y < 3 ? 14 : 13;
                row |= c << (4 * x);
            }
            base[t * 16 + y * 2] = (u16)row;
            base[t * 16 + y * 2 + 1] = (u16)(row >> 16);
        }
}

static void MakeSprites(void) {
    SpritePalettes();
    MakeRoundSprite(TILE_BODY, 32, 32, 0);
    MakeRoundSprite(TILE_HEAD, 16, 16, 0);
    MakeRoundSprite(TILE_LIMB, 16, 32, 0);
    MakeRoundSprite(TILE_FIST, 32, 16, 0);
    MakeRoundSprite(TILE_SHADOW, 32, 8, 0);
    MakeBarTiles();
    MakeFontTiles(VRAM + 0x8000, FONT_TILE);
    /* Bank 9 (grey) for the shadows, bank 13 for the bars and the timer. */
    OBJ_PALETTE[13 * 16 + 13] = RGB15(28, 4, 4);
    OBJ_PALETTE[13 * 16 + 14] = RGB15(31, 12, 8);
    OBJ_PALETTE[13 * 16 + 15] = RGB15(31, 31, 31);
    OBJ_PALETTE[13 * 16 + 1] = RGB15(2, 2, 6);
    for (u32 n = 0; n < 128; ++n) Shadow[n * 4] = 0x0200; /* hidden */
}

/* Sprite table entry n: shape, size, tile, palette bank, horizontal flip,
   priority 1 (over the stage), at (x, y). */
static void SetSprite(u32 n, u32 shape, u32 size, u32 tile, u32 bank, u32 flip, s32 x, s32 y) {
    u16* const e = Shadow + n * 4;
    e[0] = (u16)(shape << 14 | ((u32)y & 0xFF));
    e[1] = (u16)(size << 14 | flip << 12 | ((u32)x & 0x1FF));
    e[2] = (u16)(tile | 1 << 10 | bank << 12);
}

/* Fighter f (0 left, facing right; 1 right, facing left) at frame `frame`:
   its parts from sprite table entry `first` on. */
static void PlaceFighter(u32 first, u32 f, u32 frame, s32 cx) {
    const u32 bank = f ? 0 : 6;
    const u32 phase = frame * (f ? 5 : 4) + f * 100;
    const s32 jump = (phase & 255) < 64 ? Sin(phase * 2) >> 9 : 0; /* up to 32 pixels */
    const s32 step = Sin(phase * 3) >> 11;                          /* the legs swing */
    const s32 top = 58 - jump;
    const s32 dir = f ? -1 : 1;
    const u32 flip = f;
    const u32 punching = ((phase >> 4) & 3) == 1;
    SetSprite(first + 0, 0, 1, TILE_HEAD, bank, flip, cx - 8, top);
    SetSprite(first + 1, 0, 2, TILE_BODY, bank, flip, cx - 16, top + 14);
    /* The front arm punches (32 x 16) or hangs (16 x 32); the back arm hangs. */
    if (punching)
        SetSprite(first + 2, 1, 2, TILE_FIST, bank, flip, cx - 16 + dir * 20, top + 16);
    else
        SetSprite(first + 2, 2, 2, TILE_LIMB, bank, flip, cx - 8 + dir * 14, top + 18);
    SetSprite(first + 3, 2, 2, TILE_LIMB, bank, flip, cx - 8 - dir * 14, top + 18 + (step >> 1));
    SetSprite(first + 4, 2, 2, TILE_LIMB, bank, flip, cx - 14 + step, top + 42);
    SetSprite(first + 5, 2, 2, TILE_LIMB, bank, flip, cx - 2 - step, top + 42);
    /* The shadow stays on the floor. */
    SetSprite(first + 6, 1, 1, TILE_SHADOW, 9, 0, cx - 16 + (jump >> 3), 122);
}

void SceneFrame(u32 frame) {
    DmaCopy32(OAM, Shadow, 256);
    /* The fighters close in and back off; the camera follows their middle. */
    const s32 gap = 70 + (Sin(frame) >> 9);
    const s32 middle = 128 + (Sin(frame / 2 + 30) >> 10);
    const s32 camera = middle - 120;
    const s32 scroll = camera < 0 ? 0 : camera > 16 ? 16 : camera;
    BGHOFS(0) = (u16)scroll;
    BGVOFS(0) = (u16)(80 + (Sin(frame * 3) >> 13)); /* a slight bob */
    PlaceFighter(0, 0, frame, middle - gap / 2 - scroll);
    PlaceFighter(PARTS, 1, frame, middle + gap / 2 - scroll);
    /* The health bars drain and refill; each is two 32 x 8 halves. */
    const u32 health = (frame >> 2) & 31;
    for (u32 k = 0; k < 2; ++k) {
        SetSprite(2 * PARTS + 2 * k, 1, 1, TILE_BAR, 13, 0, k ? 144 : 32 - (s32)health, 8);
        SetSprite(2 * PARTS + 2 * k + 1, 1, 1, TILE_BAR, 13, 0, k ? 176 + (s32)health : 64, 8);
    }
    /* The round timer: 99 down to 0 and again, a second every 60 frames. */
    const u32 seconds = 99 - (frame / 60) % 100;
    SetSprite(2 * PARTS + 4, 0, 0, FONT_TILE + seconds / 10, 13, 0, 112, 8);
    SetSprite(2 * PARTS + 5, 0, 0, FONT_TILE + seconds % 10, 13, 0, 120, 8);
}

int main(void) {
    BeginScene();
    MakeStage();
    MakeSprites();
    SceneFrame(0);
    DISPCNT = 0x1140; /* mode 0, BG0, sprites, 1D mapping */
    RunGameLoop();
    return 0;
}
