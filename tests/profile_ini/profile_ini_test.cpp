// Profile files: how values read, what a write keeps, and that a failed
// save leaves the old file whole.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/profile/profile_ini.h"
#include "tests/support/files.h"

namespace {

using profile::IniFile;

std::string ReadText(const std::string& path) {
    const std::vector<u8> bytes = testing_support::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(ProfileIni, ValuesReadAsTheProfileFunctionsReadThem) {
    // Line ends are mixed on purpose in this text: a "\r" before the newline must not become part
    // of a value or a section name.
    const IniFile ini = IniFile::Parse(
        "; comment=not a key\r\n"
        "[Screen]\r\n"
        "  MainWindowXpos =  -12  \r\n"
        "Quoted=\"  spaced  \"\n"
        "Single='x'\n"
        "Half=\"open\n"
        "Text=12abc\n"
        "Word=abc\n"
        "Huge=99999999999\n"
        "Empty=\n"
        "Twice=first\n"
        "twice=second\n"
        "[ screen ]\n"
        "Later=hidden by the first section of the name\n"
        "[Other]\n"
        "Key=value=with=equals\n");
    struct Case {
        const char* section;
        const char* key;
        // What Get returns; nullopt means that the key is not found, which differs from a key with
        // an empty value.
        std::optional<std::string> text;
        int number;
    };
    // The default of 77 is used only for a key that is not found. A key that is there but does not
    // start with a number gives 0, "12abc" gives 12, and a number too large for an int stops at
    // 2147483647. Quotes are taken off only as a pair, so the half-open one stays.
    const Case cases[] = {
        {"SCREEN", "mainwindowxpos", "-12", -12},
        {"screen", "Quoted", "  spaced  ", 0},
        {"Screen", "Single", "x", 0},
        {"Screen", "Half", "\"open", 0},
        {"Screen", "Text", "12abc", 12},
        {"Screen", "Word", "abc", 0},
        {"Screen", "Huge", "99999999999", 2147483647},
        {"Screen", "Empty", "", 0},
        {"Screen", "TWICE", "first", 0},
        {"Screen", "Later", std::nullopt, 77},
        {"Screen", "comment", std::nullopt, 77},
        {"Other", "key", "value=with=equals", 0},
        {"Missing", "Key", std::nullopt, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.Get(c.section, c.key), c.text);
        EXPECT_EQ(ini.GetInt(c.section, c.key, 77), c.number);
    }
    EXPECT_EQ(ini.GetString("Missing", "Key", "fallback"), "fallback");
}

TEST(ProfileIni, WritingKeepsEveryLineItDoesNotChange) {
    IniFile ini = IniFile::Parse(
        "# kept\n"
        "[ROMS]\n"
        "RomPath=/old\n"
        "Unknown=stays\n"
        "\n"
        "[Mine]\n"
        "a=1\n"
        "\n");
    // Names match in any case. The value changes in place, and the key keeps the spelling it has
    // in the file, RomPath.
    EXPECT_TRUE(ini.Set("roms", "ROMPATH", "/new"));
    // A new key goes behind the last key of its section, ahead of the blank line that separates it
    // from the next section.
    EXPECT_TRUE(ini.Set("ROMS", "Recent0", "/a b.gba"));
    // A section that does not exist yet is added at the end of the text.
    EXPECT_TRUE(ini.Set("SCREEN", "Width", "240"));
    // Bare blanks at the ends would be trimmed on reading, so the value is written in quotes.
    EXPECT_TRUE(ini.Set("SCREEN", "Padded", " x "));
    EXPECT_EQ(ini.Text(),
              "# kept\n"
              "[ROMS]\n"
              "RomPath=/new\n"
              "Unknown=stays\n"
              "Recent0=/a b.gba\n"
              "\n"
              "[Mine]\n"
              "a=1\n"
              "\n"
              "[SCREEN]\n"
              "Width=240\n"
              "Padded=\" x \"\n");
    EXPECT_EQ(ini.Get("screen", "padded"), " x ");
}

// Recent files and other paths: whatever a path holds ("#" and ";"
// anywhere, "=", blanks at its ends, quotes, non-ASCII text), it reads back
// as it was written, through the file's text.
TEST(ProfileIni, PathsReadBackAsTheyWereWritten) {
    // The reader takes off one pair of quotes, so a value that has its own needs another pair
    // around it: written bare, "quoted" would lose its quotes and a value of two quotes would read
    // as empty.
    const std::string paths[] = {
        "/home/u/books/Book #2.gba",
        "/home/u/books/Book ;2.gba",
        "/home/u/C#/a;b.gba",
        "/home/u/x # y ; z",
        "/home/u/a=b/=c=.gba",
        "#start.gba",
        ";start.gba",
        "[start].gba",
        " lead.gba",
        "/trail.gba ",
        "\t both\t",
        "\"quoted\"",
        "'single'",
        "\"",
        "\"\"",
        "/游戏 #; 2.gba",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        // The second key shows that the line after the changed one is not damaged.
        IniFile ini = IniFile::Parse("[ROMS]\nRecent0=/old.gba\nRecent1=/next.gba\n");
        ASSERT_TRUE(ini.Set("ROMS", "Recent0", path));
        // Parsed anew from the text, because asking the same object could hide a mistake in the
        // quoting.
        const IniFile again = IniFile::Parse(ini.Text());
        EXPECT_EQ(again.Get("ROMS", "Recent0"), path);
        EXPECT_EQ(again.Get("ROMS", "Recent1"), "/next.gba");
    }
}

TEST(ProfileIni, RefusesWhatCannotBeWrittenAsALine) {
    IniFile ini;
    // The rest of the value would become a line of its own.
    EXPECT_FALSE(ini.Set("S", "Key", "two\nlines"));
    // A line splits at its first "=", so "a=b=1" would read back as key a with the value "b=1".
    EXPECT_FALSE(ini.Set("S", "a=b", "1"));
    EXPECT_FALSE(ini.Set("S]", "Key", "1"));
    EXPECT_FALSE(ini.Set("S", "", "1"));
    // A line that starts with "[" has the look of a section header.
    EXPECT_FALSE(ini.Set("S", "[Key", "1"));
    // Blanks around a key are trimmed on reading, so this name could not be found again.
    EXPECT_FALSE(ini.Set("S", " Key", "1"));
    // A refused Set leaves nothing behind, not even the header of the new section.
    EXPECT_EQ(ini.Text(), "");
}

// Random texts come back line for line, and random values set into them
// read back exactly.
TEST(ProfileIni, RandomTextsAndValuesSurvive) {
    // The fixed seed gives the same texts in each run, so a failure can be repeated.
    std::mt19937 random(1234);
    // Mostly characters with a meaning in the format, so that odd headers, quotes and comments
    // come up often.
    const std::string alphabet = "ab=[]; \t\r\n\"'#xyzAB09-";
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 200);
        for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        IniFile ini = IniFile::Parse(text);
        std::string expected;
        // Builds the text as the parser should give it back: each line ends in a single "\n", even
        // a last line that had none. "a\r\nb" becomes "a\nb\n".
        for (size_t pos = 0; pos < text.size();) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(pos, end - pos);
            // Only one "\r" belongs to the line end; a second one before it stays in the line.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            expected += line + "\n";
            pos = end + 1;
        }
        ASSERT_EQ(ini.Text(), expected);
        std::string value;
        for (int i = static_cast<int>(random() % 12); i > 0; --i) {
            const char c = alphabet[random() % alphabet.size()];
            // Line ends are left out because Set refuses them.
            if (c != '\n' && c != '\r') value += c;
        }
        // The alphabet lacks the letters of "Sect", so the random text never holds this section
        // and Set has to add it behind whatever the text ends with.
        ASSERT_TRUE(ini.Set("Sect", "Key", value));
        ASSERT_EQ(IniFile::Parse(ini.Text()).Get("sect", "key"), value) << "text: " << text;
    }
}

