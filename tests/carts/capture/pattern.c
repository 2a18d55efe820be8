// A still picture in mode 3 for the capture tests: each pixel's red, green
// and blue come from its column, its row and their sum, so every row and
// column differs; the top-left pixel is pure red (0x001F) and the
// bottom-left one pure blue (0x7C00).
#define REG_DISPCNT (*(volatile unsigned short*)0x04000000)
#define VRAM ((volatile unsigned short*)0x06000000)

int main(void) {
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x)
            VRAM[y * 240 + x] = (unsigned short)((x >> 3) | ((y >> 3) << 5) | ((((x + y) >> 4) & 31) << 10));
    VRAM[0] = 0x001F;
    VRAM[159 * 240] = 0x7C00;
    REG_DISPCNT = 0x0403;  // mode 3, background 2
    return 0;
}
