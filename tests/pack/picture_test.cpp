// Pictures through TavikPack: BMP files read directly, every other format
// through pictrans, all stored as TransPicture.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <Magick++.h>

#include <algorithm>
#include <filesystem>

#include "tests/pack/pack_fixture.h"

using namespace pack_test;
namespace fs = std::filesystem;

namespace {

// Red, green, blue, and colours whose low bits are dropped.
const std::vector<u32> kSixColours = {0xFF0000, 0x00FF00, 0x0000FF, 0x0880FF, 0xFFFFFF, 0x000000};
const std::vector<u32> kFourColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

std::vector<u8> StoredData(const std::string& image, const std::string& name) {
    size_t end = 0;
    for (const Record& r : ParseRecords(ReadBytes(image), &end))
        if (r.name == name) return r.data;
    ADD_FAILURE() << name << " is not in the image";
    return {};
}

bool HasRecord(const std::string& image, const std::string& name) {
    size_t end = 0;
    for (const Record& r : ParseRecords(ReadBytes(image), &end))
        if (r.name == name) return true;
    return false;
}

void WriteWithMagick(const std::string& path, const std::string& format, const std::vector<Magick::Image>& frames) {
    fs::create_directories(fs::path(path).parent_path());
    Magick::Blob blob;
    std::vector<Magick::Image> copy = frames;
    for (Magick::Image& f : copy) f.magick(format);
    Magick::writeImages(copy.begin(), copy.end(), &blob, true);
    WriteFile(path, std::string(static_cast<const char*>(blob.data()), blob.length()));
}

// text is one line that starts with start and ends with end.
void ExpectOneLine(const std::string& text, const std::string& start, const std::string& end) {
    EXPECT_EQ(text.substr(0, start.size()), start) << text;
    const std::string last = end + "\n";
    EXPECT_TRUE(text.size() >= last.size() && text.compare(text.size() - last.size(), last.size(), last) == 0) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

class PictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Magick::InitializeMagick(nullptr); }
};

}  // namespace

// A 1x1 PNG (R8 G128 B255) becomes "BM", 16, width 4, height 1, the pixel
// 0x7E01 and three zero pixels.
TEST_F(PictureTest, OnePixelPngIsStoredPadded) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), {0}, true);
    WritePng(tmp.Path("src/dot.png"), 1, 1, {0x0880FF});
    const RunResult r = RunProgram({pack, tmp.Path("src"), tmp.Path("out.gba")});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(StoredData(tmp.Path("out.gba"), "\\dot.png"),
              (std::vector<u8>{0x42, 0x4D, 0x10, 0x00, 0x04, 0x00, 0x01, 0x00, 0x01, 0x7E, 0, 0, 0, 0, 0, 0}));
    EXPECT_NE(r.out.find("\\dot.png"), std::string::npos);
    EXPECT_EQ(ListFolder(tmp.Path("prog")), (std::vector<std::string>{"TavikPack", "TavikPack.rom", "pictrans"}));
}

// Top row first, rows padded to four pixels, red in the low bits: the same
// for a PNG through pictrans and for 24- and 8-bit BMP files read directly.
TEST_F(PictureTest, RowsAreFlippedAndPaddedWhateverTheSource) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), {0}, true);
    WritePng(tmp.Path("src/a.png"), 3, 2, kSixColours);
    WriteFile(tmp.Path("src/b.bmp"), Bmp24(3, 2, kSixColours));
    WriteFile(tmp.Path("src/c.BMP"), Bmp8(3, 2, {0, 1, 2, 3, 4, 5}, kSixColours));
    const RunResult r = RunProgram({pack, tmp.Path("src"), tmp.Path("out.gba")});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    const std::vector<u8> expected = TransPicture(3, 2, kSixColours);
    ASSERT_EQ(expected.size(), 8u + 2 * 4 * 2);
    EXPECT_EQ(LoadLe16(&expected[8]), 0x001F);   // top left red
    EXPECT_EQ(LoadLe16(&expected[14]), 0x0000);  // padding
    EXPECT_EQ(LoadLe16(&expected[16]), 0x7E01);  // bottom row first pixel
    for (const std::string name : {"\\a.png", "\\b.bmp", "\\c.BMP"})
        EXPECT_EQ(StoredData(tmp.Path("out.gba"), name), expected) << name;
}

