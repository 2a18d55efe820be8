/* Game-like benchmark: a small farming scene whose main loop waits for the
   vertical blank by polling VCOUNT, with no interrupt, and does little work
   per frame, as many homebrew games do. Mode 0: a 256 x 256 field of
   16-colour terrain tiles scrolled a little every frame, a HUD line and
   twelve sprites (the farmer and animals walking about); each frame grows a
   16 x 16 patch of crops (a byte each, a few redrawn in the map) and moves
   the sprites. Built twice: in THUMB (game_vcount_thumb) and in ARM
   (game_vcount_arm), both running from ROM. The waits are written as the
   compilers of such games emit them: in THUMB the address stays in a
   register (`ldrh r3, [r4]; cmp r3, #159; bhi`, then the same with `bls`),
   in ARM it is reloaded from the literal pool and the halfword zero-extended
   by two shifts in every iteration. */
#include "game_art.h"

#define FONT_TILE 100
#define HUD_BANK 15
#define SPRITES 12
#define CROPS 16

static volatile u16* const kField = VRAM + 28 * 0x400; /* screen block 28 */
static volatile u16* const kHud = VRAM + 29 * 0x400;   /* 29 */

static u16 Shadow[128 * 4];
static u8 Crop[CROPS * CROPS];
static u32 Frame;

/* Until VCOUNT leaves the vertical blank, then until it enters it again. */
static inline void WaitForVBlank(void) {
    u32 v;
#ifdef __thumb__
    __asm__ volatile(
        "1:\tldrh %0, [%1]\n\tcmp %0, #159\n\tbhi 1b\n"
        "2:\tldrh %0, [%1]\n\tcmp %0, #159\n\tbls 2b"
        : "=&l"(v)
        : "l"(0x04000006)
        : "cc");
#else
    __asm__ volatile(
        "1:\tldr %0, =0x04000006\n\tldrh %0, [%0]\n\tmov %0, %0, lsl #16\n\tmov %0, %0, lsr #16\n"
        "\tcmp %0, #159\n\tbhi 1b\n"
        "2:\tldr %0, =0x04000006\n\tldrh %0, [%0]\n\tmov %0, %0, lsl #16\n\tmov %0, %0, lsr #16\n"
        "\tcmp %0, #159\n\tbls 2b\n"
        "\tb 3f\n\t.ltorg\n3:"
        : "=&r"(v)
        :
        : "cc");
#endif
}

/* The field: grass, with a patch of soil for the crops in the middle and
   a pond; tile numbers are those of MakeTile16: 1 + kind + 8 * variant. */
static void MakeField(void) {
    TerrainPalettes(PALETTE);
    HudPalette(PALETTE, HUD_BANK);
    for (u32 t = 1; t <= 64; ++t) MakeTile16(VRAM + t * 16, (t - 1) & 7, (t - 1) >> 3);
    for (u32 y = 0; y < 32; ++y)
        for (u32 x = 0; x < 32; ++x) {
            const u32 r = Random();
            u32 kind = 3; /* grass */
            if (x >= 8 && x < 8 + CROPS && y >= 8 && y < 8 + CROPS)
                kind = 0; /* soil */
            else if ((x - 2) * (x - 2) + (y - 3) * (y - 3) < 9)
                kind = 5; /* the pond */
            kField[y * 32 + x] = (u16)((1 + kind + 8 * (r & 7)) | (u32)(6 + (r >> 3 & 3)) << 12);
        }
    MakeFontTiles(VRAM, FONT_TILE);
    HudPanel(kHud, 0, 1, FONT_TILE, HUD_BANK);
    HudText(kHud, 1, 0, "TIME", FONT_TILE, HUD_BANK);
    HudText(kHud, 20, 0, "SCORE", FONT_TILE, HUD_BANK);
    BGCNT(0) = (u16)(29 << 8 | 0); /* HUD */
    BGCNT(1) = (u16)(28 << 8 | 1); /* field */
}

static void MakeSprites(void) {
    SpritePalettes();
    MakeRoundSprite(0, 16, 16, 0);
    for (u32 n = 0; n < 128; ++n) Shadow[n * 4] = 0x0200; /* hidden */
    for (u32 n = 0; n < SPRITES; ++n) {
        Shadow[n * 4] = 0x0000;
        Shadow[n * 4 + 1] = 0x4000; /* 16 x 16 */
        Shadow[n * 4 + 2] = (u16)(n * 5 & 15) << 12;
    }
    for (u32 i = 0; i < 128 * 4; ++i) OAM[i] = Shadow[i];
}

/* A frame's work: the crops grow (one in sixteen a frame), a ripe one is
   harvested and shown in the map; the animals walk; the HUD counts. */
static u32 Score;
static void FrameWork(void) {
    ++Frame;
    for (u32 i = Frame & 15; i < CROPS * CROPS; i += 16) {
        u32 c = Crop[i] + 1 + (Random() & 1);
        if (c >= 40) {
            c = 0;
            ++Score;
        }
        Crop[i] = (u8)c;
        kField[(8 + i / CROPS) * 32 + 8 + i % CROPS] = (u16)((1 + (c >> 3 ? 3 : 0) + 8 * (c & 7)) | 6 << 12);
    }
    PlaceSprite(Shadow, 112 + (Sine[Frame & 255] >> 10), 72 + (Sine[(Frame + 64) & 255] >> 11));
    for (u32 n = 1; n < SPRITES; ++n)
        PlaceSprite(Shadow + n * 4, (n * 53 + Frame * (1 + (n & 1))) & 255, 24 + n * 10 + (Sine[(Frame * 2 + n * 20) & 255] >> 11));
    for (u32 i = 0; i < SPRITES * 4; ++i) OAM[i] = Shadow[i];
    BGHOFS(1) = (u16)(Sine[(Frame >> 1) & 255] >> 11);
    HudNumber(kHud, 6, 0, Frame / 60, 4, FONT_TILE, HUD_BANK);
    HudNumber(kHud, 26, 0, Score, 4, FONT_TILE, HUD_BANK);
}

int main(void) {
    BeginScene();
    MakeField();
    MakeSprites();
    DISPCNT = 0x1340; /* mode 0, BG0, BG1, sprites, 1D mapping */
    for (;;) {
        WaitForVBlank();
        FrameWork();
    }
    return 0;
}
