// TavikPack end to end: a program folder with a copy of the binary and a
// small base image, stdin on /dev/null, the image checked byte by byte and
// the listing line by line.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "tests/pack/pack_fixture.h"
#include "tools/pack/pack.h"

using namespace pack_test;
using testing_support::Pattern;
namespace fs = std::filesystem;

namespace {

const std::string kHeader = " Type   Path And FileName                                      FileSize";
const std::string kRule = "----- : ---------------------------------------------------- - ------------";

std::string FileLine(const std::string& name, const std::string& sizePart, const std::string& type = "     ") {
    std::string line = type + " : " + name;
    if (name.size() < 51) line += std::string(52 - name.size(), ' ');
    return line + sizePart;
}

std::vector<u8> Concat(std::initializer_list<std::vector<u8>> parts) {
    std::vector<u8> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

// Folders before files, byte-order sorting (upper case first), the pad byte
// after an odd size, zeros after each name, the zero gap after a short base
// image, the end record, the counts and the KB line.
TEST(PackImage, SortsPadsAndEndsTheImageExactly) {
    TempDir tmp;
    const std::vector<u8> base = Pattern(0x100, 1);
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), base, false);
    WriteFile(tmp.Path("src/b.txt"), "bb");
    WriteFile(tmp.Path("src/C.txt"), "C");
    WriteFile(tmp.Path("src/a.txt"), "abc");
    WriteFile(tmp.Path("src/Z/x.txt"), "x1");
    const std::string out = tmp.Path("out.gba");

    const RunResult r = RunProgram({pack, tmp.Path("src"), out});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    std::vector<u8> expected = base;
    expected.resize(0x70000, 0);
    expected = Concat({expected, RecordBytes("\\Z", 1, {}), RecordBytes("\\Z\\x.txt", 0, Bytes("x1")),
                       RecordBytes("\\C.txt", 0, Bytes("C")), RecordBytes("\\a.txt", 0, Bytes("abc")),
                       RecordBytes("\\b.txt", 0, Bytes("bb")), std::vector<u8>(272, 0)});
    const std::vector<u8> image = ReadBytes(out);
    ASSERT_EQ(image.size(), expected.size());
    EXPECT_TRUE(image == expected);
    // The 3-byte file: OddPad 1, its data, 0x21, and the next record 276 bytes on.
    size_t end = 0;
    const std::vector<Record> records = ParseRecords(image, &end);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[3].name, "\\a.txt");
    EXPECT_EQ(records[3].oddPad, 1u);
    EXPECT_EQ(image[records[3].offset + 272 + 3], 0x21);
    EXPECT_EQ(records[4].offset - records[3].offset, 276u);

    const std::vector<std::string> expectedLines = {
        "Generate Base Rom ... OK",
        kHeader,
        kRule,
        NoShellLine(tmp.Path("prog")),
        "[DIR] : \\Z",
        FileLine("\\Z\\x.txt", " - 2"),
        FileLine("\\C.txt", " - 1"),
        FileLine("\\a.txt", " - 3"),
        FileLine("\\b.txt", " - 2"),
        kRule,
        "TotalDir: 1,  totalFile: 4",
        "RomFile Size: " + std::to_string(expected.size() / 1024) + " KB",
        "",
        "Error(s): 0  warning(s): 1",
    };
    EXPECT_EQ(Lines(r.out), expectedLines);
    EXPECT_EQ(r.err, NoShellReason(tmp.Path("prog")));
}