// The first frame of an animation, and the other formats pictrans reads.
TEST_F(PictureTest, ConverterReadsTheListedFormats) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), {0}, true);
    const Magick::Image first = MagickPicture(2, 2, kFourColours);
    const Magick::Image second = MagickPicture(2, 2, {0, 0, 0, 0});
    WriteWithMagick(tmp.Path("src/anim.gif"), "GIF", {first, second});
    WriteWithMagick(tmp.Path("src/pages.tiff"), "TIFF", {first, second});
    WriteWithMagick(tmp.Path("src/pic.pcx"), "PCX", {first});
    WriteWithMagick(tmp.Path("src/icon.ico"), "ICO", {first});
    WriteWithMagick(tmp.Path("src/layers.psd"), "PSD", {first});
    const RunResult r = RunProgram({pack, tmp.Path("src"), tmp.Path("out.gba")});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(Lines(r.out).back(), "Error(s): 0  warning(s): 1") << r.out << r.err;
    const std::vector<u8> expected = TransPicture(2, 2, kFourColours);
    for (const std::string name : {"\\anim.gif", "\\pages.tiff", "\\pic.pcx", "\\icon.ico", "\\layers.psd"})
        EXPECT_EQ(StoredData(tmp.Path("out.gba"), name), expected) << name;
}

// A picture that cannot be converted is an error of its own: never the
// previous picture's pixels, never a record.
TEST_F(PictureTest, FailedConversionIsAnErrorNotThePreviousPicture) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), {0}, true);
    WritePng(tmp.Path("src/a.png"), 1, 1, {0xFFFFFF});
    std::string corrupt = "\x89PNG\r\n\x1A\n";
    corrupt += std::string(40, '\x5A');
    WriteFile(tmp.Path("src/b.png"), corrupt);
    WriteFile(tmp.Path("src/c.jpg"), "<svg xmlns='http://www.w3.org/2000/svg'/>");
    WriteFile(tmp.Path("src/d.lwf"), "not a picture");
    WriteFile(tmp.Path("src/e.bmp"), "BM but nothing more");
    const RunResult r = RunProgram({pack, tmp.Path("src"), tmp.Path("out.gba")});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(HasRecord(tmp.Path("out.gba"), "\\a.png"));
    for (const std::string name : {"\\b.png", "\\c.jpg", "\\d.lwf", "\\e.bmp"}) {
        EXPECT_FALSE(HasRecord(tmp.Path("out.gba"), name)) << name;
        EXPECT_NE(r.out.find(name), std::string::npos);
    }
    EXPECT_EQ(Lines(r.out).back(), "Error(s): 4  warning(s): 1") << r.out;
}

// A converter that reports success without writing anything: the picture
// is an error, and the previous picture's BMP is not stored in its place.
TEST_F(PictureTest, ConverterWithoutOutputIsAnError) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), {0}, false);
    WriteFile(tmp.Path("fixture.bmp"), Bmp24(1, 1, {0x00FF00}));
    WriteFile(tmp.Path("prog/pictrans"),
              "#!/bin/sh\n"
              "case \"$1\" in *good*) cp \"" + tmp.Path("fixture.bmp") + "\" \"${2#/convert=}\" ;; esac\n"
              "exit 0\n");
    fs::permissions(tmp.Path("prog/pictrans"), fs::perms::owner_all);
    WriteFile(tmp.Path("src/a-good.png"), "any");
    WriteFile(tmp.Path("src/b-bad.png"), "any");
    const RunResult r = RunProgram({pack, tmp.Path("src"), tmp.Path("out.gba")});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(StoredData(tmp.Path("out.gba"), "\\a-good.png"), TransPicture(1, 1, {0x00FF00}));
    EXPECT_FALSE(HasRecord(tmp.Path("out.gba"), "\\b-bad.png"));
    EXPECT_EQ(Lines(r.out).back(), "Error(s): 1  warning(s): 1") << r.out;
}

