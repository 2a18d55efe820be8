// LoadBmpFile: conversions, and every malformed or hostile header refused
// before anything is allocated or read out of bounds (the sanitizer build
// runs the same table).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/pack/pack_fixture.h"
#include "tools/pack/bmp_reader.h"

using namespace pack_test;
using testing_support::Pattern;

namespace {

// Gathers what one LoadBmpFile call returns and writes, so a test can check a picture in one
// piece. The start value -1 is none of the results expected here.
struct Loaded {
    int result = -1;
    std::vector<u8> pixels;
    int width = 0, height = 0;
};

// The defaults ask for 16-bit pixels in the plain encoding without lead bytes.
Loaded Load(const std::string& path, int outBits = 16, int alt = 0, int lead = 0) {
    Loaded l;
    // The tests below expect 0 for success, 1 for a picture that is malformed or of an unsupported
    // form, 2 for compressed pixel data and 3 for a missing file.
    l.result = LoadBmpFile(path.c_str(), &l.pixels, outBits, &l.width, &l.height, alt, lead);
    return l;
}

// Reads little-endian pairs starting at from. A single byte left at the end is ignored, and
// writing the test as i + 1 < size keeps it from wrapping when the vector is empty.
std::vector<u16> Halfwords(const std::vector<u8>& bytes, size_t from = 0) {
    std::vector<u16> v;
    for (size_t i = from; i + 1 < bytes.size(); i += 2) v.push_back(LoadLe16(&bytes[i]));
    return v;
}

}  // namespace

TEST(BmpReader, Converts24BitPictures) {
    TempDir tmp;
    // Blue 0xFF, green 0x80, red 0x08; white; pure red; black; green; blue.
    WriteFile(tmp.Path("a.bmp"), Bmp24(3, 2, {0x0880FF, 0xFFFFFF, 0xFF0000, 0x000000, 0x00FF00, 0x0000FF}));
    const Loaded l = Load(tmp.Path("a.bmp"));
    ASSERT_EQ(l.result, 0);
    // The width is rounded up to a multiple of four, so 3 becomes 4 and each row ends with one
    // zero pixel.
    EXPECT_EQ(l.width, 4);
    EXPECT_EQ(l.height, 2);
    // Each colour keeps its top five bits, with red lowest. For the first pixel red 0x08 gives 1,
    // green 0x80 gives 16 << 5 = 0x200 and blue 0xFF gives 31 << 10 = 0x7C00, together 0x7E01.
    EXPECT_EQ(Halfwords(l.pixels), (std::vector<u16>{0x7E01, 0x7FFF, 0x001F, 0, 0, 0x03E0, 0x7C00, 0}));

    // Four pixels wide: no pad bytes in the file, none added.
    WriteFile(tmp.Path("b.bmp"), Bmp24(4, 1, {0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF}));
    const Loaded four = Load(tmp.Path("b.bmp"));
    ASSERT_EQ(four.result, 0);
    EXPECT_EQ(Halfwords(four.pixels), (std::vector<u16>{0x001F, 0x001F, 0x7C00, 0x7C00}));
}

TEST(BmpReader, Converts8BitPicturesThroughThePalette) {
    TempDir tmp;
    std::vector<u32> palette(256, 0);
    palette[5] = 0xF80000;  // blue 0, green 0, red 0xF8
    palette[7] = 0x00FF00;
    WriteFile(tmp.Path("p.bmp"), Bmp8(2, 2, {5, 7, 7, 5}, palette));
    const Loaded l = Load(tmp.Path("p.bmp"));
    ASSERT_EQ(l.result, 0);
    // Two pixels a row become four, so two zeros follow each pair.
    EXPECT_EQ(Halfwords(l.pixels), (std::vector<u16>{0x001F, 0x03E0, 0, 0, 0x03E0, 0x001F, 0, 0}));

    // The other outputs: palette indexes, and 24-bit with lead bytes.
    const Loaded indexes = Load(tmp.Path("p.bmp"), 8);
    ASSERT_EQ(indexes.result, 0);
    // The added pixels are index 0, whatever colour the palette gives it.
    EXPECT_EQ(indexes.pixels, (std::vector<u8>{5, 7, 0, 0, 7, 5, 0, 0}));
    const Loaded bgr = Load(tmp.Path("p.bmp"), 24, 0, 3);
    ASSERT_EQ(bgr.result, 0);
    // Three lead bytes, then three bytes for each of the 4 by 2 pixels, 27 in all.
    ASSERT_EQ(bgr.pixels.size(), 3u + 3 * 4 * 2);
    // The lead bytes are zero. The pixels follow as blue, green, red: index 5 gives 0, 0, 0xF8 and
    // index 7 gives 0, 0xFF, 0.
    EXPECT_EQ(std::vector<u8>(bgr.pixels.begin(), bgr.pixels.begin() + 9),
              (std::vector<u8>{0, 0, 0, 0, 0, 0xF8, 0, 0xFF, 0}));
}

