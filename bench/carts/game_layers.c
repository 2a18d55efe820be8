/* Game-like benchmark: four 256 x 256 text backgrounds whose tiles are
   opaque everywhere, as in a simple text demo that fills every map: a
   256-colour far layer, two 16-colour terrain layers above it, each
   scrolling at its own speed every frame, and on top a panel of the HUD
   font with a few words of text and a counter that changes every frame.
   Only the top layer is seen; the others lie wholly under it. */
#include "game_art.h"

#define FONT_TILE 100
#define TEXT_BANK 15

static volatile u16* const kText = VRAM + 24 * 0x400;   /* screen block 24 */
static volatile u16* const kNear = VRAM + 25 * 0x400;   /* 25 */
static volatile u16* const kMiddle = VRAM + 26 * 0x400; /* 26 */
static volatile u16* const kFar = VRAM + 27 * 0x400;    /* 27 */

/* The opaque terrain kinds of TerrainPixel. */
static const u8 kOpaque[6] = {0, 1, 2, 3, 5, 6};

static void MakeLayers(void) {
    TerrainPalettes(PALETTE);
    HudPalette(PALETTE, TEXT_BANK);
    PALETTE[0] = RGB15(31, 0, 31); /* never seen: every layer is opaque */
    /* Character block 0: 16-colour terrain tiles 1-64 and the font from
       tile 100 (its glyphs and the plain panel are opaque too); block 1:
       256-colour terrain tiles 1-127. */
    for (u32 t = 1; t <= 64; ++t) MakeTile16(VRAM + t * 16, (t - 1) & 7, (t - 1) >> 3);
    for (u32 t = 1; t < 128; ++t) MakeTile256(VRAM + 0x2000 + t * 32, (t - 1) & 7, (t - 1) >> 3);
    MakeFontTiles(VRAM, FONT_TILE);
    for (u32 y = 0; y < 32; ++y)
        for (u32 x = 0; x < 32; ++x) {
            const u32 r = Random();
            const u32 kind = kOpaque[((x >> 2) * 5 + (y >> 2) * 3) % 6];
            kFar[y * 32 + x] = (u16)((1 + kind + 8 * (r & 15)) | ((r >> 4) & 3) << 10);
            kMiddle[y * 32 + x] = (u16)((1 + kOpaque[(r >> 6) % 6] + 8 * ((r >> 9) & 7)) | ((r >> 12) & 3) << 10 | 6 << 12);
            kNear[y * 32 + x] = (u16)((1 + kOpaque[(x + y) % 6] + 8 * (r & 7)) | (10 + ((r >> 3) & 3)) << 12);
        }
    /* The text layer: the panel everywhere, a few words. */
    HudPanel(kText, 0, 32, FONT_TILE, TEXT_BANK);
    for (u32 y = 0; y < 32; ++y) kText[y * 32 + 30] = kText[y * 32 + 31] = kText[0];
    HudText(kText, 3, 4, "SCORE", FONT_TILE, TEXT_BANK);
    HudText(kText, 3, 8, "TIME", FONT_TILE, TEXT_BANK);
    HudText(kText, 3, 12, "LAP 1", FONT_TILE, TEXT_BANK);
    BGCNT(0) = (u16)(24 << 8 | 0);          /* text, priority 0 */
    BGCNT(1) = (u16)(25 << 8 | 1);          /* near */
    BGCNT(2) = (u16)(26 << 8 | 2);          /* middle */
    BGCNT(3) = (u16)(27 << 8 | 0x84 | 3);   /* far: 256 colours, character block 1 */
}

void SceneFrame(u32 frame) {
    BGHOFS(3) = (u16)frame;
    BGVOFS(3) = (u16)(frame >> 1);
    BGHOFS(2) = (u16)(frame * 2);
    BGVOFS(2) = (u16)(Sin(frame) >> 10);
    BGHOFS(1) = (u16)(frame * 3);
    BGVOFS(1) = (u16)-frame;
    HudNumber(kText, 10, 4, frame * 10, 6, FONT_TILE, TEXT_BANK);
    HudNumber(kText, 10, 8, frame / 60, 4, FONT_TILE, TEXT_BANK);
}

int main(void) {
    BeginScene();
    MakeLayers();
    SceneFrame(0);
    DISPCNT = 0x0F00; /* mode 0, BG0-3 */
    RunGameLoop();
    return 0;
}