// The ".shell" tree comes first under "\.shell\", an empty file is a warning
// without a record (but counted), a trailing slash on FSDir changes no name,
// and a base image longer than the records keeps its tail after the end
// record.
TEST(PackImage, ShellTreeFirstEmptyFileWarnsAndBaseTailStays) {
    TempDir tmp;
    const std::vector<u8> base = Pattern(0x70000 + 0x2000, 3);
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), base, false);
    WriteFile(tmp.Path("prog/.shell/menu/start.txt"), "go");
    WriteFile(tmp.Path("src/docs/readme.txt"), "hello");
    WriteFile(tmp.Path("src/empty.txt"), "");
    const std::string out = tmp.Path("out.gba");

    const RunResult r = RunProgram({pack, tmp.Path("src/"), out});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    const std::vector<u8> records =
        Concat({RecordBytes("\\.shell\\menu", 1, {}), RecordBytes("\\.shell\\menu\\start.txt", 0, Bytes("go")),
                RecordBytes("\\docs", 1, {}), RecordBytes("\\docs\\readme.txt", 0, Bytes("hello")),
                std::vector<u8>(272, 0)});
    std::vector<u8> expected = base;
    std::copy(records.begin(), records.end(), expected.begin() + 0x70000);
    EXPECT_TRUE(ReadBytes(out) == expected);

    const std::vector<std::string> lines = Lines(r.out);
    const std::vector<std::string> expectedLines = {
        "Generate Base Rom ... OK",
        kHeader,
        kRule,
        "[DIR] : \\.shell\\menu",
        FileLine("\\.shell\\menu\\start.txt", " - 2"),
        "[DIR] : \\docs",
        FileLine("\\docs\\readme.txt", " - 5"),
        FileLine("\\empty.txt", " - 0  <WARNING>"),
        kRule,
        "TotalDir: 2,  totalFile: 3",
        "RomFile Size: " + std::to_string(expected.size() / 1024) + " KB",
        "",
        "Error(s): 0  warning(s): 1",
    };
    EXPECT_EQ(lines, expectedLines);
}

// The name column: names under 51 characters are padded to 52 columns,
// longer ones get no blanks.
TEST(PackImage, ListingColumnJumpsAt51Characters) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), Pattern(16, 0), false);
    const std::string name9 = "abcde.txt";             // record name of 10 characters
    const std::string name49 = std::string(45, 'm') + ".txt";  // 50
    const std::string name50 = std::string(46, 'n') + ".txt";  // 51
    for (const std::string& n : {name9, name49, name50}) WriteFile(tmp.Path("src/" + n), "x");

    const RunResult r = RunProgram({pack, tmp.Path("src"), tmp.Path("out.gba")});
    ASSERT_EQ(r.exitCode, 0);
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[3], NoShellLine(tmp.Path("prog")));
    EXPECT_EQ(lines[4], "      : \\" + name9 + std::string(42, ' ') + " - 1");
    EXPECT_EQ(lines[5], "      : \\" + name49 + std::string(2, ' ') + " - 1");
    EXPECT_EQ(lines[6], "      : \\" + name50 + " - 1");
}

// The column counts what a terminal shows: a CJK character takes two
// columns, an accented letter one whatever its bytes, a combining accent
// none, a byte that is not UTF-8 one.
TEST(PackImage, ListingColumnCountsDisplayedColumns) {
    const std::string zhong = "\xE4\xB8\xAD";  // 中
    std::string wide50, wide51;
    for (int i = 0; i < 23; ++i) wide50 += zhong;   // 46 columns
    wide51 = wide50 + "x.txt";                      // with the backslash, 52
    wide50 += ".txt";                               // 51: no blanks
    const struct {
        std::string name;  // in the source folder
        int blanks;        // after "\\" and the name
    } cases[] = {
        {zhong + zhong + ".txt", 52 - 9},
        {"caf\xC3\xA9.txt", 52 - 9},
        {"cafe\xCC\x81.txt", 52 - 9},
        {"b\xFF.txt", 52 - 7},
        {std::string(43, 'a') + zhong + ".txt", 2},
        {wide50, 0},
        {wide51, 0},
    };
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), Pattern(16, 0), false);
    for (const auto& c : cases) WriteFile(tmp.Path("src/" + c.name), "x");
    const RunResult r = RunProgram({pack, tmp.Path("src"), tmp.Path("out.gba")});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    for (const auto& c : cases) {
        const std::string line = "      : \\" + c.name + std::string(static_cast<size_t>(c.blanks), ' ') + " - 1";
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << r.out;
    }
}

