/* Rendering benchmark: mode 0 with four scrolling text backgrounds of the
   four map sizes and both colour depths, BG0 alpha-blended over the other
   layers and the sprites, and 128 moving sprites of all shapes, mostly 8 and
   16 pixels with some of 32 and 64, some flipped, one in eight
   semi-transparent. */
#include "render_scene.h"

static u16 Oam[128 * 4];

void SceneFrame(u32 frame) {
    for (u32 n = 0; n < 4; ++n) {
        BGHOFS(n) = (u16)(frame * (n + 1));
        BGVOFS(n) = (u16)(frame * (3 - n) / 2);
    }
    for (u32 n = 0; n < 128; ++n) {
        u16* e = Oam + n * 4;
        const u32 x = (e[1] + 1 + (n & 3)) & 0x1FF;
        const u32 y = (e[0] + ((n & 4) ? 1 : 0)) & 0xFF;
        e[1] = (u16)((e[1] & 0xFE00) | x);
        e[0] = (u16)((e[0] & 0xFF00) | y);
        OAM[n * 4] = e[0];
        OAM[n * 4 + 1] = e[1];
    }
}

int main(void) {
    WAITCNT = 0x0014;
    DISPCNT = 0x0080;
    /* Palettes: a gradient for the backgrounds and the sprites. */
    for (u32 i = 0; i < 256; ++i) {
        PALETTE[i] = (u16)((i * 0x0421 + i * 7) & 0x7FFF);
        OBJ_PALETTE[i] = (u16)((0x7FFF - i * 0x0111) & 0x7FFF);
    }
    /* Character blocks 0 and 1: tiles with a quarter of transparent pixels. */
    for (u32 i = 0; i < 0x8000 / 2; ++i) {
        u32 r = Random();
        u32 v = r & 0xFFFF;
        if ((r & 3) == 0) v &= 0xF0F0;
        VRAM[i] = (u16)v;
    }
    /* Maps in screen blocks 16-31 (0x8000-0xFFFF): flips and banks. */
    for (u32 i = 0; i < 0x8000 / 2; ++i) VRAM[0x4000 + i] = (u16)(Random() & 0xFFFF);
    BGCNT(0) = 0x0000 | (16 << 8) | 0;          /* 256x256, 16 colours, priority 0 */
    BGCNT(1) = 0x4000 | (18 << 8) | 0x0004 | 1; /* 512x256, block 1, priority 1 */
    BGCNT(2) = 0x8000 | (20 << 8) | 0x0080 | 2; /* 256x512, 256 colours, priority 2 */
    BGCNT(3) = 0xC000 | (24 << 8) | 0x0004 | 3; /* 512x512, priority 3 */
    /* Sprite tiles. */
    for (u32 i = 0; i < 0x8000 / 2; ++i) {
        u32 r = Random();
        VRAM[0x8000 + i] = (u16)((r & 7) ? r : 0);
    }
    /* 128 sprites: every shape, mostly small, mixed priorities, 1 in 8
       semi-transparent, some flipped, some 256-colour. */
    static const u8 kSizes[8] = {0, 0, 1, 1, 1, 2, 2, 3};
    for (u32 n = 0; n < 128; ++n) {
        const u32 shape = n % 3, size = kSizes[(n / 3) & 7];
        u16 a0 = (u16)((Random() % 160) | (shape << 14));
        if ((n & 7) == 5) a0 |= 0x0400;
        if ((n & 15) == 9) a0 |= 0x2000;
        const u16 a1 = (u16)((Random() % 240) | (size << 14) | ((n & 3) << 12));
        const u16 a2 = (u16)((n * 16) & 0x3FF) | (u16)((n & 3) << 10) | (u16)((n & 15) << 12);
        Oam[n * 4] = a0;
        Oam[n * 4 + 1] = a1;
        Oam[n * 4 + 2] = a2;
        OAM[n * 4] = a0;
        OAM[n * 4 + 1] = a1;
        OAM[n * 4 + 2] = a2;
    }
    BLDCNT = 0x0001 | 0x0040 | 0x3E00; /* BG0 over the other layers, the sprites and the backdrop */
    BLDALPHA = 0x060A;
    DISPCNT = 0x1F40; /* mode 0, BG0-3, sprites, 1D mapping */
    RunScene();
    return 0;
}
