// TavikPack's name rules: file kinds, sort order and the base image's name.
#include <gtest/gtest.h>

#include "tools/pack/pack.h"

// The text after the last dot decides, in upper or lower case: "a.png.txt" is text and "a.txt.png"
// a picture. No dot, or nothing after it, gives FK_NONE, and so does the longer "a.htmlx", while
// "x.bmpx" is a picture but not an FK_BMP.
TEST(PackNames, FileKindFromTheLastExtension) {
    const std::vector<std::pair<const char*, FileKind>> cases = {
        {"a.txt", FK_TEXT},        {"notes.Txt", FK_TEXT},     {"x.INI", FK_TEXT},       {"x.inf", FK_TEXT},
        {"x.c", FK_TEXT},          {"x.CPP", FK_TEXT},         {"x.h", FK_TEXT},         {"page.HTML", FK_HTML},
        {"page.htm", FK_HTML},     {"a.bmp", FK_BMP},          {"a.BMP", FK_BMP},        {"photo.jpeg", FK_PICTURE},
        {"photo.JPG", FK_PICTURE}, {"scan.tiff", FK_PICTURE},  {"x.bmpx", FK_PICTURE},   {"x.png", FK_PICTURE},
        {"x.gif", FK_PICTURE},     {"x.ico", FK_PICTURE},      {"x.pcx", FK_PICTURE},    {"x.psd", FK_PICTURE},
        {"x.pict", FK_PICTURE},    {"x.lwf", FK_PICTURE},      {"archive.tar.gz", FK_NONE}, {"README", FK_NONE},
        {"", FK_NONE},             {"a.", FK_NONE},            {"a.jp", FK_NONE},        {"a.htmlx", FK_NONE},
        {"a.png.txt", FK_TEXT},    {"a.txt.png", FK_PICTURE},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(GetFileKind(name), kind) << name;
}

TEST(PackNames, SortOrderIsByUnsignedBytesWithPrefixesFirst) {
    struct Case {
        const char* a;
        const char* b;
        int notAfter;
    };
    // 0xE9 is negative where char is signed, so a signed comparison would put it before "z"; the
    // pair stands in both directions to catch that. Equal names give 1, not 0.
    const Case cases[] = {
        {"B", "a", 1},        {"a", "B", 0},   {"ab", "abc", 1}, {"abc", "ab", 0}, {"a", "a", 1},
        {"\xE9", "z", 0},     {"z", "\xE9", 1}, {"", "a", 1},     {"a", "", 0},     {"C.txt", "a.txt", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(IsNameNotAfter(c.a, c.b), c.notAfter) << c.a << " vs " << c.b;
}

TEST(PackNames, BaseImageBesideTheProgram) {
    EXPECT_EQ(BaseImagePath("/kit/res/TavikPack"), "/kit/res/TavikPack.rom");
    EXPECT_EQ(BaseImagePath("/kit/res/TavikPack.exe"), "/kit/res/TavikPack.rom");
    // A name ending in "exe" has those three letters replaced even without a dot before them; a
    // name without that ending gets ".rom" appended.
    EXPECT_EQ(BaseImagePath("/kit/res/packexe"), "/kit/res/packrom");
}