// HTML is stored as its text under its own name; other files unchanged
// whatever their extension.
TEST(PackImage, HtmlBecomesTextOtherFilesStayUnchanged) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), Pattern(16, 0), false);
    WriteFile(tmp.Path("src/page.HTML"), "<p>Hi &amp; bye</p><script>var x</script>");
    WriteFile(tmp.Path("src/notes.Txt"), "<p>kept</p>");
    WriteFile(tmp.Path("src/archive.tar.gz"), std::string("\x1F\x8B\x08\x00", 4));
    WriteFile(tmp.Path("src/README"), "plain");
    const std::string out = tmp.Path("out.gba");

    const RunResult r = RunProgram({pack, tmp.Path("src"), out});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    size_t end = 0;
    const std::vector<Record> records = ParseRecords(ReadBytes(out), &end);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].name, "\\README");
    EXPECT_EQ(records[0].data, Bytes("plain"));
    EXPECT_EQ(records[1].name, "\\archive.tar.gz");
    EXPECT_EQ(records[1].data, Bytes(std::string("\x1F\x8B\x08\x00", 4)));
    EXPECT_EQ(records[2].name, "\\notes.Txt");
    EXPECT_EQ(records[2].data, Bytes("<p>kept</p>"));
    EXPECT_EQ(records[3].name, "\\page.HTML");
    const std::string text(records[3].data.begin(), records[3].data.end());
    EXPECT_NE(text.find("Hi & bye"), std::string::npos) << text;
    EXPECT_EQ(text.find("var x"), std::string::npos) << text;
    // The temporary files are gone.
    EXPECT_EQ(ListFolder(tmp.Path("prog")), (std::vector<std::string>{"TavikPack", "TavikPack.rom"}));
}

// Without ".shell" the image starts with the source records and is still
// made; the ".shell" tree is optional. But the reader then has neither its
// font nor its help: a warning says so, in the listing where the tree
// would be, with the reason on stderr. A dangling link is no folder either.
TEST(PackImage, MissingShellFolderLeavesOnlyItsTreeOutWithAWarning) {
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a dangling link" : "no .shell");
        TempDir tmp;
        const std::string pack = MakeProgramFolder(tmp.Path("prog"), Pattern(16, 0), false);
        if (link) fs::create_directory_symlink(tmp.Path("gone"), tmp.Path("prog/.shell"));
        WriteFile(tmp.Path("src/a.txt"), "a");
        const RunResult r = RunProgram({pack, tmp.Path("src"), tmp.Path("one.gba")});
        ASSERT_EQ(r.exitCode, 0);
        size_t end = 0;
        const std::vector<Record> records = ParseRecords(ReadBytes(tmp.Path("one.gba")), &end);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].offset, 0x70000u);
        EXPECT_EQ(records[0].name, "\\a.txt");
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 10u) << r.out;
        EXPECT_EQ(lines[3], NoShellLine(tmp.Path("prog")));
        EXPECT_EQ(lines[4], FileLine("\\a.txt", " - 1"));
        EXPECT_EQ(lines.back(), "Error(s): 0  warning(s): 1");
        EXPECT_EQ(r.err, NoShellReason(tmp.Path("prog")));
    }
}

