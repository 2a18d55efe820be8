// RomImage: raw images, loader choice by name, bad input, the log rule,
// blank images, the backup name and the header check.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/machine/backup.h"
#include "core/machine/elf_image.h"
#include "core/machine/log.h"
#include "core/machine/machine.h"
#include "core/machine/memory.h"
#include "core/machine/rom_image.h"
#include "tests/loaders/loader_test_util.h"
#include "tests/support/machine_fixture.h"

using loader_test::FixturePath;
using loader_test::ReadBytes;
using testing_support::CartPath;
using testing_support::RecordedLog;
using testing_support::WriteBytes;

namespace {

// Returns a copy of the recorded lines. Tests that need to change the log call RecordedLog()
// itself, which gives access to the live list.
std::vector<std::string> Log() { return RecordedLog(); }

// A sparse file of the given size (no disk blocks for the zeros).
void MakeSparse(const std::string& path, off_t size) {
    // O_TRUNC drops any earlier content, so the final length comes from ftruncate alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // An ASSERT in a helper returns from the helper only, so after a failure here the calling test
    // still goes on to its own Load and fails there.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

}  // namespace

TEST_F(LoaderTest, RawImageIsReadWholeAndPaddedWithAGuardTail) {
    const std::string path = temp_.Path("odd.gba");
    // 193 bytes is one more than the 192-byte header and no multiple of four, so both the padding
    // and the place of the guard word get tested.
    const std::vector<u8> bytes = testing_support::Pattern(193, 7);
    WriteBytes(path, bytes);
    RomImage rom;
    ASSERT_EQ(rom.Load(path), 0) << rom.error;
    EXPECT_EQ(rom.size, 193u);
    std::vector<u8> padded = bytes;
    // 193 rounds up to 196, the next multiple of four. The three bytes added are zero, yet
    // rom.size still reports 193.
    padded.resize(196, 0);
    EXPECT_EQ(std::vector<u8>(rom.data, rom.data + 196), padded);
    // The guard word follows the padding, not the last byte of the file, so it stays word-aligned.
    EXPECT_EQ(LoadLe32(rom.data + 196), kGuardWord);
    EXPECT_EQ(rom.path, path);
    EXPECT_EQ(rom.backupPath, temp_.Path("odd.sav"));
    ASSERT_NE(rom.sram, nullptr);
    ASSERT_NE(rom.eeprom, nullptr);
    // Both backup objects must carry the path derived from the image name, whichever kind the
    // cartridge turns out to use.
    EXPECT_EQ(rom.sram->Path, rom.backupPath);
    EXPECT_EQ(rom.eeprom->Path, rom.backupPath);
    EXPECT_EQ(rom.elf, nullptr);
    EXPECT_TRUE(rom.error.empty());
    EXPECT_EQ(Log(), (std::vector<std::string>{"Rom loaded : " + path}));
}

TEST_F(LoaderTest, ImageOfExactly32MegabytesLoads) {
    const std::string path = temp_.Path("full.bin");
    // The largest size accepted. The bad-input test below uses one byte more and expects a
    // refusal.
    MakeSparse(path, kMaxRomSize);
    RomImage rom;
    ASSERT_EQ(rom.Load(path), 0) << rom.error;
    EXPECT_EQ(rom.size, kMaxRomSize);
    // The guard word lies beyond the largest image, so the buffer must be longer than kMaxRomSize
    // even when the image fills it.
    EXPECT_EQ(LoadLe32(rom.data + kMaxRomSize), kGuardWord);
}

// The loader is chosen by the last four characters of the path alone.
TEST_F(LoaderTest, LoaderIsChosenByTheLastFourCharactersIgnoringCase) {
    // The same archive bytes are saved under several names. The resulting size shows which loader
    // ran: the game's size when the archive was unpacked, the archive's own length when it was
    // taken as a raw image.
    const std::vector<u8> zip = ReadBytes(FixturePath("text_then_game.zip"));
    const std::vector<u8> elf = ReadBytes(CartPath("layout.elf"));
    const std::vector<u8> game = ReadBytes(CartPath("ramdata_dwarf4.gba"));
    struct Case {
        const char* name;
        // Points at the vectors above, which must outlive the loop.
        const std::vector<u8>* content;
        // "PROG.ELF" gives 0x230 bytes, the image the ELF loader builds, while "prog.elf.bin"
        // holds the same content but keeps the full length of the file.
        u32 expectedSize;
        bool elfLoader;
    } cases[] = {
        {"GAME.Zip", &zip, static_cast<u32>(game.size()), false},
        {"game.zip.gba", &zip, static_cast<u32>(zip.size()), false},
        {"game.gba.txt", &zip, static_cast<u32>(zip.size()), false},
        {"PROG.ELF", &elf, 0x230, true},
        {"prog.elf.bin", &elf, static_cast<u32>(elf.size()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = temp_.Path(c.name);
        WriteBytes(path, *c.content);
        RomImage rom;
        ASSERT_EQ(rom.Load(path), 0) << rom.error;
        EXPECT_EQ(rom.size, c.expectedSize);
        // A raw or zipped image leaves elf null, so the pointer also tells which loader was used.
        EXPECT_EQ(rom.elf != nullptr, c.elfLoader);
    }
}

// Every bad input fails with a reason, leaves the object empty, logs
// nothing and leaves the log and ClearLogOnLoad alone.
TEST_F(LoaderTest, BadInputFailsCleanlyWithAReason) {
    WriteBytes(temp_.Path("empty.gba"), {});
    // One byte under the 192-byte header, the smallest length a cartridge may have.
    WriteBytes(temp_.Path("short.gba"), std::vector<u8>(191, 0));
    std::filesystem::create_directory(temp_.Path("folder.gba"));
    std::filesystem::create_directory(temp_.Path("folder.zip"));
    std::filesystem::create_directory(temp_.Path("folder.elf"));
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here. Load has
    // to refuse a pipe without waiting, and a regression would show as a hanging test rather than
    // a failed check.
    ASSERT_EQ(::mkfifo(temp_.Path("pipe.gba").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(temp_.Path("pipe.zip").c_str(), 0644), 0);
    // One byte over the limit. The file is sparse, so it takes almost no disk space.
    MakeSparse(temp_.Path("huge.gba"), off_t{kMaxRomSize} + 1);
    const std::string text = "This is a text file, not an executable.\n";
    WriteBytes(temp_.Path("notes.elf"), std::vector<u8>(text.begin(), text.end()));
    WriteBytes(temp_.Path("notes.zip"), std::vector<u8>(text.begin(), text.end()));
    WriteBytes(temp_.Path("empty.elf"), {});
    WriteBytes(temp_.Path("empty.zip"), {});
    // The list ends with two paths that are bad in themselves: an empty one and one a single
    // character longer than kMaxRomPath. The others name files, folders or pipes that are
    // unusable, and one that does not exist.
    const std::vector<std::string> paths = {
        temp_.Path("empty.gba"),      temp_.Path("short.gba"),     temp_.Path("folder.gba"),
        temp_.Path("folder.zip"),     temp_.Path("folder.elf"),    temp_.Path("pipe.gba"),
        temp_.Path("pipe.zip"),       temp_.Path("huge.gba"),      temp_.Path("notes.elf"),
        temp_.Path("notes.zip"),      temp_.Path("empty.elf"),     temp_.Path("empty.zip"),
        temp_.Path("missing.gba"),    FixturePath("truncated.zip"), FixturePath("truncated.elf"),
        FixturePath("bad_magic.elf"), FixturePath("bad_text.elf"),  "",
        std::string(kMaxRomPath + 1, 'x'),
    };
    // With the flag at 1, a successful load empties the log and a failed one must not. This is
    // what makes the count after the loop meaningful.
    SetClearLogOnLoad(1);
    for (const std::string& path : paths) {
        // Cuts the over-long path to a readable length in failure messages.
        SCOPED_TRACE(path.substr(0, 80));
        RomImage rom;
        EXPECT_EQ(rom.Load(path), -1);
        EXPECT_FALSE(rom.error.empty());
        EXPECT_EQ(rom.data, nullptr);
        EXPECT_EQ(rom.size, 0u);
        EXPECT_EQ(rom.sram, nullptr);
        EXPECT_EQ(rom.eeprom, nullptr);
        EXPECT_EQ(rom.elf, nullptr);
        EXPECT_TRUE(rom.path.empty());
        // A failed object can still take a good cartridge.
        EXPECT_EQ(rom.Load(CartPath("ramdata_dwarf4.gba")), 0) << rom.error;
        // Removes the lines of the good load, so that the final check for an empty log sees only
        // what failed loads wrote.
        RecordedLog().clear();
    }
    // One call for each path, made by the good load of that round. A failed load that emptied the
    // log too would raise the count, and one that reset the flag would lower it.
    EXPECT_EQ(testing_support::ClearLogCalls(), static_cast<int>(paths.size()));

    RomImage rom;
    // A successful load sets the flag to 1, so starting from 0 shows that the failures below leave
    // it alone.
    SetClearLogOnLoad(0);
    EXPECT_EQ(rom.Load(temp_.Path("folder.gba")), -1);
    EXPECT_NE(rom.error.find("folder"), std::string::npos) << rom.error;
    for (const char* empty : {"empty.gba", "empty.zip", "empty.elf"}) {
        // One object goes through all these failures in turn, and each error text must replace the
        // one before it.
        EXPECT_EQ(rom.Load(temp_.Path(empty)), -1);
        EXPECT_EQ(rom.error, "the file is empty") << empty;
    }
    EXPECT_EQ(rom.Load(temp_.Path("short.gba")), -1);
    EXPECT_EQ(rom.error, "the file is too short for a cartridge (191 bytes, under the 192-byte header)");
    EXPECT_EQ(rom.Load(temp_.Path("huge.gba")), -1);
    EXPECT_NE(rom.error.find("32 MB"), std::string::npos) << rom.error;
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(ClearLogOnLoad, 0);
}

TEST_F(LoaderTest, AnObjectHoldingACartridgeIsNotLoadedAgain) {
    RomImage rom;
    ASSERT_EQ(rom.Load(CartPath("ramdata_dwarf4.gba")), 0);
    // The pointers are kept to compare identity, not content: a refused load must neither free nor
    // replace the buffer or the backup object.
    const u8* data = rom.data;
    Sram* sram = rom.sram;
    // The second cartridge is a good one, so the refusal comes from the state of the object and
    // not from the file.
    EXPECT_EQ(rom.Load(CartPath("counter.gba")), -1);
    EXPECT_EQ(rom.CreateBlank(0x8000), -1);
    EXPECT_EQ(rom.data, data);
    EXPECT_EQ(rom.sram, sram);
    EXPECT_EQ(rom.path, CartPath("ramdata_dwarf4.gba"));
}

// The log is emptied on every load after the first, once the image is in
// place; cartridge lines appear in fast mode too.
TEST_F(LoaderTest, LoadsAfterTheFirstEmptyTheLogFirst) {
    RomImage first;
    ASSERT_EQ(first.Load(CartPath("ramdata_dwarf4.gba")), 0);
    // The first load raises the flag for later loads but does not empty the log itself.
    EXPECT_EQ(testing_support::ClearLogCalls(), 0);
    EXPECT_EQ(ClearLogOnLoad, 1);
    // Planted so that its absence after the second load proves the log was emptied.
    RecordedLog().push_back("older line");

    RomImage second;
    ASSERT_EQ(second.Load(CartPath("ramdata_dwarf4.elf")), 0);
    EXPECT_EQ(testing_support::ClearLogCalls(), 1);
    // Both lines survive the clearing, so they have to be logged after it. Logging "ELF file
    // detected" while still parsing the file would lose it.
    EXPECT_EQ(Log(), (std::vector<std::string>{"ELF file detected", "Rom loaded : " + CartPath("ramdata_dwarf4.elf")}));

    SetClearLogOnLoad(0);  // as a backup save leaves it
    RomImage blank;
    ASSERT_EQ(blank.CreateBlank(0x8000), 0);
    // The count stays at 1 because the flag was 0. Creating the blank image then sets the flag
    // again, as a load does.
    EXPECT_EQ(testing_support::ClearLogCalls(), 1);
    EXPECT_EQ(ClearLogOnLoad, 1);

    // With all seven flags at 0 even the cartridge lines are left out.
    SetLogFlags(0, 0, 0, 0, 0, 0, 0);
    RecordedLog().clear();
    RomImage quiet;
    ASSERT_EQ(quiet.Load(CartPath("counter.gba")), 0);
    EXPECT_TRUE(Log().empty());
}

TEST_F(LoaderTest, BlankImage) {
    RomImage rom;
    // The argument counts bits: 0x8000 / 8 gives the 4096 bytes checked below.
    ASSERT_EQ(rom.CreateBlank(0x8000), 0);
    EXPECT_EQ(rom.size, 4096u);
    EXPECT_EQ(rom.path, "New rom");
    // "New rom" does not end in a four-character extension, yet the backup is "New.sav" and not
    // "New rom.sav": a blank image has a fixed backup name.
    EXPECT_EQ(rom.backupPath, "New.sav");
    ASSERT_NE(rom.sram, nullptr);
    EXPECT_EQ(rom.sram->Path, "New.sav");
    ASSERT_NE(rom.eeprom, nullptr);
    EXPECT_EQ(Log(), (std::vector<std::string>{"New rom 32 mbits"}));
    EXPECT_EQ(LoadLe32(rom.data + 4096), kGuardWord);

    RomImage tooBig;
    // 0xFFFFFFF8 bits are 0x1FFFFFFF bytes, far above 32 MB. The refusal must leave no buffer and
    // no backup object behind.
    EXPECT_EQ(tooBig.CreateBlank(0xFFFFFFF8u), -1);
    EXPECT_EQ(tooBig.data, nullptr);
    EXPECT_EQ(tooBig.sram, nullptr);
}

TEST(BackupFileNameTest, LastFourCharactersBecomeSav) {
    // A path of four characters or fewer gives no name at all, so "a.gb" yields an empty string
    // while "x.gba", one character longer, yields "x.sav". The comparison with the cartridge's own
    // name respects case: "GAME.SAV" may become "GAME.sav", but "game.sav" would map to itself and
    // gets a second extension instead.
    const std::pair<const char*, const char*> cases[] = {
        {"/carts/game.gba", "/carts/game.sav"},
        {"GAME.ZIP", "GAME.sav"},
        {"prog.elf", "prog.sav"},
        {"abcde.b", "abcde.b.sav"},         // no four-character extension: kept distinct
        {"/carts.new/game", "/carts.new/game.sav"},
        {"/carts/game.sav", "/carts/game.sav.sav"},  // never the cartridge itself
        {"GAME.SAV", "GAME.sav"},
        {"a.b", ""},
        {"a.gb", ""},
        {"x.gba", "x.sav"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(BackupFileName(path), expected) << path;
}

TEST_F(LoaderTest, AShortPathHasNoBackupFile) {
    const auto previous = std::filesystem::current_path();
    // A path short enough to have no backup name must be relative, so the test moves into the
    // temporary folder.
    std::filesystem::current_path(temp_.Path(""));
    WriteBytes("a.b", std::vector<u8>(0xC0, 0));
    RomImage rom;
    const int result = rom.Load("a.b");
    // Restored before the first ASSERT, which could otherwise leave the test early and keep later
    // tests in the wrong folder.
    std::filesystem::current_path(previous);
    ASSERT_EQ(result, 0) << rom.error;
    EXPECT_EQ(rom.backupPath, "");
    // The backup object still exists without a file name, so callers need not test for null.
    ASSERT_NE(rom.sram, nullptr);
    EXPECT_EQ(rom.sram->Path, "");
}

namespace {
// Builds a zeroed image with a few bytes set. The offsets are not checked against size, so each
// must lie inside the image. Sizes below 0xC0 work here although Load refuses them.
std::unique_ptr<RomImage> HeaderRom(std::initializer_list<std::pair<u32, u8>> bytes, u32 size = 0xC0) {
    std::vector<u8> image(size, 0);
    for (auto [offset, value] : bytes) image[offset] = value;
    return testing_support::MakeRom(image);
}
}  // namespace

TEST(HeaderTest, ComplementAndCheck) {
    // The complement is 0 minus the bytes from 0xA0 to 0xBC minus 0x19, kept to eight bits. All
    // zeros give 0x100 - 0x19 = 0xE7, and with 0x96 in the range 0xE7 - 0x96 = 0x51.
    EXPECT_EQ(HeaderRom({})->HeaderComplement(), 0xE7);
    // The fixed byte 0x96 at 0xB2 is part of the summed range, so a header
    // that carries it has the complement 0x51.
    EXPECT_EQ(HeaderRom({{0xB2, 0x96}})->HeaderComplement(), 0x51);
    // In the second case 'M' (0x4D) adds to the sum, so the stored complement drops from 0x51 to
    // 0x04. The third has a correct complement and fails for the fixed byte alone.
    struct Case {
        std::unique_ptr<RomImage> rom;
        int ok;
    } cases[] = {
        {HeaderRom({{0xB2, 0x96}, {0xBD, 0x51}}), 1},
        {HeaderRom({{0xA0, 'M'}, {0xB2, 0x96}, {0xBD, static_cast<u8>(0x51 - 'M')}}), 1},
        {HeaderRom({{0xBD, 0xE7}}), 0},                             // fixed byte missing
        {HeaderRom({{0xB2, 0x96}, {0xBD, 0xE7}}), 0},               // complement wrong
        {HeaderRom({{0xB2, 0x96}, {0xBD, 0x51}, {0xBE, 1}}), 0},    // 0xBE not zero
        {HeaderRom({{0xB2, 0x96}, {0xBD, 0x51}, {0xBF, 1}}), 0},
        {HeaderRom({{0xB2, 0x96}, {0xBD, 0x51}}, 0xBF), 0},         // too short
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].rom->HeaderOk(), cases[i].ok) << i;

    // Bytes missing from a short image count as 0.
    EXPECT_EQ(HeaderRom({}, 0xA8)->HeaderComplement(), 0xE7);
    // An image without any bytes must not be read at all.
    EXPECT_EQ(testing_support::MakeRom({})->HeaderComplement(), 0xE7);

    RomImage cart;
    ASSERT_EQ(cart.Load(CartPath("ramdata_dwarf4.gba")), 0);
    EXPECT_EQ(cart.HeaderOk(), 1);
}

// InsertRom makes a loaded cartridge the machine's, resets and reports 1;
// deleting the cartridge leaves the machine without one.
TEST_F(LoaderTest, InsertRomMakesTheCartridgeCurrentAndResets) {
    // Held by pointer so that the test can destroy the cartridge while it is still inserted.
    auto rom = std::make_unique<RomImage>();
    ASSERT_EQ(rom->Load(CartPath("ramdata_dwarf4.elf")), 0) << rom->error;
    SelectDebugMode();
    // Drops the lines of the load, so the check below sees only what InsertRom writes.
    RecordedLog().clear();
    EXPECT_EQ(InsertRom(rom.get()), 1);
    EXPECT_EQ(CurrentCartridge(), rom.get());
    EXPECT_TRUE(CartridgeInserted());
    // The machine maps the image's own buffer rather than a copy, so the mapping is valid only as
    // long as the RomImage lives.
    EXPECT_EQ(HostPtr(0x08000000), rom->data);
    EXPECT_EQ(HostExtent(0x08000000), rom->size);
    EXPECT_EQ(CartridgeEeprom(), rom->eeprom);
    EXPECT_EQ(PeekMemory32(0x08000000), LoadLe32(rom->data));
    EXPECT_EQ(Log(), (std::vector<std::string>{"GBA initialised (" + CartPath("ramdata_dwarf4.elf") + ")"}));
    SelectFastMode();
    // Destroying the image must also take it out of the machine. Otherwise the address map would
    // keep pointing into freed memory.
    rom.reset();
    EXPECT_EQ(CurrentCartridge(), nullptr);
    EXPECT_FALSE(CartridgeInserted());
    EXPECT_EQ(HostPtr(0x08000000), nullptr);
}
