// The BIOS area, the catalogue of BIOS calls and the built-in image as bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/machine/bios.h"
#include "core/machine/memory.h"
#include "tests/support/files.h"

namespace {

// Fingerprint to compare before and after an operation that must leave the image alone. Hashing
// the guard too catches a write just past kBiosSize.
u64 ImageHash() {
    u64 h = 1469598103934665603ull;  // FNV-1a over the area and its guard
    for (u32 i = 0; i < kBiosSize + kGuardBytes; ++i) h = (h ^ BiosImage.Image[i]) * 1099511628211ull;
    return h;
}

// BiosImage is global, so it is cleared on both sides of each test and no image leaks from one
// test into the next.
class BiosFileTest : public ::testing::Test {
protected:
    void SetUp() override { BiosImage.Clear(); }
    void TearDown() override { BiosImage.Clear(); }
    std::string Write(const std::string& name, const std::vector<u8>& bytes) {
        const std::string path = dir_.Path(name);
        testing_support::WriteBytes(path, bytes);
        return path;
    }
    // Byte i is seed + 7 * i + i / 256, cut to 8 bits. The last term makes each 256-byte page
    // differ from the one before, so data shifted by a page does not compare equal: with seed 3,
    // byte 0 is 3 and byte 256 is 3 + 1792 + 1 = 1796, which is 4.
    static std::vector<u8> Pattern(size_t size, u8 seed) {
        std::vector<u8> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<u8>(seed + i * 7 + (i >> 8));
        return bytes;
    }
    testing_support::TempDir dir_;
};

}  // namespace

TEST(SwiCatalogueTest, NamesAndBuiltinFlagsFollowThePublishedCalls) {
    struct Row {
        u32 number;
        const char* name;
        bool builtin;
    };
    const Row rows[] = {
        {0x00, "SoftReset", true},          {0x01, "RegisterRAMReset", true},
        {0x02, "Halt", true},               {0x03, "Stop", true},
        {0x04, "IntrWait", true},           {0x05, "VBlankIntrWait", true},
        {0x06, "Div", true},                {0x07, "DivARM", true},
        {0x08, "Sqrt", true},               {0x09, "ArcTan", true},
        {0x0A, "ArcTan2", true},            {0x0B, "CPUSet", true},
        {0x0C, "CPUFastSet", true},         {0x0D, "", false},
        {0x0E, "BgAffineSet", true},        {0x0F, "ObjAffineSet", true},
        {0x10, "BitUnPack", true},          {0x11, "LZ77UnCompWRAM", true},
        {0x12, "LZ77UnCompVRAM", true},     {0x13, "HuffUnComp", true},
        {0x14, "RLUnCompWRAM", true},       {0x15, "RLUnCompVRAM", true},
        {0x16, "Diff8bitUnFilterWRAM", true}, {0x17, "Diff8bitUnFilterVRAM", true},
        {0x18, "Diff16bitUnFilter", true},  {0x19, "SoundBiasChange", false},
        {0x1A, "SoundDriverInit", false},   {0x1B, "SoundDriverMode", false},
        {0x1C, "SoundDriverMain", false},   {0x1D, "SoundDriverVSync", false},
        {0x1E, "SoundChannelClear", false}, {0x1F, "MIDIKey2Freq", false},
        {0x20, "MusicPlayerOpen", false},   {0x21, "MusicPlayerStart", false},
        {0x22, "MusicPlayerStop", false},   {0x23, "MusicPlayerContinue", false},
        {0x24, "MusicPlayerFadeOut", false}, {0x25, "MultiBoot", false},
        {0x26, "", false},                  {0x27, "", false},
        {0x28, "SoundDriverVSyncOff", false}, {0x29, "SoundDriverVSyncOn", false},
    };
    // Numbers 0x00 to 0x29 make 42 rows. A catalogue that grows or shrinks fails here until the
    // table is adjusted.
    ASSERT_EQ(std::size(rows), kSwiCount);
    // The answer of IsSwiSupported depends on the installed image; with a cleared one every
    // catalogue number counts as supported and the false rows would fail.
    BiosImage.InstallBuiltinBios();
    u32 served = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.number);
        EXPECT_STREQ(BiosImageArea::SwiName(row.number), row.name);
        EXPECT_EQ(BiosImage.IsSwiSupported(row.number), row.builtin);
        // The record is a NUL-padded name of 30 bytes.
        const SwiCatalogueEntry& entry = SwiCatalogue[row.number];
        // A zero in the last byte leaves at most 29 characters for the name and keeps the strlen
        // below inside the field.
        EXPECT_EQ(entry.Name[sizeof entry.Name - 1], 0);
        for (size_t i = std::strlen(entry.Name); i < sizeof entry.Name; ++i) EXPECT_EQ(entry.Name[i], 0);
        served += row.builtin;
    }
    // 0x00 to 0x18 are 25 numbers, and 0x0D among them is not served, which leaves 24.
    EXPECT_EQ(served, 24u);
    BiosImage.Clear();
}