// A source folder with a ".shell" folder of its own merges with TavikPack's
// in the reader, which lists a name both trees store twice and looks a
// name up (its font, its help) in the first, TavikPack's. Each such record
// of the source tree, file or folder, is a warning that names it, with the
// reason on stderr; both trees are stored whole, TavikPack's first. A name
// only one tree stores, and one whose file in TavikPack's tree is empty
// (and so not stored), is no collision.
TEST(PackImage, SourceShellNamesThatTavikPacksShellHasAreWarnings) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), Pattern(16, 0), false);
    WriteFile(tmp.Path("prog/.shell/font.fnt"), "kit font");
    WriteFile(tmp.Path("prog/.shell/help.txt"), "kit help");
    WriteFile(tmp.Path("prog/.shell/menu/start.txt"), "go");
    WriteFile(tmp.Path("prog/.shell/empty.txt"), "");
    WriteFile(tmp.Path("src/.shell/font.fnt"), "my font");
    WriteFile(tmp.Path("src/.shell/help.txt"), "my help!");
    WriteFile(tmp.Path("src/.shell/menu/more.txt"), "more");
    WriteFile(tmp.Path("src/.shell/empty.txt"), "full");
    WriteFile(tmp.Path("src/.shell/mine.txt"), "mine");
    WriteFile(tmp.Path("src/help.txt"), "top");
    const std::string out = tmp.Path("out.gba");

    const RunResult r = RunProgram({pack, tmp.Path("src"), out});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::vector<std::string> expectedLines = {
        "Generate Base Rom ... OK",
        kHeader,
        kRule,
        "[DIR] : \\.shell\\menu",
        FileLine("\\.shell\\menu\\start.txt", " - 2"),
        FileLine("\\.shell\\empty.txt", " - 0  <WARNING>"),
        FileLine("\\.shell\\font.fnt", " - 8"),
        FileLine("\\.shell\\help.txt", " - 8"),
        "[DIR] : \\.shell",
        FileLine("\\.shell\\menu", " - 0  <WARNING>", "[DIR]"),
        FileLine("\\.shell\\menu\\more.txt", " - 4"),
        FileLine("\\.shell\\empty.txt", " - 4"),
        FileLine("\\.shell\\font.fnt", " - 7  <WARNING>"),
        FileLine("\\.shell\\help.txt", " - 8  <WARNING>"),
        FileLine("\\.shell\\mine.txt", " - 4"),
        FileLine("\\help.txt", " - 3"),
        kRule,
        "TotalDir: 3,  totalFile: 10",
        "RomFile Size: " + std::to_string(fs::file_size(out) / 1024) + " KB",
        "",
        "Error(s): 0  warning(s): 4",
    };
    EXPECT_EQ(Lines(r.out), expectedLines);
    const std::string reason =
        ": TavikPack's own .shell folder has this name too: the reader lists both, and where it looks a name up "
        "(its font, its help) it takes TavikPack's\n";
    EXPECT_EQ(r.err, "TavikPack: \\.shell\\menu" + reason + "TavikPack: \\.shell\\font.fnt" + reason +
                         "TavikPack: \\.shell\\help.txt" + reason);

    size_t end = 0;
    const std::vector<Record> records = ParseRecords(ReadBytes(out), &end);
    std::vector<std::string> stored;
    for (const Record& record : records)
        stored.push_back(record.name + "=" + std::string(record.data.begin(), record.data.end()));
    EXPECT_EQ(stored, (std::vector<std::string>{
                          "\\.shell\\menu=", "\\.shell\\menu\\start.txt=go", "\\.shell\\font.fnt=kit font",
                          "\\.shell\\help.txt=kit help", "\\.shell=", "\\.shell\\menu=",
                          "\\.shell\\menu\\more.txt=more", "\\.shell\\empty.txt=full", "\\.shell\\font.fnt=my font",
                          "\\.shell\\help.txt=my help!", "\\.shell\\mine.txt=mine", "\\help.txt=top"}));
}

