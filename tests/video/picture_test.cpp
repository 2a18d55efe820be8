// Whole pictures drawn by running cartridges: the public picture cartridges,
// pinned by checksums of frames checked by eye (and identical to the peer
// emulator's), the benchmark's game-like scenes, pinned the same way, and a
// mode-1 affine scene that must not change from frame to frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/machine/bios.h"
#include "core/machine/machine.h"
#include "core/machine/scheduler.h"
#include "tests/support/frame_output.h"
#include "tests/video/video_fixture.h"

namespace {

// FNV-1a over the 15-bit colours, low byte first.
u32 FrameChecksum() {
    u32 h = 2166136261u;
    const u16* p = &FrameBuffer[0][0];
    for (u32 i = 0; i < kScreenWidth * kScreenHeight; ++i) {
        const u16 v = p[i] & 0x7FFF;
        h = (h ^ (v & 0xFF)) * 16777619u;
        h = (h ^ (v >> 8)) * 16777619u;
    }
    return h;
}

class PictureTest : public VideoTest {
protected:
    // Loads the cartridge at path and runs `frames` frames; false when it
    // cannot be loaded.
    bool Run(const std::string& path, u32 frames) {
        auto rom = std::make_unique<RomImage>();
        if (rom->Load(path) != 0) return false;
        BiosImage.InstallBuiltinBios();
        InsertRom(rom.get());
        rom_ = std::move(rom);
        for (u32 i = 0; i < frames; ++i) Scheduler.RunFrameFn();
        return true;
    }
};

struct PublicPicture {
    const char* cart;
    u32 checksum;
};

TEST_F(PictureTest, PublicPictureCartridges) {
    // hello.gba: "Hello world!" in white on black; shades.gba: sixteen blue
    // columns from black to full blue; stripes.gba: vertical stripes in two
    // blue-greys.
    const PublicPicture pictures[] = {
        {"hello.gba", 0xC364AD0B},
        {"shades.gba", 0x11029DC5},
        {"stripes.gba", 0x6829CFC5},
    };
    for (const PublicPicture& p : pictures) {
        SCOPED_TRACE(p.cart);
        const std::string path = testing_support::TestRomPath(p.cart);
        if (path.empty()) GTEST_SKIP() << "public test cartridges not found";
        ASSERT_TRUE(Run(path, 9));
        const u32 ninth = FrameChecksum();
        Scheduler.RunFrameFn();
        const u32 tenth = FrameChecksum();
        EXPECT_EQ(tenth, ninth) << "the picture still changes\n"
                                << testing_support::SaveFrameForInspection(&FrameBuffer[0][0], p.cart);
        EXPECT_EQ(tenth, p.checksum) << testing_support::SaveFrameForInspection(&FrameBuffer[0][0], p.cart);
    }
}

TEST_F(PictureTest, GameLikeBenchmarkScenes) {
    // Frame 120 of the benchmark's game-like scenes, checked by eye:
    // game_sprites, 128 round sprites of every shape over two backgrounds
    // and a HUD line; game_scroll, three 512 x 512 layers in parallax under
    // a HUD; game_mode1, the turning track with clouds blended over it, cars
    // and the HUD; game_fighter, two fighters of round parts, health bars
    // and the timer over a stage of unique opaque tiles; game_layers, a
    // panel with three lines of text (the three opaque layers under it do
    // not show). They match the peer emulator's frames except where alpha
    // blending rounds a channel one step lower and where sprites of
    // different priorities overlap (this renderer draws them by priority).
    const PublicPicture scenes[] = {
        {"bench_game_sprites.gba", 0x592008D4},
        {"bench_game_scroll.gba", 0xD6FABEAF},
        {"bench_game_mode1.gba", 0x7ECE7682},
        {"bench_game_fighter.gba", 0x4A3F19E8},
        {"bench_game_layers.gba", 0xC6551931},
    };
    for (const PublicPicture& s : scenes) {
        SCOPED_TRACE(s.cart);
        ASSERT_TRUE(Run(std::string(MIRELO_BENCH_CART_DIR) + "/" + s.cart, 120));
        const u32 sum = FrameChecksum();
        EXPECT_EQ(sum, s.checksum);
        RunModeFrame();
        EXPECT_NE(FrameChecksum(), sum) << "the scene stands still";
    }
}

TEST_F(PictureTest, AffineSceneSwitchedOnMidFrameRepeatsEveryFrame) {
    ASSERT_TRUE(Run(testing_support::CartPath("affine_mode1.gba"), 3));
    std::vector<std::vector<u16>> frames;
    for (int i = 0; i < 4; ++i) {
        Scheduler.RunFrameFn();
        frames.emplace_back(&FrameBuffer[0][0], &FrameBuffer[0][0] + kScreenWidth * kScreenHeight);
    }
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_TRUE(testing_support::SameFrame(frames[i].data(), frames[0].data(), "frame" + std::to_string(i)));
    // Off above line 80; below it the reference points of line 80 are the
    // registers plus 80 steps: X 0x1234 + 80 * 0x40, Y 0x5600 + 80 * 0xF0,
    // map entry (4, 20), tile 9, grey 17.
    EXPECT_EQ(Px(79, 0), 0);
    EXPECT_EQ(Px(80, 0), 17 * 0x0421);
}

}  // namespace