// While the converter runs, the listing so far is already written, so a
// parent reading it sees it live: the stand-in converter copies what
// TavikPack's standard output holds at that moment.
TEST_F(PictureTest, ListingIsWrittenBeforeTheConverterRuns) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), {0}, false);
    WriteFile(tmp.Path("prog/pictrans"), "#!/bin/sh\ncat /proc/$PPID/fd/1 > \"" + tmp.Path("seen.txt") + "\"\nexit 1\n");
    fs::permissions(tmp.Path("prog/pictrans"), fs::perms::owner_all);
    WriteFile(tmp.Path("src/a.txt"), "a");
    WriteFile(tmp.Path("src/b.png"), "any");
    const RunResult r = RunProgram({pack, tmp.Path("src"), tmp.Path("out.gba")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string seen = ReadText(tmp.Path("seen.txt"));
    EXPECT_NE(seen.find("      : \\a.txt" + std::string(46, ' ') + " - 1\n"), std::string::npos) << seen;
    EXPECT_EQ(seen.substr(seen.rfind('\n') + 1), "      : \\b.png" + std::string(46, ' ')) << seen;
}

// The converter is started without a shell, from the program's folder when
// it is there and else from PATH; a file name full of shell syntax reaches
// it as one argument and runs nothing.
TEST_F(PictureTest, ConverterBesideTheProgramComesBeforeTheOneOnPath) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), {0}, false);
    auto standIn = [&](const std::string& dir, u32 colour) {
        WriteFile(dir + "/fixture.bmp", Bmp24(1, 1, {colour}));
        WriteFile(dir + "/pictrans", "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"" + dir + "/argument\"\ncp \"" + dir +
                                         "/fixture.bmp\" \"${2#/convert=}\"\n");
        fs::permissions(dir + "/pictrans", fs::perms::owner_all);
    };
    const std::string name = "it's \"odd\" $(touch made) ; x.png";
    WriteFile(tmp.Path("src/" + name), "any");
    const std::vector<std::string> path = {"PATH=" + tmp.Path("onpath") + ":/usr/bin:/bin"};

    standIn(tmp.Path("onpath"), 0x00FF00);
    RunResult r = RunProgram({pack, tmp.Path("src"), tmp.Path("one.gba")}, path);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(StoredData(tmp.Path("one.gba"), "\\" + name), TransPicture(1, 1, {0x00FF00}));
    EXPECT_EQ(ReadText(tmp.Path("onpath/argument")), tmp.Path("src/" + name) + "\n");

    standIn(tmp.Path("prog"), 0xFF0000);
    r = RunProgram({pack, tmp.Path("src"), tmp.Path("two.gba")}, path);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(StoredData(tmp.Path("two.gba"), "\\" + name), TransPicture(1, 1, {0xFF0000}));
    EXPECT_FALSE(fs::exists(tmp.Path("prog/made")));
    EXPECT_FALSE(fs::exists(tmp.Path("src/made")));
}

// Without pictrans beside the program or on PATH, pictures other than BMP
// are errors and BMP files are still stored.
TEST_F(PictureTest, MissingConverterFailsOnlyThePicturesThatNeedIt) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), {0}, false);
    fs::create_directories(tmp.Path("emptybin"));
    WritePng(tmp.Path("src/a.png"), 1, 1, {0xFFFFFF});
    WriteFile(tmp.Path("src/b.bmp"), Bmp24(1, 1, {0xFF0000}));
    const RunResult r = RunProgram({pack, tmp.Path("src"), tmp.Path("out.gba")}, {"PATH=" + tmp.Path("emptybin")});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_FALSE(HasRecord(tmp.Path("out.gba"), "\\a.png"));
    EXPECT_EQ(StoredData(tmp.Path("out.gba"), "\\b.bmp"), TransPicture(1, 1, {0xFF0000}));
    EXPECT_NE(r.err.find("pictrans cannot be started"), std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.out).back(), "Error(s): 1  warning(s): 1");
}