// A source folder that cannot be walked (a typo, a file, one that may not
// be read or searched) makes no image: the run says why and ends with 1,
// an image built before stays byte for byte, and a new output path gets no
// file. Permissions do not stop root, so as root TavikPack runs as nobody.
TEST(PackImage, SourceFolderThatCannotBeWalkedLeavesTheOutputAlone) {
    const std::vector<u8> previous = Pattern(0x80000, 5);
    const struct {
        const char* what;
        std::string source;  // in the temporary folder
        fs::perms perms;     // of src/
        const char* reason;
    } cases[] = {
        {"a typo", "ebok", fs::perms::all, "No such file or directory"},
        {"a missing parent", "no/such/books", fs::perms::all, "No such file or directory"},
        {"a file", "src/a.txt", fs::perms::all, "Not a directory"},
        {"no permission", "src", fs::perms::none, "Permission denied"},
        {"listed, not searched", "src", fs::perms::owner_read | fs::perms::others_read, "Permission denied"},
        {"searched, not listed", "src", fs::perms::owner_exec | fs::perms::others_exec, "Permission denied"},
    };
    const int asUser = geteuid() == 0 ? 65534 : -1;
    for (const auto& c : cases) {
        for (const bool existing : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (existing ? " over an existing output" : " to a new path"));
            TempDir tmp;
            const std::string pack = MakeProgramFolder(tmp.Path("prog"), Pattern(16, 0), false);
            WriteFile(tmp.Path("prog/.shell/help.txt"), "help");
            WriteFile(tmp.Path("src/a.txt"), "a");
            const std::string out = tmp.Path("out/book.gba");
            if (existing)
                WriteFile(out, previous);
            else
                fs::create_directories(tmp.Path("out"));
            if (asUser >= 0) {
                for (const auto& entry : fs::recursive_directory_iterator(tmp.Dir()))
                    fs::permissions(entry.path(), fs::perms::others_all, fs::perm_options::add);
                fs::permissions(tmp.Dir(), fs::perms::all);
            }
            fs::permissions(tmp.Path("src"), c.perms);

            const RunResult r = RunProgram({pack, tmp.Path(c.source), out}, {}, false, asUser);
            fs::permissions(tmp.Path("src"), fs::perms::all);
            EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
            EXPECT_EQ(Lines(r.out),
                      (std::vector<std::string>{"", "Error: Specifiled [FSDir: " + tmp.Path(c.source) + "] is invalid!", ""}));
            EXPECT_EQ(r.err, "TavikPack: cannot read the source folder " + tmp.Path(c.source) + ": " + c.reason + "; " +
                                 (existing ? out + " is left as it was" : std::string("no file is made")) + "\n");
            if (existing) {
                EXPECT_EQ(ReadBytes(out), previous);
            }
            EXPECT_EQ(ListFolder(tmp.Path("out")), existing ? std::vector<std::string>{"book.gba"} : std::vector<std::string>{});
            EXPECT_EQ(ListFolder(tmp.Path("prog")), (std::vector<std::string>{".shell", "TavikPack", "TavikPack.rom"}));
        }
    }
}

// Should the source folder go between the check and its walk, the image is
// dropped all the same: the walk says the source folder could not be read.
TEST(PackImage, SourceFolderGoneBeforeItsWalkMakesNoImage) {
    TempDir tmp;
    FSDir = tmp.Path("gone") + "/";
    ShellFolder = tmp.Path("no shell");
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(LinkFSFile(out), 2);
    std::fclose(out);
    EXPECT_EQ(LastFileProblem, "cannot read the source folder " + tmp.Path("gone") + ": No such file or directory");
}

// Wrong argument counts print the banner and the usage and end with 1
// without waiting for a key that nobody can press.
TEST(PackImage, WrongArgumentsPrintUsageAndFail) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), Pattern(16, 0), false);
    const std::vector<std::string> usage = {"Tavik Dez Udero Command Line Program 2.0", "",
                                            "Usage: TavikPack [FSDir] [OutputRomFile]", ""};
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{pack}, {pack, "a"}, {pack, "a", "b", "c"}}) {
        const RunResult r = RunProgram(argv);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(Lines(r.out), usage);
    }
    const RunResult r = RunProgram({pack, "", tmp.Path("out.gba")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"", "Error: Specifiled [FSDir: ] is invalid!", ""}));
    EXPECT_FALSE(fs::exists(tmp.Path("out.gba")));
}

