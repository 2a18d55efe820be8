// The sample image, built by the kit's TavikPack from the kit's sample
// folder, boots in mirelo-headless: the reader shows the file list, opens a
// text and shows the picture. Each screen is pinned by a hash of the PNG's
// pixels (the same screens as the libmgba reference renders them); a few
// pixels are also checked by colour so that a failure says what went wrong.
#include <gtest/gtest.h>

#include "tests/pack/reader_screen.h"
#include "tests/support/machine_fixture.h"

using namespace pack_test;

namespace {

class ReaderBoot : public ReaderImage {
protected:
    void SetUp() override {
        ReaderImage::SetUp();
        const std::string listing = Pack(std::string(PACK_KIT_DIR) + "/FileSystem");
        ASSERT_EQ(Lines(listing).back(), "Error(s): 0  warning(s): 0") << listing;
    }
};

}  // namespace

TEST_F(ReaderBoot, ShowsTheFileList) {
    const Screen s = Shoot({}, 0);
    ASSERT_FALSE(s.rgb.empty());
    EXPECT_EQ(s.At555(120, 4), kBar);          // title bar
    EXPECT_EQ(s.At555(200, 152), kBar);        // status bar, after its text
    EXPECT_EQ(s.At555(120, 20), kSelected);    // "Guide", selected
    EXPECT_EQ(s.At555(120, 33), kBackground);  // "Pictures"
    EXPECT_TRUE(ShowsText(s, 1, 1, U"Guide", kFolderInk));
    EXPECT_TRUE(ShowsText(s, 1, 34, U"<DIR>", kFolderInk));
    EXPECT_EQ(s.hash, 0x0F56872C28395FCDull) << std::hex << s.hash;
}

TEST_F(ReaderBoot, OpensATextPage) {
    // Down, Down to "Stories", A to open it, A to open the story.
    const Screen s = Shoot({{kKeyDown, -10}, {kKeyDown}, {kKeyA}, {kKeyA}});
    ASSERT_FALSE(s.rgb.empty());
    EXPECT_EQ(s.At555(120, 155), kBar);
    EXPECT_TRUE(ShowsText(s, 0, 0, U"\\Stories\\The Lighthouse Keeper.txt", kBarInk));
    EXPECT_EQ(s.hash, 0x0C83E14538981EE5ull) << std::hex << s.hash;
}

TEST_F(ReaderBoot, ShowsThePicture) {
    // Down to "Pictures", A to open it, A to show the picture.
    const Screen s = Shoot({{kKeyDown, -10}, {kKeyA}, {kKeyA}});
    ASSERT_FALSE(s.rgb.empty());
    // 200 x 128 centred: black border, then the picture's sky.
    EXPECT_EQ(s.At(10, 80), 0x000000u);
    EXPECT_NE(s.At(30, 30), 0x000000u);
    EXPECT_EQ(s.hash, 0xACEA535D185E69BDull) << std::hex << s.hash;
}

// The base image ends before the file system and passes the header check.
TEST(ReaderImageFile, BaseImageFitsAndPassesTheHeaderCheck) {
    const std::vector<u8> base = ReadBytes(std::string(PACK_KIT_DIR) + "/res/TavikPack.rom");
    ASSERT_GE(base.size(), 0xC0u);
    EXPECT_LE(base.size(), 0x70000u);
    EXPECT_EQ(testing_support::MakeRom(base)->HeaderOk(), 1);
}
