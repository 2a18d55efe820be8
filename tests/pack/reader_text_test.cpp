// The reader shows texts and names as their characters: UTF-8, UTF-16 with
// a byte-order mark and code page 936, in glyphs of the kit's font, wide
// characters in two cells, a box for a character the font lacks; lines
// wrap by width; malformed bytes neither stop nor confuse it.
#include <gtest/gtest.h>
#include <iconv.h>

#include <filesystem>
#include <string>

#include "tests/pack/reader_screen.h"

using namespace pack_test;

namespace {

// text (UTF-8) in another encoding, by glibc's iconv.
std::string Encode(const std::string& text, const char* encoding) {
    const iconv_t cd = iconv_open(encoding, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "no iconv for " << encoding;
        return "";
    }
    std::string out(text.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(text.data());
    char* o = out.data();
    size_t inLeft = text.size(), outLeft = out.size();
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1)) ADD_FAILURE() << "iconv to " << encoding;
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

std::vector<Press> Downs(int n) { return std::vector<Press>(static_cast<size_t>(n), Press{kKeyDown}); }

std::vector<Press> Then(std::vector<Press> a, const std::vector<Press>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ReaderText : public ReaderImage {
protected:
    std::string Source(const std::string& name) const { return tmp_.Path("src/" + name); }
    // The page of the n-th file (from 0) of the root folder.
    Screen OpenNth(int n, const std::vector<Press>& more = {}) { return Shoot(Then(Then(Downs(n), {{kKeyA}}), more)); }
};

const std::string kChinese = "第一章 灯塔\n天地玄黄，宇宙洪荒。\n";
const std::u32string kChineseRows[] = {U"第一章 灯塔", U"天地玄黄，宇宙洪荒。"};

}  // namespace

// The same text in every encoding the reader knows shows the same glyphs:
// those of the font for its characters.
TEST_F(ReaderText, EveryEncodingShowsTheSameCharacters) {
    const struct {
        const char* file;
        std::string bytes;
    } cases[] = {
        {"1 utf8.txt", kChinese},
        {"2 gbk.txt", Encode(kChinese, "CP936")},
        {"3 utf8 bom.txt", Encode(kChinese, "UTF-8").insert(0, "\xEF\xBB\xBF")},
        {"4 utf16le.txt", Encode(kChinese, "UTF-16LE").insert(0, "\xFF\xFE")},
        {"5 utf16be.txt", Encode(kChinese, "UTF-16BE").insert(0, "\xFE\xFF")},
    };
    for (const auto& c : cases) WriteFile(Source(c.file), c.bytes);
    Pack(Source(""));
    Screen first;
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].file);
        const Screen s = OpenNth(i);
        EXPECT_TRUE(ShowsLine(s, 1, kChineseRows[0], kInk));
        EXPECT_TRUE(ShowsLine(s, 2, kChineseRows[1], kInk));
        EXPECT_TRUE(ShowsLine(s, 3, U"", kInk));
        if (i == 0) first = s;
        EXPECT_TRUE(s.SameLines(first, 15, 145));
    }
}

// Names are UTF-8 as Linux stores them, or code page 936 when their bytes
// are not UTF-8: in the list and in the title of what is open.
TEST_F(ReaderText, NamesShowAsTheirCharacters) {
    WriteFile(Source("Caf\xC3\xA9 na\xC3\xAFve.txt"), "1");
    WriteFile(Source(Encode("灯塔.txt", "CP936")), "2");
    WriteFile(Source("中文名.txt"), "3");
    WriteFile(Source("\xC3\x9C" "bersicht/x.txt"), "4");
    Pack(Source(""));
    const Screen list = Shoot({});
    EXPECT_TRUE(ShowsText(list, 1, 1, U"Übersicht", kFolderInk));
    EXPECT_TRUE(ShowsText(list, 2, 1, U"Café naïve.txt", kInk));
    EXPECT_TRUE(ShowsText(list, 3, 1, U"灯塔.txt", kInk));
    EXPECT_TRUE(ShowsText(list, 4, 1, U"中文名.txt", kInk));
    EXPECT_TRUE(ShowsText(OpenNth(2), 0, 0, U"\\灯塔.txt", kBarInk));
    EXPECT_TRUE(ShowsText(OpenNth(0), 0, 0, U"\\Übersicht", kBarInk));
}