// A missing base image, or an output that is the base image itself, ends
// with "Error!" and exit code 1, and the base image is left as it was.
TEST(PackImage, BaseImageProblemsFail) {
    TempDir tmp;
    const std::vector<u8> base = Pattern(64, 9);
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), base, false);
    WriteFile(tmp.Path("src/a.txt"), "a");

    RunResult r = RunProgram({pack, tmp.Path("src"), tmp.Path("prog/TavikPack.rom")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Lines(r.out), std::vector<std::string>{"Generate Base Rom ... Error!"});
    EXPECT_NE(r.err.find("is the base image itself"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadBytes(tmp.Path("prog/TavikPack.rom")) == base);

    r = RunProgram({pack, tmp.Path("src"), tmp.Path("no/such/folder/out.gba")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Lines(r.out), std::vector<std::string>{"Generate Base Rom ... Error!"});

    fs::remove(tmp.Path("prog/TavikPack.rom"));
    r = RunProgram({pack, tmp.Path("src"), tmp.Path("out.gba")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Lines(r.out), std::vector<std::string>{"Generate Base Rom ... Error!"});
    EXPECT_FALSE(fs::exists(tmp.Path("out.gba")));
}

// An output that cannot hold the image is refused before anything is
// written: a FIFO (opening it would wait for a reader), a device, a folder,
// and the names of TavikPack's own temporary files, which it would overwrite
// and delete while converting.
TEST(PackImage, OutputThatCannotHoldTheImageIsRefused) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), Pattern(16, 0), false);
    WriteFile(tmp.Path("src/a.txt"), "a");
    WriteFile(tmp.Path("src/page.html"), "<p>x</p>");
    WriteFile(tmp.Path("src/p.bmp"), Bmp24(1, 1, {0xFF0000}));
    fs::create_directories(tmp.Path("folder"));
    ASSERT_EQ(mkfifo(tmp.Path("fifo").c_str(), 0644), 0);
    // A reader, so that a program that does take the FIFO cannot hang the test.
    const int reader = open(tmp.Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const std::pair<std::string, std::string> cases[] = {
        {tmp.Path("fifo"), "is not a regular file"},
        {"/dev/null", "is not a regular file"},
        {tmp.Path("folder"), "is a folder"},
        {tmp.Path("prog/tmp.htm"), "temporary files"},
        {tmp.Path("prog/tmp.bmp"), "temporary files"},
        {tmp.Path("folder/../prog/transFile.jpg"), "temporary files"},
    };
    for (const auto& [output, reason] : cases) {
        SCOPED_TRACE(output);
        const RunResult r = RunProgram({pack, tmp.Path("src"), output});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(Lines(r.out), std::vector<std::string>{"Generate Base Rom ... Error!"});
        EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    }
    const RunResult folder = RunProgram({pack, tmp.Path("src"), tmp.Path("folder")});
    EXPECT_EQ(folder.err, "TavikPack: the output " + tmp.Path("folder") + " is a folder\n");
    char byte = 0;
    EXPECT_LE(read(reader, &byte, 1), 0);
    close(reader);
    for (const char* name : {"tmp.htm", "tmp.bmp", "transFile.jpg"})
        EXPECT_FALSE(fs::exists(tmp.Path(std::string("prog/") + name))) << name;
}

// An output the user may not write, and one in a folder where no new file
// can be made (the image is made beside the output), are refused before
// anything is written: the file stays as it was, no file appears.
// Permissions do not stop root, so as root TavikPack runs as user nobody.
TEST(PackImage, OutputThatCannotBeWrittenIsRefused) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), Pattern(16, 0), false);
    WriteFile(tmp.Path("src/a.txt"), "a");
    WriteFile(tmp.Path("open/read-only.gba"), "kept");
    WriteFile(tmp.Path("closed/writable.gba"), "kept");
    const int asUser = geteuid() == 0 ? 65534 : -1;
    if (asUser >= 0) {
        for (const auto& entry : fs::recursive_directory_iterator(tmp.Dir()))
            fs::permissions(entry.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        fs::permissions(tmp.Dir(), fs::perms::all);
    }
    fs::permissions(tmp.Path("open"), fs::perms::all);
    fs::permissions(tmp.Path("open/read-only.gba"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(tmp.Path("closed/writable.gba"), fs::perms::all);
    fs::permissions(tmp.Path("closed"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::pair<std::string, std::string> cases[] = {
        {tmp.Path("open/read-only.gba"), "cannot write " + tmp.Path("open/read-only.gba") + ": Permission denied"},
        {tmp.Path("closed/writable.gba"),
         "cannot create " + tmp.Path("closed/writable.gba") + ": cannot create a file in its folder (Permission denied)"},
        {tmp.Path("closed/new.gba"),
         "cannot create " + tmp.Path("closed/new.gba") + ": cannot create a file in its folder (Permission denied)"},
    };
    for (const auto& [output, reason] : cases) {
        SCOPED_TRACE(output);
        const RunResult r = RunProgram({pack, tmp.Path("src"), output}, {}, false, asUser);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(Lines(r.out), std::vector<std::string>{"Generate Base Rom ... Error!"});
        EXPECT_EQ(r.err, "TavikPack: " + reason + "\n");
    }
    EXPECT_EQ(ReadText(tmp.Path("open/read-only.gba")), "kept");
    EXPECT_EQ(ReadText(tmp.Path("closed/writable.gba")), "kept");
    EXPECT_EQ(ListFolder(tmp.Path("open")), std::vector<std::string>{"read-only.gba"});
    EXPECT_EQ(ListFolder(tmp.Path("closed")), std::vector<std::string>{"writable.gba"});
    fs::permissions(tmp.Path("closed"), fs::perms::all);
}

// The output gets normal permissions, not the base image's, and is replaced
// when it exists.
TEST(PackImage, OutputIsANewWritableFile) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), Pattern(16, 0), false);
    fs::permissions(tmp.Path("prog/TavikPack.rom"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    WriteFile(tmp.Path("src/a.txt"), "a");
    WriteFile(tmp.Path("out.gba"), std::string(0x90000, 'z'));
    const RunResult r = RunProgram({pack, tmp.Path("src"), tmp.Path("out.gba")});
    ASSERT_EQ(r.exitCode, 0);
    struct stat st;
    ASSERT_EQ(stat(tmp.Path("out.gba").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    EXPECT_EQ(ReadBytes(tmp.Path("out.gba")).size(), 0x70000u + 2 * 272 + 2);
}

// A new output inside the source tree is not packed into itself, nor is
// the image being made beside it (it must lie in the output's folder to be
// renamed over it); once the output exists it is a file of the tree, and a
// second build into it is refused.
TEST(PackImage, OutputInsideSourceTreeIsSkipped) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), Pattern(16, 0), false);
    WriteFile(tmp.Path("src/a.txt"), "a");
    const RunResult r = RunProgram({pack, tmp.Path("src"), tmp.Path("src/image.gba")});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::vector<u8> image = ReadBytes(tmp.Path("src/image.gba"));
    size_t end = 0;
    const std::vector<Record> records = ParseRecords(image, &end);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "\\a.txt");
    EXPECT_EQ(r.out.find("image.gba"), std::string::npos) << r.out;
    EXPECT_EQ(Lines(r.out)[6], "TotalDir: 0,  totalFile: 1");
    EXPECT_EQ(ListFolder(tmp.Path("src")), (std::vector<std::string>{"a.txt", "image.gba"}));

    const RunResult again = RunProgram({pack, tmp.Path("src"), tmp.Path("src/image.gba")});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, "TavikPack: the output " + tmp.Path("src/image.gba") + " is the file " +
                             tmp.Path("src/image.gba") + " that is packed into it\n");
    EXPECT_EQ(ReadBytes(tmp.Path("src/image.gba")), image);
}

