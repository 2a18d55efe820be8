// TavikBuilder's settings file: reading and rewriting key lines, the
// comment, blank and quote rules, values that read back as they were
// written, whole lines of any length and number, and a file that is
// replaced atomically and never created.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <random>

#include "tests/support/files.h"
#include "tools/builder/settings.h"

namespace {

using testing_support::TempDir;

std::string ReadText(const std::string& path) {
    const std::vector<u8> bytes = testing_support::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
    testing_support::WriteBytes(path, std::vector<u8>(text.begin(), text.end()));
}

// One line of a settings file: what reading SrcFolder gives (nullopt: no
// match), and the line after writing SrcFolder = E:\new.
struct LineCase {
    std::string line;
    std::optional<std::string> read;
    std::string written;
};

const LineCase kLineCases[] = {
    {"SrcFolder = D:\\src\n", "D:\\src", "SrcFolder = E:\\new\n"},
    // A "#" or ";" after the start of a line is part of the value, blank
    // before it or not.
    {"  SrcFolder=D:\\src  ;comment\n", "D:\\src  ;comment", "  SrcFolder=E:\\new\n"},
    {"# SrcFolder = x\n", std::nullopt, "# SrcFolder = x\n"},
    {"srcfolder = x\n", std::nullopt, "srcfolder = x\n"},
    {"SrcFolder=a=b\n", "a=b", "SrcFolder=E:\\new\n"},
    // UTF-8 text is not trimmed: only the bytes 0x01 to 0x20 are blanks.
    {"SrcFolder = D:\\游戏\n", "D:\\游戏", "SrcFolder = E:\\new\n"},
    {"SrcFolder   =   D:\\old\n", "D:\\old", "SrcFolder   =   E:\\new\n"},
    {"MySrcFolder = x\n", std::nullopt, "MySrcFolder = x\n"},
    {"; SrcFolder = x\n", std::nullopt, "; SrcFolder = x\n"},
    {"  \t;SrcFolder = x\n", std::nullopt, "  \t;SrcFolder = x\n"},
    {"SrcFolder = /home/u/C#/x;y\n", "/home/u/C#/x;y", "SrcFolder = E:\\new\n"},
    {"SrcFolder = ~/books/Book #2\n", "~/books/Book #2", "SrcFolder = E:\\new\n"},
    {"SrcFolder = ~/books/Book ;2\n", "~/books/Book ;2", "SrcFolder = E:\\new\n"},
    {"SrcFolder = /home/u/src # the sample\n", "/home/u/src # the sample", "SrcFolder = E:\\new\n"},
    {"SrcFolder =\t;nothing\n", ";nothing", "SrcFolder =\tE:\\new\n"},
    {"SrcFolder = #\n", "#", "SrcFolder = E:\\new\n"},
    // One pair of double quotes around the value is taken off.
    {"SrcFolder = \" padded \"\n", " padded ", "SrcFolder = E:\\new\n"},
    {"SrcFolder = \"\"\"\"\n", "\"\"", "SrcFolder = E:\\new\n"},
    {"SrcFolder = \"open\n", "\"open", "SrcFolder = E:\\new\n"},
    {"SrcFolder = a \"b\"\n", "a \"b\"", "SrcFolder = E:\\new\n"},
    // Only a line of the key is written, whatever another value holds.
    {"DestRom = /a SrcFolder =b\n", std::nullopt, "DestRom = /a SrcFolder =b\n"},
    {"SrcFolder x = y\n", std::nullopt, "SrcFolder x = y\n"},
    {"a = 1 # SrcFolder = x\n", std::nullopt, "a = 1 # SrcFolder = x\n"},
    {"\tSrcFolder\t=\t/x\t\r\n", "/x", "\tSrcFolder\t=\tE:\\new\n"},
    {"SrcFolder=\n", "", "SrcFolder=E:\\new\n"},
    {"SrcFolder=/last line without a break", "/last line without a break", "SrcFolder=E:\\new\n"},
    {"SrcFolder\n", std::nullopt, "SrcFolder\n"},
    {"SrcFolder  /x\n", std::nullopt, "SrcFolder  /x\n"},
    {"SrcFolders = x\n", std::nullopt, "SrcFolders = x\n"},
    {"= SrcFolder\n", std::nullopt, "= SrcFolder\n"},
    {"   \n", std::nullopt, "   \n"},
};

TEST(Settings, LinesReadAndWrittenOneByOneAndThroughTheFile) {
    TempDir dir;
    const std::string ini = dir.Path("TavikBuilder.ini");
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.line);
        std::string value = "unchanged";
        EXPECT_EQ(ParseIniLine(c.line, kSrcFolderKey, value), c.read ? 0 : 1);
        EXPECT_EQ(value, c.read.value_or("unchanged"));
        std::string line = c.line;
        EXPECT_EQ(ReplaceIniValue(line, kSrcFolderKey, "E:\\new"), c.written != c.line ? 0 : -1);
        EXPECT_EQ(line, c.written);