// pictrans itself: 24-bit uncompressed BMP out, exit 0 only when written.
TEST_F(PictureTest, PictransWritesA24BitBmpOrFails) {
    TempDir tmp;
    WriteWithMagick(tmp.Path("in.gif"), "GIF", {MagickPicture(2, 2, kFourColours)});
    RunResult r = RunProgram({PICTRANS_BIN, tmp.Path("in.gif"), "/convert=" + tmp.Path("out.bmp")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<u8> bmp = ReadBytes(tmp.Path("out.bmp"));
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(LoadLe32(&bmp[14]), 40u);   // information header
    EXPECT_EQ(LoadLe16(&bmp[28]), 24);    // bits per pixel
    EXPECT_EQ(LoadLe32(&bmp[30]), 0u);    // no compression

    WriteFile(tmp.Path("in.svg.png"), "<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'/>");
    r = RunProgram({PICTRANS_BIN, tmp.Path("in.svg.png"), "/convert=" + tmp.Path("svg.bmp")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(fs::exists(tmp.Path("svg.bmp")));

    r = RunProgram({PICTRANS_BIN, tmp.Path("in.gif"), "/convert=" + tmp.Path("no/such/folder/out.bmp")});
    EXPECT_EQ(r.exitCode, 1);
    r = RunProgram({PICTRANS_BIN, tmp.Path("missing.png"), "/convert=" + tmp.Path("m.bmp")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(fs::exists(tmp.Path("m.bmp")));
    r = RunProgram({PICTRANS_BIN, tmp.Path("in.gif")});
    EXPECT_EQ(r.exitCode, 2);
    r = RunProgram({PICTRANS_BIN, tmp.Path("in.gif"), tmp.Path("out.bmp")});
    EXPECT_EQ(r.exitCode, 2);
}

// pictrans says why it failed, in one line of its own: the system's reason
// for a full disk or a file size limit (an output that is a device stays a
// device), the size of a picture larger than it converts, ImageMagick's
// reason for a broken picture.
TEST_F(PictureTest, PictransSaysWhyItFailed) {
    TempDir tmp;
    WritePng(tmp.Path("in.png"), 600, 600, std::vector<u32>(600 * 600, 0x123456));
    WriteFile(tmp.Path("broken.png"), std::string("\x89PNG\r\n\x1A\n", 8) + "not a picture");
    WritePng(tmp.Path("wide.png"), 70000, 10, std::vector<u32>(70000 * 10, 0xFFFFFF));
    WritePng(tmp.Path("policy.png"), 20000, 10, std::vector<u32>(20000 * 10, 0xFFFFFF));
    const std::string out = tmp.Path("out.bmp");
    // A full device of our own where we may make one: a pictrans that
    // removed its failed output would remove the system's /dev/full as root.
    const std::string full = mknod(tmp.Path("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0 ? tmp.Path("full")
                                                                                                 : "/dev/full";
    const struct {
        std::vector<std::string> argv;
        std::string err;       // the line's start
        std::string end = "";  // and what it holds further on
    } cases[] = {
        {{PICTRANS_BIN, tmp.Path("in.png"), "/convert=" + full},
         "pictrans: cannot write " + full + ": No space left on device"},
        {{"/bin/sh", "-c", "ulimit -f 64 && exec \"$0\" \"$@\"", PICTRANS_BIN, tmp.Path("in.png"), "/convert=" + out},
         "pictrans: cannot write " + out + ": File too large"},
        {{PICTRANS_BIN, tmp.Path("wide.png"), "/convert=" + out},
         "pictrans: " + tmp.Path("wide.png") +
             " is 70000 x 10 pixels, more than pictrans converts (65535 a side, 33554432 in all)"},
        {{PICTRANS_BIN, tmp.Path("broken.png"), "/convert=" + out},
         "pictrans: " + tmp.Path("broken.png") + ": insufficient image data"},
        {{PICTRANS_BIN, tmp.Path("missing.png"), "/convert=" + out},
         "pictrans: cannot open " + tmp.Path("missing.png") + ": No such file or directory"},
        // Without a temporary folder for its own policy, the system's
        // limits refuse a picture wider than 16000 pixels, and it says so.
        {{"/usr/bin/env", "TMPDIR=" + tmp.Path("none"), PICTRANS_BIN, tmp.Path("policy.png"), "/convert=" + out},
         "pictrans: " + tmp.Path("policy.png") + ": ",
         "(the system's ImageMagick limits apply: cannot make " + tmp.Path("none") + "/pictrans-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv.back());
        const RunResult r = RunProgram(c.argv);
        EXPECT_EQ(r.exitCode, 1);
        ExpectOneLine(r.err, c.err, "");
        EXPECT_NE(r.err.find(c.end), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
    struct stat st;
    ASSERT_EQ(stat(full.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device is still there";
}

// Pictures as large as the image holds convert, whatever the system's
// ImageMagick policy says (Debian's refuses more than 16000 pixels a side):
// 20000 pixels wide, and 4000 x 4000.
TEST_F(PictureTest, PicturesTheImageCanHoldConvert) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), {0}, true);
    const auto colour = [](int x, int y) { return static_cast<u32>((x * 7 + y * 13) & 0xFFFFFF); };
    std::vector<u32> wide(20000 * 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20000; ++x) wide[static_cast<size_t>(y * 20000 + x)] = colour(x, y);
    WritePng(tmp.Path("src/a-wide.png"), 20000, 10, wide);
    std::vector<u32> square(4000 * 4000);
    for (int y = 0; y < 4000; ++y)
        for (int x = 0; x < 4000; ++x) square[static_cast<size_t>(y * 4000 + x)] = colour(x, y);
    WritePng(tmp.Path("src/b-square.png"), 4000, 4000, square);

    const RunResult r = RunProgram({pack, tmp.Path("src"), tmp.Path("out.gba")});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err, NoShellReason(tmp.Path("prog")));
    const struct {
        const char* name;
        int width, height;
        const std::vector<u32>& pixels;
    } pictures[] = {{"\\a-wide.png", 20000, 10, wide}, {"\\b-square.png", 4000, 4000, square}};
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.name);
        const std::vector<u8> stored = StoredData(tmp.Path("out.gba"), p.name);
        ASSERT_EQ(stored.size(), 8 + 2u * static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
        EXPECT_EQ(LoadLe16(&stored[4]), p.width);
        EXPECT_EQ(LoadLe16(&stored[6]), p.height);
        for (const auto& [x, y] : {std::pair{0, 0}, {p.width - 1, 0}, {p.width / 2, p.height - 1}})
            EXPECT_EQ(LoadLe16(&stored[8 + 2 * static_cast<size_t>(y * p.width + x)]),
                      Pixel16(p.pixels[static_cast<size_t>(y * p.width + x)]))
                << x << "," << y;
    }
}

// What the converter says of a picture it cannot convert is the file's
// reason; a converter that says nothing is known by how it ended. The real
// one under a file size limit (ulimit -f, 512-byte blocks) that the image
// stays within and its picture does not: the system's reason.
TEST_F(PictureTest, TheConvertersReasonIsThePicturesReason) {
    const struct {
        std::string converter;  // a stand-in; empty for the real one
        std::string reasonStart, reasonEnd;
    } cases[] = {
        {"#!/bin/sh\necho 'pictrans: it is a bad day' >&2\nexit 1\n", "pictrans: it is a bad day", ""},
        {"#!/bin/sh\necho 'first words'\necho 'last words' >&2\nexit 1\n",
         "the picture converter pictrans failed: first words; last words", ""},
        {"#!/bin/sh\nexit 3\n", "the picture converter pictrans failed: it ended with exit code 3", ""},
        {"#!/bin/sh\nkill -XFSZ $$\n",
         "the picture converter pictrans failed: it was ended by signal 25 (File size limit exceeded)", ""},
        {"", "pictrans: cannot write ", "/tmp.bmp: File too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reasonStart);
        TempDir tmp;
        const std::string pack = MakeProgramFolder(tmp.Path("prog"), {0}, c.converter.empty());
        if (!c.converter.empty()) {
            WriteFile(tmp.Path("prog/pictrans"), c.converter);
            fs::permissions(tmp.Path("prog/pictrans"), fs::perms::owner_all);
        }
        WritePng(tmp.Path("src/a.png"), 600, 600, std::vector<u32>(600 * 600, 0x123456));
        WriteFile(tmp.Path("src/b.txt"), "b");
        const int blocks = (0x70000 + (256 << 10)) / 512;
        const RunResult r = RunProgram({"/bin/sh", "-c", "ulimit -f " + std::to_string(blocks) + " && exec \"$0\" \"$@\"",
                                        pack, tmp.Path("src"), tmp.Path("out.gba")});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_FALSE(HasRecord(tmp.Path("out.gba"), "\\a.png"));
        EXPECT_EQ(StoredData(tmp.Path("out.gba"), "\\b.txt"), Bytes("b"));
        EXPECT_EQ(Lines(r.out).back(), "Error(s): 1  warning(s): 1") << r.out;
        ExpectOneLine(AfterNoShellReason(r.err, tmp.Path("prog")), "TavikPack: \\a.png: " + c.reasonStart,
                      c.reasonEnd);
    }
}

// A full disk where the converter writes (the program folder on a small
// file system of its own, mounted in a mount namespace of the test's own):
// the system's reason, and the rest is packed. Needs the right to mount.
TEST_F(PictureTest, AFullDiskIsThePicturesReason) {
    TempDir tmp;
    MakeProgramFolder(tmp.Path("kit"), {0}, true);
    fs::create_directories(tmp.Path("prog"));
    WritePng(tmp.Path("src/a.png"), 600, 600, std::vector<u32>(600 * 600, 0x123456));
    WriteFile(tmp.Path("src/b.txt"), "b");
    // Room for the programs and the run's folder, not for the 1 MB BMP.
    uintmax_t room = 64 << 10;
    for (const auto& entry : fs::directory_iterator(tmp.Path("kit"))) room += (fs::file_size(entry) + 4095) / 4096 * 4096;
    const std::string script = "mount -t tmpfs -o size=" + std::to_string(room) +
                               " none \"$1\" || exit 77\n"
                               "cp \"$2\"/* \"$1\"/ && exec \"$1\"/TavikPack \"$3\" \"$4\"\n";
    const RunResult r = RunProgram({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, "sh", tmp.Path("prog"),
                                    tmp.Path("kit"), tmp.Path("src"), tmp.Path("out.gba")});
    if (r.exitCode == 77 || (r.exitCode != 0 && r.out.empty())) GTEST_SKIP() << "no right to mount: " << r.err;
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_FALSE(HasRecord(tmp.Path("out.gba"), "\\a.png"));
    EXPECT_EQ(StoredData(tmp.Path("out.gba"), "\\b.txt"), Bytes("b"));
    ExpectOneLine(AfterNoShellReason(r.err, tmp.Path("prog")),
                  "TavikPack: \\a.png: pictrans: cannot write " + tmp.Path("prog") + "/TavikPack.tmp-",
                  "/tmp.bmp: No space left on device");
}