// A character the font has no glyph for is a box, two cells wide for East
// Asian ones; so are bytes that make no character.
TEST_F(ReaderText, CharactersWithoutGlyphsAreBoxes) {
    for (const char32_t c : {U'\U0001F600', U'\uE000', U'\u0001', U'\uFFFD'}) EXPECT_FALSE(KitFont().HasGlyph(c));
    WriteFile(Source("1.txt"), "a\xF0\x9F\x98\x80" "b\xEE\x80\x80" "c\x01" "d\xEF\xBF\xBD" "e\n");
    // UTF-16 with a surrogate pair, and a lone low surrogate.
    WriteFile(Source("2.txt"), std::string("\xFF\xFE" "a\0\x3D\xD8\x00\xDE" "b\0\x00\xDC" "c\0", 14));
    Pack(Source(""));
    EXPECT_TRUE(ShowsLine(OpenNth(0), 1, U"a\U0001F600b\uE000c\u0001d\uFFFDe", kInk));
    EXPECT_TRUE(ShowsLine(OpenNth(1), 1, U"a\U0001F600b\uFFFDc", kInk));
}

// Lines break where the next character would pass the 40th cell: between
// wide characters, after a blank, never before closing punctuation.
TEST_F(ReaderText, LinesWrapByWidth) {
    const std::u32string twenty32 = U"一二三四五六七八九十一二三四五六七八九十";
    WriteFile(Source("wrap.txt"),
              "一二三四五六七八九十一二三四五六七八九十甲乙丙\n"
              "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa中文\n"
              "一二三四五六七八九十一二三四五六七八九十。\n"
              "x一二三四五六七八九十一二三四五六七八九十\n"
              "words that go on past the edge of the line\n");
    Pack(Source(""));
    const Screen s = OpenNth(0);
    EXPECT_TRUE(ShowsLine(s, 1, twenty32, kInk));
    EXPECT_TRUE(ShowsLine(s, 2, U"甲乙丙", kInk));
    EXPECT_TRUE(ShowsLine(s, 3, std::u32string(39, U'a'), kInk));
    EXPECT_TRUE(ShowsLine(s, 4, U"中文", kInk));
    EXPECT_TRUE(ShowsLine(s, 5, U"一二三四五六七八九十一二三四五六七八九", kInk));
    EXPECT_TRUE(ShowsLine(s, 6, U"十。", kInk));
    EXPECT_TRUE(ShowsLine(s, 7, U"x一二三四五六七八九十一二三四五六七八九", kInk));
    EXPECT_TRUE(ShowsLine(s, 8, U"十", kInk));
    EXPECT_TRUE(ShowsLine(s, 9, U"words that go on past the edge of the", kInk));
    EXPECT_TRUE(ShowsLine(s, 10, U"line", kInk));
}

// Bytes that break their encoding anywhere, at the end of the text or of
// a page, show as boxes; the reader pages through them, to the end and
// back, and returns to the list.
TEST_F(ReaderText, MalformedBytesNeitherStopNorConfuseTheReader) {
    std::string everyByte;
    for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
    std::string pageEdge;
    for (int i = 0; i < 9; ++i) pageEdge += "line\n";
    const struct {
        const char* file;
        std::string bytes;
        std::u32string firstRow;  // empty: not checked
    } cases[] = {
        {"a cut utf8.txt", "abc\xE4\xB8", U"abc\uFFFD"},
        {"b cut at page end.txt", pageEdge + "\xE4\xB8\xAD\xE4", U""},
        {"c overlong.txt", "\xC0\xAF" "a\xE0\x80\xAF" "b\xED\xA0\x80" "c", U""},
        {"d gbk cut.txt", "\xC4\xE3\xC4", U"你\uFFFD"},
        {"e gbk bad trail.txt", "\xC4\xE3\xC4!\xFF" "b", U"你\uFFFD!\uFFFDb"},
        {"f utf16 odd.txt", std::string("\xFF\xFE" "a\0b", 5), U"a\uFFFD"},
        {"g utf16 cut pair.txt", std::string("\xFE\xFF\xD8\x3D", 4), U"\uFFFD"},
        {"h every byte.txt", everyByte, U""},
        {"i lone cr.txt", "a\rb\r\n\r", U"a"},
        {"j many bad.txt", std::string(5000, '\xFF'), U""},
        {"k nul.txt", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
    };
    for (const auto& c : cases) WriteFile(Source(c.file), c.bytes);
    Pack(Source(""));
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].file);
        if (!cases[i].firstRow.empty()) {
            EXPECT_TRUE(ShowsLine(OpenNth(i), 1, cases[i].firstRow, kInk));
        }
        // To the last page, a page on, back, to the first page, to the list.
        const Screen back =
            Shoot(Then(Downs(i), {{kKeyA}, {kKeyStart, 20}, {kKeyDown}, {kKeyUp}, {kKeyStart}, {kKeyB}}));
        const Screen list = Shoot(Downs(i));
        EXPECT_EQ(back.hash, list.hash);
    }
}

