// A scene whose picture changes every frame, as in a game's fighting scene:
// a checkered background scrolling diagonally, one of its colours and one
// of its tiles redrawn every frame, and a 16x16 sprite walking across the
// screen. It runs one pass per frame, synchronised on the LCD line counter,
// and never ends.
#define REG_DISPCNT (*(volatile unsigned short*)0x04000000)
#define REG_VCOUNT (*(volatile unsigned short*)0x04000006)
#define REG_BG0CNT (*(volatile unsigned short*)0x04000008)
#define REG_BG0HOFS (*(volatile unsigned short*)0x04000010)
#define REG_BG0VOFS (*(volatile unsigned short*)0x04000012)
#define BG_PALETTE ((volatile unsigned short*)0x05000000)
#define OBJ_PALETTE ((volatile unsigned short*)0x05000200)
#define BG_TILES ((volatile unsigned int*)0x06000000)
#define BG_MAP ((volatile unsigned short*)0x0600F800)  // screen block 31
#define OBJ_TILES ((volatile unsigned int*)0x06010000)
#define OAM ((volatile unsigned short*)0x07000000)

static void WaitForNextFrame(void) {
    while (REG_VCOUNT >= 160) {
    }
    while (REG_VCOUNT < 160) {
    }
}

int main(void) {
    // Tile 1 all colour 1, tile 2 all colour 2 (4 bits a pixel); the map
    // a checkerboard of the two.
    for (int i = 0; i < 8; ++i) {
        BG_TILES[8 + i] = 0x11111111u;
        BG_TILES[16 + i] = 0x22222222u;
    }
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) BG_MAP[y * 32 + x] = (unsigned short)(1 + ((x + y) & 1));
    BG_PALETTE[1] = 0x7C00;
    BG_PALETTE[2] = 0x03E0;
    // The sprite: four tiles of colour 1 (1D mapping), 16x16, its palette's
    // colour 1 white.
    for (int i = 0; i < 32; ++i) OBJ_TILES[i] = 0x11111111u;
    OBJ_PALETTE[1] = 0x7FFF;
    for (int i = 1; i < 128; ++i) OAM[i * 4] = 0x0200;  // the others hidden
    REG_BG0CNT = (unsigned short)(31 << 8);
    REG_DISPCNT = 0x1140;  // mode 0, 1D sprites, background 0 and sprites on

    for (unsigned frame = 0;; ++frame) {
        WaitForNextFrame();
        REG_BG0HOFS = (unsigned short)(frame & 0x1FF);
        REG_BG0VOFS = (unsigned short)((frame >> 1) & 0x1FF);
        BG_PALETTE[1] = (unsigned short)((frame * 37) & 0x7FFF);
        BG_TILES[8 + (frame & 7)] = 0x11111111u ^ (frame * 0x01010101u);
        OAM[0] = (unsigned short)(40 + (frame & 63));        // y, square
        OAM[1] = (unsigned short)(0x4000 | (frame % 240));  // x, 16x16
        OAM[2] = 0;                                         // tile 0
    }
}