// 42 is the first number past the catalogue, whose last is 0x29, and 0xFFFFFFFF is the largest
// u32. Both image states are tried because a cleared image accepts every number inside the
// catalogue, and that must not extend past its end.
TEST(SwiCatalogueTest, NumbersPastTheCatalogueAreUnknownAndNeverSupported) {
    for (u32 number : {42u, 0x4Fu, 0x50u, 0xFFu, 0xFFFFFFFFu}) {
        EXPECT_STREQ(BiosImageArea::SwiName(number), "unknown");
        BiosImage.InstallBuiltinBios();
        EXPECT_FALSE(BiosImage.IsSwiSupported(number));
        BiosImage.Clear();
        EXPECT_FALSE(BiosImage.IsSwiSupported(number));
    }
}

// Only the built-in image narrows the set of served calls. With IsBuiltin 0 even the nameless
// numbers such as 0x0D count as supported.
TEST(SwiCatalogueTest, ABiosFileOrNoBiosServesEveryCatalogueNumber) {
    BiosImage.Clear();  // nothing applied yet: IsBuiltin 0
    for (u32 number = 0; number < kSwiCount; ++number) EXPECT_TRUE(BiosImage.IsSwiSupported(number)) << number;
}

TEST_F(BiosFileTest, FilesUpTo16KbLoadPaddedWithZero) {
    // 1 and 16384 are the ends of the accepted range; 16383 leaves exactly one byte of padding.
    for (size_t size : {size_t{1}, size_t{4708}, size_t{16383}, size_t{16384}}) {
        SCOPED_TRACE(size);
        // Installed anew for each size, so that built-in code left behind a short file would show
        // up in the zero check below.
        BiosImage.InstallBuiltinBios();
        const std::vector<u8> bytes = Pattern(size, static_cast<u8>(size));
        const std::string path = Write("bios_" + std::to_string(size) + ".bin", bytes);
        EXPECT_EQ(BiosImageArea::CheckBiosFile(path.c_str()), 0);
        ASSERT_EQ(BiosImage.LoadBiosFile(path.c_str()), 0);
        EXPECT_EQ(BiosImage.IsBuiltin, 0);
        EXPECT_EQ(std::memcmp(BiosImage.Image, bytes.data(), size), 0);
        for (size_t i = size; i < kBiosSize; ++i) ASSERT_EQ(BiosImage.Image[i], 0) << i;
        // A file of 16384 bytes fills the area to its last byte, so the guard words right behind
        // it must still be intact.
        for (u32 i = 0; i < kGuardBytes; i += 4) EXPECT_EQ(LoadLe32(BiosImage.Image + kBiosSize + i), kGuardWord);
    }
}

// Only a regular file of 1 to 16384 bytes is a BIOS image; anything else
// fails with its reason, keeps the image, and a FIFO does not block.
TEST_F(BiosFileTest, UnusableFilesFailWithTheirReasonAndKeepTheImage) {
    // Nothing opens the FIFO for writing, so a plain blocking open for reading would hang the
    // test.
    const std::string fifo = dir_.Path("fifo.bin");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::pair<std::string, std::string> cases[] = {
        {Write("large.bin", Pattern(16385, 3)), "the file is larger than 16384 bytes (16385 bytes)"},
        {Write("huge.bin", Pattern(1 << 20, 5)), "the file is larger than 16384 bytes (1048576 bytes)"},
        {Write("empty.bin", {}), "the file is empty"},
        {dir_.Path("missing.bin"), "cannot open the file (No such file or directory)"},
        {dir_.Dir().string(), "the path is a folder, not a file"},
        {fifo, "not a regular file"},
        {"", "no file name given"},
    };
    // A failed load must keep the bytes and the IsBuiltin flag of either kind of image, so all
    // cases run once over the built-in one and once over a file.
    for (bool builtin : {true, false}) {
        SCOPED_TRACE(builtin);
        if (builtin) {
            BiosImage.InstallBuiltinBios();
        } else {
            ASSERT_EQ(BiosImage.LoadBiosFile(Write("ok.bin", Pattern(100, 9)).c_str()), 0);
        }
        const u64 before = ImageHash();
        for (const auto& [path, reason] : cases) {
            SCOPED_TRACE(path);
            std::string checkWhy, loadWhy;
            // Check and load are held to the same result and the same reason text, so the two
            // cannot drift apart. Hashing after each case ties a changed image to the path in the
            // trace.
            EXPECT_EQ(BiosImageArea::CheckBiosFile(path.c_str(), &checkWhy), -1);
            EXPECT_EQ(BiosImage.LoadBiosFile(path.c_str(), &loadWhy), -1);
            EXPECT_EQ(checkWhy, reason);
            EXPECT_EQ(loadWhy, reason);
            EXPECT_EQ(ImageHash(), before);
            EXPECT_EQ(BiosImage.IsBuiltin, builtin ? 1 : 0);
        }
    }
}