// The kit's help fits the screen's lines: each of its lines is one row.
TEST_F(ReaderText, HelpLinesFitTheScreen) {
    WriteFile(Source("a.txt"), "a");
    Pack(Source(""));
    const std::vector<std::string> lines = Lines(ReadText(tmp_.Path("res/.shell/help.txt")));
    ASSERT_GT(lines.size(), static_cast<size_t>(kBodyRows));
    std::vector<Press> presses = {{kKeySelect}};
    for (size_t first = 0; first < lines.size(); first += kBodyRows) {
        const Screen s = Shoot(presses);
        for (size_t i = first; i < std::min(lines.size(), first + kBodyRows); ++i) {
            std::u32string row;
            for (const char c : lines[i]) row += static_cast<char32_t>(static_cast<u8>(c));
            EXPECT_TRUE(ShowsLine(s, static_cast<int>(i - first) + 1, row, kInk)) << "help line " << i + 1;
        }
        presses.push_back({kKeyDown});
    }
}

// Without \.shell\font.fnt the reader draws Latin text with the font built
// into it: the same glyphs, and boxes for CJK.
TEST_F(ReaderText, WithoutTheFontFileLatinTextStillReads) {
    std::filesystem::remove(tmp_.Path("res/.shell/font.fnt"));
    WriteFile(Source("Caf\xC3\xA9.txt"), "Stra\xC3\x9F" "e, na\xC3\xAFve \xE2\x80\x9Cquotes\xE2\x80\x9D \xE2\x82\xAC 5\n\xE4\xB8\xAD\n");
    Pack(Source(""));
    EXPECT_TRUE(ShowsText(Shoot({}), 1, 1, U"Café.txt", kInk));
    const Screen s = OpenNth(0);
    EXPECT_TRUE(ShowsLine(s, 1, U"Straße, naïve “quotes” € 5", kInk));
    // No glyph in the built-in font: a box two cells wide.
    EXPECT_TRUE(ShowsLine(s, 2, U"\U00020000", kInk));
}

// A UTF-8 text with a stray byte or two among its first characters past
// ASCII is still UTF-8, the stray bytes boxes; a text in code page 936 stays
// 936, even one whose first characters happen to make UTF-8.
TEST_F(ReaderText, StrayBytesLeaveUtf8TextUtf8) {
    const struct {
        const char* file;
        std::string bytes;
        std::u32string rows[3];
    } cases[] = {
        {"1 latin-1 byte.txt", "Caf\xE9\n" + kChinese, {U"Caf\uFFFD", kChineseRows[0], kChineseRows[1]}},
        {"2 two stray bytes.txt",
         kChinese + "\xA0" "caf\xC3\xA9 \xE4\xB8" "\n",
         {kChineseRows[0], kChineseRows[1], U"\uFFFDcafé \uFFFD"}},
        {"3 gbk like utf8.txt", Encode("未知" + kChinese, "CP936"), {U"未知第一章 灯塔", kChineseRows[1], U""}},
    };
    for (const auto& c : cases) WriteFile(Source(c.file), c.bytes);
    Pack(Source(""));
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].file);
        const Screen s = OpenNth(i);
        for (int row = 0; row < 3; ++row) EXPECT_TRUE(ShowsLine(s, row + 1, cases[i].rows[row], kInk)) << row + 1;
    }
}

// A name wider than the list's column ends in "~" where it is cut; one
// that fits shows whole. A wide character that would reach the "~"'s cell
// is cut too.
TEST_F(ReaderText, CutNamesEndInATilde) {
    const std::string a31(31, 'a'), b32(32, 'b'), c60(60, 'c');
    std::string wide;
    for (int i = 0; i < 16; ++i) wide += "中";
    const struct {
        std::string name;
        std::u32string shown;  // in cells 1 to 31
    } cases[] = {
        {"1" + a31.substr(1), Ascii("1" + a31.substr(1))},
        {"2" + b32.substr(1), Ascii("2" + b32.substr(1, 29) + "~")},
        {"3" + c60.substr(1), Ascii("3" + c60.substr(1, 29) + "~")},
        {"4" + wide, U"4中中中中中中中中中中中中中中~ "},
    };
    for (const auto& c : cases) WriteFile(Source(c.name), "1");
    WriteFile(Source("0" + c60 + "/x.txt"), "1");
    Pack(Source(""));
    const Screen list = Shoot({});
    EXPECT_TRUE(ShowsText(list, 1, 1, Ascii("0" + c60.substr(0, 29) + "~"), kFolderInk));
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(ShowsText(list, i + 2, 1, cases[i].shown, kInk));
        EXPECT_TRUE(ShowsText(list, i + 2, 32, U"      1 ", kInk));
    }
}
