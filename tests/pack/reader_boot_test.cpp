// The sample image, built by the kit's TavikPack from the kit's sample
// folder, boots in mirelo-headless: the reader shows the file list, opens a
// text and shows the picture. Each screen is pinned by a hash of the PNG's
// pixels (the same screens as the libmgba reference renders them); a few
// pixels are also checked by colour so that a failure says what went wrong.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>

#include "tests/pack/pack_fixture.h"
#include "tests/support/machine_fixture.h"

using namespace pack_test;
namespace fs = std::filesystem;

namespace {

struct Screen {
    std::vector<u8> rgb;  // 240 x 160 x 3
    u64 hash = 0;
    u32 At(int x, int y) const {
        const u8* p = &rgb[static_cast<size_t>((y * 240 + x) * 3)];
        return (u32{p[0]} << 16) | (u32{p[1]} << 8) | p[2];
    }
};

Screen ReadScreen(const std::string& path) {
    Screen s;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << "cannot read " << path;
        return s;
    }
    image.format = PNG_FORMAT_RGB;
    EXPECT_EQ(image.width, 240u);
    EXPECT_EQ(image.height, 160u);
    s.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, s.rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << "cannot decode " << path;
        s.rgb.clear();
        return s;
    }
    s.hash = 0xCBF29CE484222325ull;  // FNV-1a
    for (u8 b : s.rgb) s.hash = (s.hash ^ b) * 0x100000001B3ull;
    return s;
}

// The 5-bit red, green and blue of a screen pixel (the PNG widens them).
u32 To555(u32 rgb) { return ((rgb >> 19) & 0x1F) << 10 | ((rgb >> 11) & 0x1F) << 5 | ((rgb >> 3) & 0x1F); }
constexpr u32 Channels(u32 r, u32 g, u32 b) { return r << 10 | g << 5 | b; }

class ReaderBoot : public ::testing::Test {
protected:
    void SetUp() override {
        // A private copy of the kit's program folder: TavikPack keeps its
        // temporary files beside itself.
        const fs::path res = fs::path(PACK_KIT_DIR) / "res";
        fs::copy(res, tmp_.Path("res"), fs::copy_options::recursive);
        const RunResult r = RunProgram({tmp_.Path("res/TavikPack"), std::string(PACK_KIT_DIR) + "/FileSystem", image_});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        ASSERT_EQ(Lines(r.out).back(), "Error(s): 0  warning(s): 0") << r.out << r.err;
    }

    Screen Shoot(const std::string& keys, int frames) {
        const std::string png = tmp_.Path("screen" + std::to_string(++shots_) + ".png");
        std::vector<std::string> argv = {testing_support::HeadlessProgram(), image_, "--frames", std::to_string(frames),
                                         "--png", png};
        if (!keys.empty()) argv.insert(argv.end(), {"--keys", keys});
        const RunResult r = RunProgram(argv);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return ReadScreen(png);
    }

    TempDir tmp_;
    const std::string image_ = tmp_.Path("sample.gba");
    int shots_ = 0;
};

// The reader's colours.
constexpr u32 kBackground = Channels(2, 3, 8);
constexpr u32 kBar = Channels(6, 9, 18);
constexpr u32 kSelected = Channels(10, 16, 28);
constexpr u32 kFolderInk = Channels(31, 27, 12);

}  // namespace

TEST_F(ReaderBoot, ShowsTheFileList) {
    const Screen s = Shoot("", 30);
    ASSERT_FALSE(s.rgb.empty());
    EXPECT_EQ(To555(s.At(120, 4)), kBar);          // title bar
    EXPECT_EQ(To555(s.At(200, 155)), kBar);        // status bar, after its text
    EXPECT_EQ(To555(s.At(120, 12)), kSelected);    // "Guide", selected
    EXPECT_EQ(To555(s.At(120, 20)), kBackground);  // "Pictures"
    // The "G" of "Guide": ink in the folder colour at its left stroke.
    EXPECT_EQ(To555(s.At(6, 10)), kFolderInk);
    EXPECT_EQ(s.hash, 0x83D5EA1C590F62A5ull) << std::hex << s.hash;
}

TEST_F(ReaderBoot, OpensATextPage) {
    // Down, Down to "Stories", A to open it, A to open the story.
    const Screen s = Shoot("0x80@20,0@22,0x80@30,0@32,0x1@40,0@42,0x1@50,0@52", 70);
    ASSERT_FALSE(s.rgb.empty());
    EXPECT_EQ(To555(s.At(120, 155)), kBar);
    EXPECT_EQ(s.hash, 0x622C921BC225C985ull) << std::hex << s.hash;
}

TEST_F(ReaderBoot, ShowsThePicture) {
    // Down to "Pictures", A to open it, A to show the picture.
    const Screen s = Shoot("0x80@20,0@22,0x1@30,0@32,0x1@40,0@42", 60);
    ASSERT_FALSE(s.rgb.empty());
    // 200 x 128 centred: black border, then the picture's sky.
    EXPECT_EQ(s.At(10, 80), 0x000000u);
    EXPECT_NE(s.At(30, 30), 0x000000u);
    EXPECT_EQ(s.hash, 0xACEA535D185E69BDull) << std::hex << s.hash;
}

// The base image ends before the file system and passes the header check.
TEST(ReaderImage, BaseImageFitsAndPassesTheHeaderCheck) {
    const std::vector<u8> base = ReadBytes(std::string(PACK_KIT_DIR) + "/res/TavikPack.rom");
    ASSERT_GE(base.size(), 0xC0u);
    EXPECT_LE(base.size(), 0x70000u);
    EXPECT_EQ(testing_support::MakeRom(base)->HeaderOk(), 1);
}