// Uses an acceptable file of full size: even when the check succeeds it must not load anything.
TEST_F(BiosFileTest, CheckChangesNothing) {
    BiosImage.InstallBuiltinBios();
    const u64 before = ImageHash();
    EXPECT_EQ(BiosImageArea::CheckBiosFile(Write("ok.bin", Pattern(16384, 1)).c_str()), 0);
    EXPECT_EQ(ImageHash(), before);
    EXPECT_EQ(BiosImage.IsBuiltin, 1);
}

TEST(BuiltinBiosTest, ImageFitsTheAreaAndInstallsOverZeros) {
    // The eight vectors of 4 bytes alone take 0x20 bytes, so an image that also holds handlers is
    // longer.
    ASSERT_GT(BuiltinBiosSize, 0x20u);
    ASSERT_LE(BuiltinBiosSize, kBiosSize);
    ASSERT_EQ(BuiltinBiosSize % 4, 0u);
    std::memset(BiosImage.Image, 0xA5, kBiosSize);  // leftovers of a file image
    BiosImage.InstallBuiltinBios();
    EXPECT_EQ(BiosImage.IsBuiltin, 1);
    EXPECT_EQ(std::memcmp(BiosImage.Image, BuiltinBiosImage, BuiltinBiosSize), 0);
    // A 0xA5 found here would mean that the install copied the image but left the tail as it was.
    for (u32 i = BuiltinBiosSize; i < kBiosSize; ++i) ASSERT_EQ(BiosImage.Image[i], 0) << i;
    for (u32 i = 0; i < kGuardBytes; i += 4) EXPECT_EQ(LoadLe32(BiosImage.Image + kBiosSize + i), kGuardWord);
    BiosImage.Clear();
}

TEST(BuiltinBiosTest, VectorsBranchToTheirHandlers) {
    // Each vector is an unconditional ARM branch; undefined instruction,
    // prefetch abort, data abort and the reserved vector share the handler
    // that starts at the FIQ vector 0x1C.
    auto target = [](u32 address) -> s64 {
        const u32 word = LoadLe32(BuiltinBiosImage + address);
        // The top byte 0xEA is the condition "always" with a plain branch. Any other word, a
        // branch with link (0xEB) included, gives -1.
        if ((word & 0xFF000000) != 0xEA000000) return -1;
        // The low 24 bits are a signed count of words. The left shift brings their sign to bit 31,
        // and the right shift by 6 leaves a signed offset in bytes. It counts from the vector's
        // address plus 8, where r15 stands in ARM state: at vector 0x04 a field of 4 gives 4 + 8 +
        // 16 = 0x1C.
        const s32 offset = static_cast<s32>(word << 8) >> 6;
        return static_cast<s64>(address) + 8 + offset;
    };
    for (u32 vector : {0x04u, 0x0Cu, 0x10u, 0x14u}) EXPECT_EQ(target(vector), 0x1C) << vector;
    for (u32 vector : {0x00u, 0x08u, 0x18u}) {
        const s64 to = target(vector);
        // This lower bound also rejects the -1 of a word that is not a branch, as well as a target
        // inside the vector table.
        EXPECT_GE(to, 0x20) << vector;
        EXPECT_LT(to, static_cast<s64>(BuiltinBiosSize)) << vector;
    }
    EXPECT_NE(target(0x00), target(0x08));
    EXPECT_NE(target(0x08), target(0x18));
}