TEST(ProfileIni, LoadsAndSavesFiles) {
    const testing_support::TempDir temp;
    const std::string path = temp.Path("a.ini");
    IniFile ini;
    std::string why;
    ASSERT_TRUE(ini.Load(path, &why)) << "a missing file is an empty profile";
    ini.Set("A", "k", "v");
    ASSERT_TRUE(ini.Save(path, &why)) << why;
    EXPECT_EQ(ReadText(path), "[A]\nk=v\n");
    IniFile again;
    ASSERT_TRUE(again.Load(path, &why));
    EXPECT_EQ(again.Get("a", "K"), "v");
    EXPECT_EQ(temp.List(), std::vector<std::string>{"a.ini"}) << "no temporary file stays";

    EXPECT_FALSE(again.Load(temp.Path(""), &why)) << "a folder is no profile";
    // The folder of the target does not exist, and saving does not create it.
    EXPECT_FALSE(ini.Save(temp.Path("missing/a.ini"), &why));
    EXPECT_NE(why.find("missing/a.ini"), std::string::npos) << why;
}

// A disk that fills up half-way through a save: the old file stays whole
// and no temporary file is left behind.
TEST(ProfileIni, AFullDiskLeavesTheOldFileWhole) {
    const testing_support::TempDir temp;
    const std::string path = temp.Path("keep.ini");
    testing_support::WriteBytes(path, std::vector<u8>{'o', 'l', 'd'});
    IniFile ini;
    // With 5000 characters the text is far over the 1000 bytes allowed below, so the write fails
    // part-way.
    ini.Set("Big", "Value", std::string(5000, 'n'));
    std::string why;
    bool saved;
    {
        const testing_support::FileSizeLimit full(1000);
        // Without the limit in force the save would succeed and the test would show nothing.
        ASSERT_TRUE(full.Ok());
        // The limit ends with this block, so it does not touch the checks that follow.
        saved = ini.Save(path, &why);
    }
    EXPECT_FALSE(saved);
    // The size limit makes the write fail with EFBIG, whose text is "File too large"; the message
    // has to carry both the path and that reason.
    EXPECT_NE(why.find("keep.ini: cannot write the file (File too large)"), std::string::npos) << why;
    EXPECT_EQ(ReadText(path), "old");
    EXPECT_EQ(temp.List(), std::vector<std::string>{"keep.ini"});
}

}  // namespace