// An output that is one of the files TavikPack reads, under its own name or
// through a link, or that lies in TavikPack's own folder, is refused before
// anything is written: the file stays as it was and no new file appears.
TEST(PackImage, OutputThatIsAnInputOrInTheKitIsRefused) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), Pattern(16, 0), false);
    WriteFile(tmp.Path("prog/.shell/menu.txt"), "menu");
    WriteFile(tmp.Path("src/a.txt"), "source a");
    WriteFile(tmp.Path("src/sub/b.txt"), "source b");
    fs::create_hard_link(tmp.Path("src/sub/b.txt"), tmp.Path("hardlink.gba"));
    fs::create_symlink(tmp.Path("src/a.txt"), tmp.Path("symlink.gba"));
    const std::string kit = " lies in TavikPack's own folder " + tmp.Path("prog/") +
                            ", which holds the program, its files and its temporary files";
    const std::pair<std::string, std::string> cases[] = {
        {tmp.Path("src/a.txt"), " is the file " + tmp.Path("src/a.txt") + " that is packed into it"},
        {tmp.Path("src/sub/../a.txt"), " is the file " + tmp.Path("src/a.txt") + " that is packed into it"},
        {tmp.Path("hardlink.gba"), " is the file " + tmp.Path("src/sub/b.txt") + " that is packed into it"},
        {tmp.Path("symlink.gba"), " is the file " + tmp.Path("src/a.txt") + " that is packed into it"},
        {tmp.Path("prog/new.gba"), kit},
        {tmp.Path("prog/.shell/menu.txt"), kit},
        {tmp.Path("src/../prog/TavikPack"), kit},
    };
    for (const auto& [output, reason] : cases) {
        SCOPED_TRACE(output);
        const RunResult r = RunProgram({pack, tmp.Path("src"), output});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(Lines(r.out), std::vector<std::string>{"Generate Base Rom ... Error!"});
        EXPECT_EQ(r.err, "TavikPack: the output " + output + reason + "\n");
    }
    EXPECT_EQ(ReadText(tmp.Path("src/a.txt")), "source a");
    EXPECT_EQ(ReadText(tmp.Path("src/sub/b.txt")), "source b");
    EXPECT_EQ(ReadText(tmp.Path("prog/.shell/menu.txt")), "menu");
    EXPECT_FALSE(fs::exists(tmp.Path("prog/new.gba")));
    EXPECT_EQ(RunProgram({tmp.Path("prog/TavikPack")}).exitCode, 1) << "the program is still whole";
}