TEST(BmpReader, SwappedEncodingSetsBit15AndDropsWhite) {
    TempDir tmp;
    WriteFile(tmp.Path("s.bmp"), Bmp24(2, 1, {0xFF0000, 0xFFFFFF}));
    const Loaded l = Load(tmp.Path("s.bmp"), 16, 1);
    ASSERT_EQ(l.result, 0);
    // Here red sits in the high bits: 31 << 10 = 0x7C00, and bit 15 makes it 0xFC00. White would
    // fill all bits but is written as 0, the same as the two added pixels.
    EXPECT_EQ(Halfwords(l.pixels), (std::vector<u16>{0xFC00, 0x0000, 0, 0}));
}

// A palette that ends with the file leaves the rest of the entries black.
TEST(BmpReader, ShortPaletteIsBlackNotGarbage) {
    TempDir tmp;
    // Every real palette entry is white, so a read from the true palette would show up as 0x7FFF.
    // Index 200 lies far past the four bytes left for the moved palette.
    std::vector<u8> f = Bmp8(1, 1, {200}, std::vector<u32>(256, 0xFFFFFF));
    // An information header so long that the palette would start at the
    // pixel row, four bytes before the end of the file.
    StoreLe32(&f[14], static_cast<u32>(f.size()) - 4 - 14);
    WriteFile(tmp.Path("short.bmp"), f);
    const Loaded l = Load(tmp.Path("short.bmp"));
    ASSERT_EQ(l.result, 0);
    EXPECT_EQ(Halfwords(l.pixels), (std::vector<u16>{0, 0, 0, 0}));
}

TEST(BmpReader, RejectsWhatItCannotRead) {
    TempDir tmp;
    // Three pixels take 9 bytes, padded to 12 in the file, so the two rows hold 24 bytes after 54
    // bytes of headers.
    const std::vector<u8> good = Bmp24(3, 2, std::vector<u32>(6, 0x123456));
    struct Case {
        const char* what;
        std::function<std::vector<u8>()> make;
        // The RLE4 case expects 2 and the plain 4-bit case 1, so the compression field has to be
        // looked at before the depth.
        int result;
    };
    // Makes a function that changes a fresh copy of the good picture, so no case sees the change
    // of another. The offsets used are 10 for the start of the pixels, 14 for the header size, 18
    // and 22 for width and height, 28 for the depth and 30 for the compression.
    auto with = [&](std::function<void(std::vector<u8>&)> change) {
        return [=] {
            std::vector<u8> f = good;
            change(f);
            return f;
        };
    };
    // At 65535 by 65535 in 24 bits a padded row takes 196608 bytes and the picture 12884705280,
    // which does not fit 32 bits. A product cut to 32 bits could look small enough to accept.
    const std::vector<Case> cases = {
        {"bad magic", with([](auto& f) { f[0] = 'X'; }), 1},
        {"header cut short", [&] { return std::vector<u8>(good.begin(), good.begin() + 20); }, 1},
        {"RLE8", with([](auto& f) { StoreLe16(&f[28], 8), StoreLe32(&f[30], 1); }), 2},
        {"RLE4", with([](auto& f) { StoreLe16(&f[28], 4), StoreLe32(&f[30], 2); }), 2},
        {"bit fields", with([](auto& f) { StoreLe16(&f[28], 16), StoreLe32(&f[30], 3); }), 2},
        {"last row cut short", [&] { return std::vector<u8>(good.begin(), good.end() - 1); }, 1},
        {"pixel data offset past the end", with([](auto& f) { StoreLe32(&f[10], 0xFFFFFFF0); }), 1},
        {"width 0", with([](auto& f) { StoreLe32(&f[18], 0); }), 1},
        {"height 0", with([](auto& f) { StoreLe32(&f[22], 0); }), 1},
        {"negative height", with([](auto& f) { StoreLe32(&f[22], static_cast<u32>(-2)); }), 1},
        {"negative width", with([](auto& f) { StoreLe32(&f[18], 0x80000000u); }), 1},
        {"width 65536", with([](auto& f) { StoreLe32(&f[18], 65536); }), 1},
        {"height 70000", with([](auto& f) { StoreLe32(&f[22], 70000); }), 1},
        {"65535 by 65535 in a tiny file", with([](auto& f) { StoreLe32(&f[18], 65535), StoreLe32(&f[22], 65535); }), 1},
        {"row bytes past 32 bits", with([](auto& f) { StoreLe32(&f[18], 65535), StoreLe32(&f[22], 65535), StoreLe16(&f[28], 24); }), 1},
        {"core header (12 bytes)", with([](auto& f) { StoreLe32(&f[14], 12); }), 1},
        {"1 bit per pixel", with([](auto& f) { StoreLe16(&f[28], 1); }), 1},
        {"4 bits per pixel", with([](auto& f) { StoreLe16(&f[28], 4); }), 1},
        {"16 bits per pixel", with([](auto& f) { StoreLe16(&f[28], 16); }), 1},
        {"32 bits per pixel", with([](auto& f) { StoreLe16(&f[28], 32); }), 1},
        {"0 bits per pixel", with([](auto& f) { StoreLe16(&f[28], 0); }), 1},
    };
    for (const Case& c : cases) {
        WriteFile(tmp.Path("case.bmp"), c.make());
        // Keeps the reader's messages out of the test output; the text itself is not checked here.
        testing::internal::CaptureStdout();
        const Loaded l = Load(tmp.Path("case.bmp"));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(l.result, c.result) << c.what;
        // A refused picture must leave the caller's vector empty, even when the fault lies in the
        // last row.
        EXPECT_TRUE(l.pixels.empty()) << c.what;
    }
    EXPECT_EQ(Load(tmp.Path("missing.bmp")).result, 3);
    // 8-bit output needs an 8-bit picture.
    WriteFile(tmp.Path("24.bmp"), good);
    // A 24-bit picture has no palette indexes to hand over.
    EXPECT_EQ(Load(tmp.Path("24.bmp"), 8).result, 1);
}

