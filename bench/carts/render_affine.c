/* Rendering benchmark: mode 2 with two rotating and zooming affine
   backgrounds (512x512 and 256x256, wrapping) and 64 turning affine sprites
   of 32x32, sixteen on every line (as many as the handheld draws on a line
   without dropping sprites). */
#include "render_scene.h"

void SceneFrame(u32 frame) {
    for (u32 bg = 2; bg < 4; ++bg) {
        const u32 a = bg == 2 ? frame : 256 - frame * 2;
        const s32 zoom = 256 + (Sin(frame / 2 + bg * 40) >> 7);
        const s32 c = (Cos(a) * zoom) >> 14, s = (Sin(a) * zoom) >> 14;
        BGPA(bg) = (u16)c;
        BGPB(bg) = (u16)-s;
        BGPC(bg) = (u16)s;
        BGPD(bg) = (u16)c;
        /* Rotate about the screen centre (120, 80) and the map point
           (frame, frame). */
        BGX(bg) = (u32)(((s32)frame << 8) - 120 * c + 80 * s) & 0x0FFFFFFF;
        BGY(bg) = (u32)(((s32)frame << 8) - 120 * s - 80 * c) & 0x0FFFFFFF;
    }
    for (u32 g = 0; g < 32; ++g) {
        const u32 a = frame * 3 + g * 8;
        OAM[g * 16 + 3] = (u16)(Cos(a) >> 6);
        OAM[g * 16 + 7] = (u16)(-(Sin(a) >> 6));
        OAM[g * 16 + 11] = (u16)(Sin(a) >> 6);
        OAM[g * 16 + 15] = (u16)(Cos(a) >> 6);
    }
}

int main(void) {
    WAITCNT = 0x0014;
    DISPCNT = 0x0080;
    BuildSine();
    for (u32 i = 0; i < 256; ++i) {
        PALETTE[i] = (u16)((i * 0x0C63 + (i >> 3)) & 0x7FFF);
        OBJ_PALETTE[i] = (u16)((i * 0x0421) & 0x7FFF);
    }
    /* 256 tiles of 256 colours in character block 0 (0x0000-0x3FFF). */
    for (u32 i = 0; i < 0x4000 / 2; ++i) {
        u32 r = Random();
        VRAM[i] = (u16)(((r & 0xF) ? r : 0) & 0xFFFF);
    }
    /* BG2: 512x512 map (64x64 byte entries, 4 KB) at 0x8000; BG3: 256x256
       (1 KB) at 0xA000. */
    for (u32 i = 0; i < 0x1000 / 2; ++i) VRAM[0x4000 + i] = (u16)Random();
    for (u32 i = 0; i < 0x400 / 2; ++i) VRAM[0x5000 + i] = (u16)Random();
    BGCNT(2) = 0x2000 | 0x8000 | (16 << 8) | 1; /* 512x512, wrap, screen block 16 */
    BGCNT(3) = 0x2000 | 0x4000 | (20 << 8) | 2; /* 256x256, wrap, screen block 20 */
    for (u32 i = 0; i < 0x8000 / 2; ++i) {
        u32 r = Random();
        VRAM[0x8000 + i] = (u16)((r & 3) ? r : 0);
    }
    for (u32 n = 0; n < 128; ++n) OAM[n * 4] = 0x0200; /* hidden */
    /* Eight rows of eight, 20 lines apart, so every line crosses two rows. */
    for (u32 n = 0; n < 64; ++n) {
        OAM[n * 4] = (u16)(0x0100 | ((n / 8) * 20));                       /* affine */
        OAM[n * 4 + 1] = (u16)(((n % 8) * 30) | ((n & 31) << 9) | 0x8000); /* 32x32 */
        OAM[n * 4 + 2] = (u16)((n * 16) | ((n & 3) << 12));
    }
    DISPCNT = 0x1C42; /* mode 2, BG2, BG3, sprites, 1D */
    RunScene();
    return 0;
}