        // The same line between two others in a file.
        WriteText(ini, "DestRom = /x.gba\n" + c.line + (c.line.back() == '\n' ? "" : "\n") + "; end\n");
        value = "unchanged";
        EXPECT_EQ(ReadIniKey(ini, kSrcFolderKey, value), c.read ? 0 : -1);
        EXPECT_EQ(value, c.read.value_or("unchanged"));
        ASSERT_EQ(WriteIniKey(ini, kSrcFolderKey, "E:\\new"), 0);
        const std::string written = c.written + (c.line.back() == '\n' || c.written != c.line ? "" : "\n");
        EXPECT_EQ(ReadText(ini), "DestRom = /x.gba\n" + written + "; end\n");
    }
}

TEST(Settings, TrimBlanksTakesOnlyTheBytesUpToBlank) {
    const struct {
        std::string text, trimmed;
    } cases[] = {
        {"  a b  ", "a b"},          {"\x01\t\r\n a \x20\x1f", "a"}, {"\x7f" "a\x7f", "\x7f" "a\x7f"},
        {"游戏", "游戏"},            {"\xA0x\xA0", "\xA0x\xA0"},      {" \t\r\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TrimBlanks(c.text), c.trimmed) << c.text;
}

TEST(Settings, TheFirstMatchingLineIsReadAndEveryMatchingLineWritten) {
    TempDir dir;
    const std::string ini = dir.Path("TavikBuilder.ini");
    WriteText(ini, "SrcFolder = /first\nDestRom=/out.gba\nSrcFolder = /second\n");
    std::string value;
    ASSERT_EQ(ReadIniKey(ini, kSrcFolderKey, value), 0);
    EXPECT_EQ(value, "/first");
    ASSERT_EQ(ReadIniKey(ini, kDestRomKey, value), 0);
    EXPECT_EQ(value, "/out.gba");
    ASSERT_EQ(WriteIniKey(ini, kSrcFolderKey, "/new"), 0);
    EXPECT_EQ(ReadText(ini), "SrcFolder = /new\nDestRom=/out.gba\nSrcFolder = /new\n");
    // A key without a line is not added.
    ASSERT_EQ(WriteIniKey(ini, "Other", "1"), 0);
    EXPECT_EQ(ReadText(ini), "SrcFolder = /new\nDestRom=/out.gba\nSrcFolder = /new\n");
    EXPECT_EQ(ReadIniKey(ini, "Other", value), -1);
    EXPECT_EQ(ReadIniKey("", kSrcFolderKey, value), -1);
    EXPECT_EQ(WriteIniKey("", kSrcFolderKey, "/x"), -1);
}

// Whatever a path holds ("#" and ";" anywhere, "=", blanks at its ends,
// quotes, non-ASCII text), the dialog reads back what it wrote.
TEST(Settings, PathsOfAnyLengthAndSpellingRoundTrip) {
    TempDir dir;
    const std::string ini = dir.Path("TavikBuilder.ini");
    const std::string paths[] = {
        "/home/u/C#/x",
        "/home/u/a;b/c",
        "/home/u/My Books/游戏",
        "~/books/Book #2",
        "~/books/Book ;2",
        "/home/u/x # y ; z",
        "/home/u/a=b/=c=",
        "#start",
        ";start",
        "=start",
        " lead",
        "/trail ",
        "\t both\r",
        "\"quoted\"",
        "\"",
        "\"\"",
        "\"/open",
        "/书 #; 2 ",
        "/" + std::string(299, 'p'),
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        WriteText(ini, "SrcFolder=\nDestRom=\n");
        ASSERT_EQ(WriteIniKey(ini, kSrcFolderKey, path), 0);
        ASSERT_EQ(WriteIniKey(ini, kDestRomKey, path + ".gba"), 0);
        std::string src, dest;
        ASSERT_EQ(ReadIniKey(ini, kSrcFolderKey, src), 0);
        ASSERT_EQ(ReadIniKey(ini, kDestRomKey, dest), 0);
        EXPECT_EQ(src, path);
        EXPECT_EQ(dest, path + ".gba");
    }
}

// A line break cannot stand in a line: such a value is not written, and the
// file keeps the old value whole (no line of it becomes another setting).
TEST(Settings, AValueWithALineBreakLeavesTheFileAsItWas) {
    TempDir dir;
    const std::string ini = dir.Path("TavikBuilder.ini");
    const std::string text = "SrcFolder=/old\nDestRom=/old.gba\n";
    WriteText(ini, text);
    EXPECT_EQ(WriteIniKey(ini, kSrcFolderKey, "/x\nDestRom=/y"), -1);
    EXPECT_EQ(ReadText(ini), text);
    std::string line = "SrcFolder=/old\n";
    EXPECT_EQ(ReplaceIniValue(line, kSrcFolderKey, "a\nb"), -1);
    EXPECT_EQ(line, "SrcFolder=/old\n");
}

TEST(Settings, EveryLineOfALongFileIsKeptAndRead) {
    TempDir dir;
    const std::string ini = dir.Path("TavikBuilder.ini");
    std::string text, expected;
    for (int i = 1; i <= 60; ++i) {
        std::string line = "; line " + std::to_string(i) + " " + std::string(static_cast<size_t>(i) * 10, 'x') + "\n";
        if (i == 55) line = "SrcFolder = /old\n";
        text += line;
        expected += i == 55 ? "SrcFolder = /new\n" : line;
    }
    WriteText(ini, text);
    std::string value;
    ASSERT_EQ(ReadIniKey(ini, kSrcFolderKey, value), 0);
    EXPECT_EQ(value, "/old");
    ASSERT_EQ(WriteIniKey(ini, kSrcFolderKey, "/new"), 0);
    EXPECT_EQ(ReadText(ini), expected);
}

TEST(Settings, NoFileIsEverCreated) {
    TempDir dir;
    const std::string ini = dir.Path("TavikBuilder.ini");
    std::string value = "unchanged";
    EXPECT_EQ(ReadIniKey(ini, kSrcFolderKey, value), -1);
    EXPECT_EQ(value, "unchanged");
    EXPECT_EQ(WriteIniKey(ini, kSrcFolderKey, "/x"), -1);
    EXPECT_TRUE(dir.List().empty());
}

TEST(Settings, TheFileIsReplacedWholeKeepingItsModeOwnerAndLink) {
    TempDir dir;
    std::filesystem::create_directory(dir.Path("real"));
    const std::string target = dir.Path("real/settings.ini");
    const std::string link = dir.Path("TavikBuilder.ini");
    WriteText(target, "SrcFolder = /old\n");
    // Root saving a user's file leaves it the user's.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    }
    chmod(target.c_str(), 0640);
    std::filesystem::create_symlink(target, link);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    const ino_t before = st.st_ino;

    ASSERT_EQ(WriteIniKey(link, kSrcFolderKey, "/new"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadText(target), "SrcFolder = /new\n");
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
    }
    EXPECT_NE(st.st_ino, before) << "a new file renamed over the old one";
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"TavikBuilder.ini", "real"}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("real")), {}), 1) << "no temporary file left";
}

