// The renderer over whole frames: affine reference points line by line and
// from frame to frame, writes to them in and outside HBlank, the debugger's
// compose calls, lines outside the screen and the palette copy.
#include <gtest/gtest.h>

#include <vector>

#include "core/machine/render_internal.h"
#include "core/machine/scheduler.h"
#include "tests/support/frame_output.h"
#include "tests/video/video_fixture.h"

namespace {

using Frame = std::vector<u16>;

Frame Snapshot() { return Frame(&FrameBuffer[0][0], &FrameBuffer[0][0] + kScreenWidth * kScreenHeight); }

class FrameTest : public VideoTest {
protected:
    // Mode 1, BG2 affine 128x128 without wrap: map row k is tile k + 1, all
    // of index k + 1, colour k + 1; so a line shows the map row it samples.
    void SetUp() override {
        VideoTest::SetUp();
        BgColour(0, 0x7FFF);
        for (u32 k = 0; k < 16; ++k) {
            FillTile256(0, k + 1, static_cast<u8>(k + 1));
            BgColour(k + 1, static_cast<u16>(k + 1));
            std::fill(Vram + 0x4000 + k * 16, Vram + 0x4000 + k * 16 + 16, static_cast<u8>(k + 1));
        }
        Io(kRegBg2Cnt, 0x0800);
        Io(kRegBg2Pa, 0x100);
        Io(kRegBg2Pb, 0);
        Io(kRegBg2Pc, 0);
        Io(kRegBg2Pd, 0x100);
        Io32(kRegBg2X, 0);
        Io32(kRegBg2Y, 0);
        Io(kRegDispCnt, 0x0401);
    }
    // The colour of a line that samples map row y (in pixels).
    static u16 RowColour(s32 y) { return (y >= 0 && y < 128) ? static_cast<u16>(y / 8 + 1) : 0x7FFF; }
};

TEST_F(FrameTest, ReferencesAdvanceLineByLine) {
    Io(kRegBg2Pd, 0x80);  // half a map row a line
    Io32(kRegBg2Y, 16 << 8);
    RunLcdFrame();
    for (u32 line = 0; line < kScreenHeight; ++line)
        ASSERT_EQ(Px(line, 0), RowColour(16 + static_cast<s32>(line) / 2)) << line;
    // PB shears: X moves one pixel a line.
    Io(kRegBg2Pd, 0x100);
    Io32(kRegBg2Y, 0);
    Io(kRegBg2Pb, 0x100);
    Io32(kRegBg2X, static_cast<u32>(-20 * 256) & 0x0FFFFFFF);
    RunLcdFrame();
    EXPECT_EQ(Px(0, 19), 0x7FFF);
    EXPECT_EQ(Px(0, 20), RowColour(0));
    EXPECT_EQ(Px(10, 9), 0x7FFF);
    EXPECT_EQ(Px(10, 10), RowColour(10));
}

TEST_F(FrameTest, BackgroundSwitchedOnMidFrameIsTheSameEveryFrame) {
    // BG2 is off on line 0 and switched on in the HBlank of line 79, off
    // again in the HBlank of line 159: its references must still start
    // from the registers each frame.
    Io(kRegDispCnt, 0x0001);
    auto hook = [](u32 line, bool hblank) {
        if (!hblank) return;
        if (line == 79) Io(kRegDispCnt, 0x0401);
        if (line == 159) Io(kRegDispCnt, 0x0001);
    };
    std::vector<Frame> frames;
    for (int i = 0; i < 3; ++i) {
        RunLcdFrame(hook);
        frames.push_back(Snapshot());
    }
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(frames[1], frames[2]);
    EXPECT_EQ(Px(80, 0), RowColour(80));
    EXPECT_EQ(Px(79, 0), 0x7FFF);
}

TEST_F(FrameTest, ReferenceWritesInHBlankTakeEffectOnTheNextLine) {
    // A write in the HBlank of line 50 shows on line 51; one in the drawing
    // period of line 50 waits for the next frame.
    auto hblankWrite = [](u32 line, bool hblank) {
        if (line == 50 && hblank) Write32(0x0400002C, 0);
    };
    RunLcdFrame(hblankWrite);
    EXPECT_EQ(Px(50, 0), RowColour(50));
    EXPECT_EQ(Px(51, 0), RowColour(0));
    EXPECT_EQ(Px(52, 0), RowColour(1));

    Io32(kRegBg2Y, 0);
    auto drawWrite = [](u32 line, bool hblank) {
        if (line == 50 && !hblank) Write32(0x0400002C, 100 << 8);
    };
    RunLcdFrame(drawWrite);
    EXPECT_EQ(Px(50, 0), RowColour(50));
    EXPECT_EQ(Px(51, 0), RowColour(51));
    RunLcdFrame();
    EXPECT_EQ(Px(0, 0), RowColour(100));
}

TEST_F(FrameTest, DebuggerComposeLeavesTheFrameUndisturbed) {
    Io(kRegBg2Pd, 0x80);
    Io(kRegMosaic, 0x0010);
    Io(kRegBg2Cnt, 0x0840);  // mosaic, so the latches are in play too
    RunLcdFrame();
    const Frame reference = Snapshot();

    static u16 image[kScreenHeight][kScreenWidth];
    auto screenWindow = [](u32 line, bool hblank) {
        if (line != 70 || !hblank) return;
        ScopedRendererState keep;
        for (u32 y = 0; y < kScreenHeight; ++y) {
            RenderLineDest = image[y];
            RenderLineNo = static_cast<u16>(y);
            ComposeTiledLine(1, 1, 1, 0, 1, 1, 1, 1);
            AdvanceComposeRefs();
        }
    };
    RunLcdFrame(screenWindow);
    EXPECT_TRUE(testing_support::SameFrame(Snapshot().data(), reference.data(), "after-debugger-compose"));
    // Moving the references on after each line, the debugger's picture is
    // the machine's, row by row (mosaic included).
    for (u32 y = 0; y < kScreenHeight; ++y)
        for (u32 x = 0; x < kScreenWidth; ++x)
            ASSERT_EQ(image[y][x] & 0x7FFF, reference[y * kScreenWidth + x] & 0x7FFF) << y << "," << x;

    // Without the guard the frame goes on from the debugger's references.
    auto unguarded = [](u32 line, bool hblank) {
        if (line != 70 || !hblank) return;
        for (u32 y = 0; y < kScreenHeight; ++y) {
            RenderLineDest = image[y];
            RenderLineNo = static_cast<u16>(y);
            ComposeTiledLine(1, 1, 1, 0, 1, 1, 1, 1);
        }
    };
    RunLcdFrame(unguarded);
    EXPECT_NE(Snapshot(), reference);
}

TEST_F(FrameTest, LinesOutsideTheScreenDrawNothing) {
    for (u32 y = 0; y < kScreenHeight; ++y)
        for (u32 x = 0; x < kScreenWidth; ++x) FrameBuffer[y][x] = static_cast<u16>(x + y);
    const Frame before = Snapshot();
    for (u16 line : {160, 200, 227, 0xFFFF}) {
        IoSet16(kRegVCount, line);
        Io(kRegDispCnt, 0x0401);
        RenderLine();
        RenderBlankLine();
        Io(kRegDispCnt, 0x0481);
        LcdHBlank();
    }
    EXPECT_TRUE(testing_support::SameFrame(Snapshot().data(), before.data(), "after-lines-outside"));
}

TEST_F(FrameTest, FramesRunThroughTheMachineRenderEveryLine) {
    Io(kRegDispCnt, 0x0403);
    for (u32 y = 0; y < kScreenHeight; ++y)
        for (u32 x = 0; x < kScreenWidth; ++x) StoreLe16(Vram + (y * 240 + x) * 2, static_cast<u16>(x ^ (y << 5)));
    RunFrame();  // the first frame after reset ends at once
    RunFrame();
    for (u32 y = 0; y < kScreenHeight; ++y)
        for (u32 x = 0; x < kScreenWidth; ++x) ASSERT_EQ(Px(y, x), (x ^ (y << 5)) & 0x7FFF) << x << "," << y;
}

TEST_F(FrameTest, PaletteCopyFollowsPaletteRam) {
    Write16(0x05000004, 0xFFFF);
    EXPECT_EQ(PaletteCopy[2], 0x7FFF);
    StoreLe16(PaletteRam + 0x202, 0x8123);  // behind the handlers' back, as a savestate load does
    RebuildPaletteCopy();
    EXPECT_EQ(PaletteCopy[257], 0x0123);
    EXPECT_EQ(ObjPalette[1], 0x0123);
    EXPECT_EQ(BgPalette[2], 0x7FFF);
}

}  // namespace
