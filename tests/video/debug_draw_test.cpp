// The debugger's drawers: tile sheets, whole maps and single sprites.
#include <gtest/gtest.h>

#include <vector>

#include "core/machine/render_internal.h"
#include "tests/video/video_fixture.h"

namespace {

class DebugDrawTest : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        for (u32 i = 0; i < 256; ++i) BgColour(i, static_cast<u16>(0x1000 + i));
        for (u32 i = 0; i < 256; ++i) ObjColour(i, static_cast<u16>(0x2000 + i));
    }
};

TEST_F(DebugDrawTest, TileSheets) {
    std::vector<u16> sheet(128 * 256, 0xFFFF);
    // 16 colours, block 2: tile 17 is column 1, row 1 of the sheet.
    SetPixel16(0x8000, 17, 3, 5, 7);
    DrawTileSheet(sheet.data(), 0, 2, 4);
    EXPECT_EQ(sheet[(8 + 5) * 128 + 8 + 3], 0x1000 + 4 * 16 + 7);
    EXPECT_EQ(sheet[(8 + 5) * 128 + 8 + 2], 0x1000 + 4 * 16);  // index 0 in its colour
    // 256 colours: 256 tiles in the upper half, the lower half cleared.
    std::fill(sheet.begin(), sheet.end(), 0xFFFF);
    SetPixel256(0x4000, 255, 7, 7, 0xAB);
    DrawTileSheet(sheet.data(), 1, 1, 9);
    EXPECT_EQ(sheet[(15 * 8 + 7) * 128 + 15 * 8 + 7], 0x1000 + 0xAB);
    EXPECT_EQ(sheet[128 * 128], 0);
    EXPECT_EQ(sheet[128 * 256 - 1], 0);
}

TEST_F(DebugDrawTest, TextAndAffineMaps) {
    // 512x256 text map at 0x4000: column 40, row 2 lies in the right screen
    // block; its tile 3 is flipped horizontally, palette bank 2.
    SetPixel16(0, 3, 0, 1, 6);
    MapEntry(8 + 1, 2 * 32 + 8, static_cast<u16>(3 | 0x400 | (2 << 12)));
    std::vector<u16> map(512 * 256, 0xFFFF);
    DrawBgMap(map.data(), 512, 256, 0, 0, 0x4000, 0);
    EXPECT_EQ(map[(2 * 8 + 1) * 512 + 40 * 8 + 7], 0x1000 + 2 * 16 + 6);
    EXPECT_EQ(map[(2 * 8 + 1) * 512 + 40 * 8 + 0], 0x1000 + 2 * 16);
    EXPECT_EQ(map[0], 0x1000);
    // 128x128 affine map: byte entries, 256-colour tiles.
    std::fill(Vram + 0x4000, Vram + 0x5000, 0);
    Vram[0x4000 + 3 * 16 + 5] = 2;
    SetPixel256(0, 2, 4, 6, 0x55);
    std::vector<u16> affine(128 * 128, 0xFFFF);
    DrawBgMap(affine.data(), 128, 128, 1, 0, 0x4000, 0);
    EXPECT_EQ(affine[(3 * 8 + 6) * 128 + 5 * 8 + 4], 0x1000 + 0x55);
    // An offset at the end of video memory stays inside it.
    DrawBgMap(map.data(), 512, 512 / 2, 0, 1, 0x1FFF0, 3);
}

TEST_F(DebugDrawTest, OamSpriteByMapping) {
    // 16x16 16-colour sprite, tile 2: the lower-left tile is 34 with 2D
    // mapping and 4 with 1D mapping.
    std::memset(Vram + 0x10000 + 34 * 32, 0x33, 32);
    std::memset(Vram + 0x10000 + 4 * 32, 0x44, 32);
    const u8 entry[6] = {0x00, 0x00, 0x00, 0x40, 0x02, 0x50};  // square, size 1, tile 2, bank 5
    std::vector<u16> image(64 * 64, 0xEEEE);
    Io(kRegDispCnt, 0);
    DrawOamSprite(image.data(), entry);
    EXPECT_EQ(image[8 * 64], 0x2000 + 5 * 16 + 3);
    EXPECT_EQ(image[0], 0xEEEE);  // transparent pixels leave the buffer
    EXPECT_EQ(image[16 * 64], 0xEEEE);
    EXPECT_EQ(ObjMap1D, 0);
    Io(kRegDispCnt, 0x0040);
    DrawOamSprite(image.data(), entry);
    EXPECT_EQ(image[8 * 64], 0x2000 + 5 * 16 + 4);
    EXPECT_EQ(ObjMap1D, 1);
}

}  // namespace