// A picture cut short says how much it got.
TEST(BmpReader, CutShortPrintsTheCountItGot) {
    TempDir tmp;
    const std::vector<u8> good = Bmp24(3, 2, std::vector<u32>(6, 0));
    // The good picture has 24 bytes of pixel data, so cutting off 5 leaves the 19 in the message.
    WriteFile(tmp.Path("cut.bmp"), std::vector<u8>(good.begin(), good.end() - 5));
    testing::internal::CaptureStdout();
    EXPECT_EQ(Load(tmp.Path("cut.bmp")).result, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nERROR: READLEN NOT EQUARE WANTED!  19\n");
}

TEST(BmpReader, TransPictureHeader) {
    std::vector<u8> out;
    ASSERT_TRUE(MakeTransPicture(std::vector<u8>(8, 0xAB), 4, 1, &out));
    // An 8-byte header followed by the 8 bytes of pixels.
    EXPECT_EQ(out.size(), 16u);
    // After "BM" come the number 16, the width 4 and the height 1, each as a little-endian
    // halfword. A halfword ends at 65535, which is why 65536 is refused below.
    EXPECT_EQ(std::vector<u8>(out.begin(), out.begin() + 8), (std::vector<u8>{'B', 'M', 16, 0, 4, 0, 1, 0}));
    // The padded width of a 65535-wide picture does not fit the header.
    EXPECT_FALSE(MakeTransPicture(std::vector<u8>(2 * 65536), 65536, 1, &out));
}

// TavikPack says why it leaves out each BMP file it cannot read: the depth
// it does not read (whatever the compression field of a 16- or 32-bit
// picture says), the kind of compression, the header, the sizes.
TEST(BmpReader, TavikPackNamesTheReasonForEachPictureItLeavesOut) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), Pattern(16, 0), false);
    const std::vector<u8> good = Bmp24(3, 2, std::vector<u32>(6, 0x123456));
    // Unlike the helper of the same name above, this one returns the changed bytes at once,
    // because the table stores files and not functions.
    auto with = [&](std::function<void(std::vector<u8>&)> change) {
        std::vector<u8> f = good;
        change(f);
        return f;
    };
    // Sets depth and compression together, since the reason depends on both. Method 3 is reported
    // as colour masks at 24 bits but as an unsupported depth at 16 or 32, and a depth of 0 is
    // named as the fault only when the compression field does not announce a JPEG or PNG.
    auto depth = [&](int bits, u32 compression) {
        return with([=](auto& f) { StoreLe16(&f[28], static_cast<u16>(bits)), StoreLe32(&f[30], compression); });
    };
    const std::string only = " BMP pictures are not supported (only 8- and 24-bit ones are)";
    const struct {
        std::string name;
        std::vector<u8> bytes;
        std::string reason;
    } cases[] = {
        {"32 bits, colour masks.bmp", depth(32, 3), "32-bit" + only},
        {"32 bits, colour and alpha masks.bmp", depth(32, 6), "32-bit" + only},
        {"32 bits.bmp", depth(32, 0), "32-bit" + only},
        {"16 bits, colour masks.bmp", depth(16, 3), "16-bit" + only},
        {"16 bits.bmp", depth(16, 0), "16-bit" + only},
        {"4 bits.bmp", depth(4, 0), "4-bit" + only},
        {"1 bit.bmp", depth(1, 0), "1-bit" + only},
        {"0 bits.bmp", depth(0, 0), "the BMP header gives 0 bits per pixel, which no BMP picture has"},
        {"RLE8.bmp", depth(8, 1), "RLE-compressed BMP pictures are not supported (only uncompressed ones are)"},
        {"RLE4.bmp", depth(4, 2), "RLE-compressed BMP pictures are not supported (only uncompressed ones are)"},
        {"24 bits, colour masks.bmp", depth(24, 3), "BMP pictures with colour masks are not supported"},
        {"JPEG inside.bmp", depth(0, 4), "BMP pictures holding a JPEG picture are not supported"},
        {"PNG inside.bmp", depth(0, 5), "BMP pictures holding a PNG picture are not supported"},
        {"method 9.bmp", depth(24, 9), "BMP pictures compressed with method 9 are not supported"},
        {"OS2.bmp", with([](auto& f) { StoreLe32(&f[14], 12); }),
         "OS/2 BMP pictures (a 12-byte header) are not supported"},
        {"header 20.bmp", with([](auto& f) { StoreLe32(&f[14], 20); }),
         "the BMP header size 20 is not that of a BMP picture"},
        {"top down.bmp", with([](auto& f) { StoreLe32(&f[22], static_cast<u32>(-2)); }),
         "BMP pictures stored top row first (a negative height) are not supported"},
        {"no width.bmp", with([](auto& f) { StoreLe32(&f[18], 0); }),
         "the picture is 0 by 2 pixels; at most 65535 by 65535 are supported, and at least 1 by 1"},
        {"too wide.bmp", with([](auto& f) { StoreLe32(&f[18], 65536); }),
         "the picture is 65536 by 2 pixels; at most 65535 by 65535 are supported, and at least 1 by 1"},
        {"cut short.bmp", std::vector<u8>(good.begin(), good.end() - 1), "the pixel data is cut short (23 of 24 bytes)"},
        {"header cut short.bmp", std::vector<u8>(good.begin(), good.begin() + 20), "the BMP header is cut short"},
        {"not a picture.bmp", Bytes("GIF89a, not BM"), "not a BMP picture (it does not begin with \"BM\")"},
    };
    // The text of NoShellReason comes first in the error output, ahead of the pictures.
    std::string expected = NoShellReason(tmp.Path("prog"));
    std::vector<std::string> names;
    for (const auto& c : cases) {
        WriteFile(tmp.Path("src/" + c.name), c.bytes);
        names.push_back(c.name);
    }
    // The pictures are expected in byte order of their names: digits, then capitals, then small
    // letters, so "0 bits.bmp" comes before "JPEG inside.bmp" and that before "cut short.bmp".
    std::sort(names.begin(), names.end());
    // Looks up each sorted name in the table. Names must be unique, since a repeated one would
    // overwrite the earlier file and add its lines twice over.
    for (const std::string& name : names)
        for (const auto& c : cases)
            if (c.name == name) expected += "TavikPack: \\" + c.name + ": " + c.reason + "\n";

    const RunResult r = RunProgram({pack, tmp.Path("src"), tmp.Path("out.gba")});
    // Leaving out every picture is still a successful run, so the exit code is 0.
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err, expected);
    // The error count is taken from the table, so new rows need no change here.
    EXPECT_EQ(Lines(r.out).back(), "Error(s): " + std::to_string(std::size(cases)) + "  warning(s): 1");
}