// Files of random lines with one key line among them: writing the key
// changes that line only, and reading gives the value back.
TEST(Settings, RandomFilesKeepEveryOtherLineAndGiveTheValueBack) {
    std::mt19937 random(2024);
    const std::string pieces[] = {"a", "Z", " ", "\t", "=", "#", ";", "/", "\\", "\r", "\x01", "\x7f",
                                  "\xE6\xB8\xB8", "\xFF", "Src", "Folder", std::string(1, '\0')};
    const auto randomText = [&](int most) {
        std::string text;
        for (int i = static_cast<int>(random() % static_cast<unsigned>(most)); i > 0; --i)
            text += pieces[random() % std::size(pieces)];
        return text;
    };
    TempDir dir;
    const std::string ini = dir.Path("TavikBuilder.ini");
    for (int round = 0; round < 100; ++round) {
        std::vector<std::string> lines;
        for (int i = static_cast<int>(random() % 20); i > 0; --i) {
            std::string line = randomText(30);
            if (line.find("SrcFolder") != std::string::npos) continue;
            lines.push_back(line + "\n");
        }
        const size_t keyLine = random() % (lines.size() + 1);
        lines.insert(lines.begin() + static_cast<long>(keyLine), "SrcFolder = old\n");
        std::string text;
        for (const std::string& line : lines) text += line;
        WriteText(ini, text);

        // Any value a path can be: no line break, no NUL.
        std::string value = randomText(12);
        for (char& c : value)
            if (c == '\n' || c == '\0') c = '_';
        ASSERT_EQ(WriteIniKey(ini, kSrcFolderKey, value), 0);
        lines[keyLine] = "SrcFolder = " + QuoteIniValue(value) + "\n";
        std::string expected;
        for (const std::string& line : lines) expected += line;
        ASSERT_EQ(ReadText(ini), expected);
        std::string read;
        ASSERT_EQ(ReadIniKey(ini, kSrcFolderKey, read), 0);
        ASSERT_EQ(read, value);
    }
}

TEST(Settings, ReadIniLineReadsWholeLinesOfAnyLength) {
    TempDir dir;
    const std::string path = dir.Path("lines");
    const std::string longLine(5000, 'l');
    WriteText(path, "short\n" + longLine + "\n\nlast");
    FILE* f = fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string line;
    std::vector<std::string> lines;
    while (ReadIniLine(f, line) == 0) lines.push_back(line);
    fclose(f);
    EXPECT_EQ(lines, (std::vector<std::string>{"short\n", longLine + "\n", "\n", "last"}));
}

}  // namespace
