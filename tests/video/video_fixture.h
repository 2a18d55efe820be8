// Fixture for pixel tests of the renderer: a reset machine whose video
// memory, palette, OAM and registers the tests set directly, lines rendered
// on demand, and a whole frame driven through the LCD's own line events.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/machine/io.h"
#include "core/machine/lcd.h"
#include "core/machine/memory.h"
#include "core/machine/renderer.h"
#include "tests/support/machine_fixture.h"

class VideoTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        IoSet16(kRegDispCnt, 0);
    }

public:
    static constexpr u32 kOamBase = 0x07000000;
    static void Io(u32 offset, u16 value) { IoSet16(offset, value); }
    static void Io32(u32 offset, u32 value) { IoSet32(offset, value); }
    // Through the palette's write handler, which keeps PaletteCopy.
    static void BgColour(u32 index, u16 colour) { Write16(0x05000000 + index * 2, colour); }
    static void ObjColour(u32 index, u16 colour) { Write16(0x05000200 + index * 2, colour); }

    // 16-colour tile `tile` of the character block at `base` (an offset in
    // video memory), every pixel `index`.
    static void FillTile16(u32 base, u32 tile, u8 index) {
        std::memset(Vram + base + tile * 32, index | (index << 4), 32);
    }
    static void FillTile256(u32 base, u32 tile, u8 index) { std::memset(Vram + base + tile * 64, index, 64); }
    static void SetPixel16(u32 base, u32 tile, u32 col, u32 row, u8 index) {
        u8& pair = Vram[base + tile * 32 + row * 4 + col / 2];
        pair = (col & 1) ? static_cast<u8>((pair & 0x0F) | (index << 4)) : static_cast<u8>((pair & 0xF0) | index);
    }
    static void SetPixel256(u32 base, u32 tile, u32 col, u32 row, u8 index) {
        Vram[base + tile * 64 + row * 8 + col] = index;
    }
    // Text map entry i of the map at screen block `block`.
    static void MapEntry(u32 block, u32 i, u16 entry) { StoreLe16(Vram + block * 0x800 + i * 2, entry); }
    static void FillMap(u32 block, u16 entry, u32 count = 1024) {
        for (u32 i = 0; i < count; ++i) MapEntry(block, i, entry);
    }
    // Sprites are written through OAM's write handlers, as a program's
    // stores reach it.
    static void Sprite(u32 n, u16 a0, u16 a1, u16 a2) {
        Write16(kOamBase + n * 8, a0);
        Write16(kOamBase + n * 8 + 2, a1);
        Write16(kOamBase + n * 8 + 4, a2);
    }
    static void SpriteAffine(u32 group, s16 pa, s16 pb, s16 pc, s16 pd) {
        const s16 p[4] = {pa, pb, pc, pd};
        for (u32 k = 0; k < 4; ++k) Write16(kOamBase + 32 * group + 8 * k + 6, static_cast<u16>(p[k]));
    }
    // Hides every sprite (a regular sprite with the disable bit).
    static void HideAllSprites() {
        for (u32 n = 0; n < 128; ++n) Sprite(n, 0x0200, 0, 0);
    }

    // Renders one line as the LCD does at the start of its HBlank.
    static void Draw(u32 line) {
        IoSet16(kRegVCount, static_cast<u16>(line));
        RenderLine();
    }
    static u16 Px(u32 line, u32 x) { return FrameBuffer[line][x] & 0x7FFF; }
    static u16 Raw(u32 line, u32 x) { return FrameBuffer[line][x]; }

    // One whole frame through the LCD's events; hook(line, inHBlank) runs in
    // the drawing period and in the HBlank of every visible line.
    static void RunLcdFrame(const std::function<void(u32, bool)>& hook = nullptr) {
        LcdLastLine();
        for (u32 line = 0; line < kScreenHeight; ++line) {
            if (hook) hook(line, false);
            LcdHBlank();
            if (hook) hook(line, true);
            Lcd.NextLineFn();
        }
        while (IoGet16(kRegVCount) != kLcdLines - 1) LcdVBlankLine();
    }
};