// The image never grows past 32 MB, the largest cartridge: a file that would
// take it past is an error line and left out, and what fits is still packed.
// The files are sparse; only the image is written.
TEST(PackImage, FilesThatWouldPassThe32MegabyteImageAreLeftOut) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), Pattern(16, 0), false);
    auto sparse = [&](const std::string& name, off_t size) {
        fs::create_directories(tmp.Path("src"));
        const int fd = open(tmp.Path("src/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
    };
    // The largest file that fits: its record, its data and the end record
    // end exactly at 32 MB.
    const off_t fits = (32 << 20) - 0x70000 - 2 * 272;
    for (const off_t size : {fits, fits + 1}) {
        SCOPED_TRACE(size);
        fs::remove_all(tmp.Path("src"));
        sparse("a.bin", size);
        WriteFile(tmp.Path("src/b.txt"), "after");
        const RunResult r = RunProgram({pack, tmp.Path("src"), tmp.Path("out.gba")});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        const std::vector<u8> image = ReadBytes(tmp.Path("out.gba"));
        size_t end = 0;
        std::vector<Record> records = ParseRecords(image, &end);
        EXPECT_LE(image.size(), 32u << 20);
        const std::vector<std::string> lines = Lines(r.out);
        if (size == fits) {
            EXPECT_EQ(image.size(), 32u << 20);
            ASSERT_EQ(records.size(), 1u) << "b.txt no longer fits";
            EXPECT_EQ(records[0].name, "\\a.bin");
            EXPECT_NE(std::find(lines.begin(), lines.end(), FileLine("\\b.txt", " - 0 [[[ Error ]]]")), lines.end());
        } else {
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].name, "\\b.txt");
            EXPECT_NE(std::find(lines.begin(), lines.end(), FileLine("\\a.bin", " - 0 [[[ Error ]]]")), lines.end());
            EXPECT_EQ(r.err, NoShellReason(tmp.Path("prog")) +
                                 "TavikPack: \\a.bin: it would make the image larger than 32 MB, the most a cartridge "
                                 "holds\n");
        }
        EXPECT_EQ(lines.back(), "Error(s): 1  warning(s): 1");
    }
}
