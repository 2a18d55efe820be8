/* Rendering benchmark: mode 3, a full-screen direct-colour bitmap with a
   small square moved across it every frame. */
#include "render_scene.h"

static u32 LastX, LastY;

static u16 Background(u32 x, u32 y) { return (u16)((x * 3 + y * 0x60) & 0x7FFF); }

static void Square(u32 x, u32 y, int clear) {
    for (u32 j = y; j < y + 16; ++j)
        for (u32 i = x; i < x + 16; ++i) VRAM[j * 240 + i] = clear ? Background(i, j) : 0x7FFF;
}

void SceneFrame(u32 frame) {
    Square(LastX, LastY, 1);
    LastX = (frame * 3) % 224;
    LastY = (frame * 2) % 144;
    Square(LastX, LastY, 0);
}

int main(void) {
    WAITCNT = 0x0014;
    DISPCNT = 0x0080;
    for (u32 y = 0; y < 160; ++y)
        for (u32 x = 0; x < 240; ++x) VRAM[y * 240 + x] = Background(x, y);
    DISPCNT = 0x0403;
    RunScene();
    return 0;
}
