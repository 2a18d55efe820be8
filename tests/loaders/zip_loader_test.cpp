// Cartridge images inside ZIP archives (archives made at build time).
#include "core/machine/rom_image.h"
#include "tests/loaders/loader_test_util.h"
#include "tests/support/machine_fixture.h"

using loader_test::FixturePath;
using loader_test::Image;
using loader_test::ReadBytes;
using testing_support::CartPath;

TEST_F(LoaderTest, ZipTakesTheFirstEntryWithACartridgeName) {
    // The game as a plain file, against which the unpacked bytes are compared.
    const std::vector<u8> game = ReadBytes(CartPath("ramdata_dwarf4.gba"));
    struct Case {
        const char* archive;
        // The 192-byte archive holds just the start of the game, the shortest image accepted.
        // Likewise "name_127.zip" passes while "name_128.zip" is refused in the test further down.
        std::vector<u8> expected;
    } cases[] = {
        {"text_then_game.zip", game},        // readme.txt first, then game.GBA
        {"game_stored.zip", game},           // stored, not deflated
        {"duplicates_then_game.zip", game},  // two entries of one name before it
        {"name_127.zip", game},
        {"size_192.zip", std::vector<u8>(game.begin(), game.begin() + 192)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        RomImage rom;
        ASSERT_EQ(rom.Load(FixturePath(c.archive)), 0) << rom.error;
        EXPECT_EQ(Image(rom), c.expected);
        // The path is that of the archive, not of the entry inside it, so the backup name follows
        // the archive too.
        EXPECT_EQ(rom.path, FixturePath(c.archive));
        EXPECT_NE(rom.sram, nullptr);
        EXPECT_EQ(rom.elf, nullptr);
    }
}

TEST_F(LoaderTest, ZipEntryOfExactly32MegabytesLoads) {
    RomImage rom;
    ASSERT_EQ(rom.Load(FixturePath("size_32m.zip")), 0) << rom.error;
    EXPECT_EQ(rom.size, kMaxRomSize);
    // The header check shows that real data was unpacked, which the size alone would not.
    EXPECT_EQ(rom.HeaderOk(), 1);
}

// Each failure names its reason; "duplicates_only" must end (the walk never
// goes back to an earlier entry of the same name).
TEST_F(LoaderTest, BadArchivesFailWithAReason) {
    // Each reason is a fragment searched for in the message. The fragments keep two cases apart:
    // an archive without entries, and one whose entries have no cartridge name.
    const std::pair<const char*, const char*> cases[] = {
        {"bad_crc.zip", "CRC"},
        {"claims_more.zip", "ends early"},
        {"duplicates_only.zip", "holds no cartridge (no entry"},
        {"no_cartridge.zip", "holds no cartridge (no entry"},
        {"empty.zip", "the archive is empty: it holds no cartridge"},
        {"empty_commented.zip", "the archive is empty: it holds no cartridge"},
        {"name_128.zip", "128"},
        {"size_191.zip", "too short"},
        {"size_32m_plus1.zip", "32 MB"},
        {"truncated.zip", "not a ZIP"},
    };
    for (const auto& [archive, reason] : cases) {
        SCOPED_TRACE(archive);
        RomImage rom;
        EXPECT_EQ(rom.Load(FixturePath(archive)), -1);
        EXPECT_NE(rom.error.find(reason), std::string::npos) << rom.error;
        // Some failures, such as the wrong CRC, can be found only after unpacking, and even then
        // nothing may remain in the object.
        EXPECT_EQ(rom.data, nullptr);
        EXPECT_EQ(rom.size, 0u);
        EXPECT_EQ(rom.sram, nullptr);
    }
    // Checked once after all the archives, since a failed load must not log.
    EXPECT_TRUE(testing_support::RecordedLog().empty());
}
