// The source editor's line colouring and its file text helpers, without a
// window.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/debugger/source/src_colour.h"
#include "frontend/debugger/source/src_text.h"

namespace {

using namespace std::string_literals;
using Blocks = std::vector<TextBlock>;

std::string Show(const Blocks& blocks) {
    std::ostringstream s;
    for (const TextBlock& b : blocks) s << '(' << b.CharPos << ',' << b.ColourIndex << ')';
    return s.str();
}

struct LineCase {
    u32 cookieIn;
    std::string line;
    std::string blocks;  // as Show() prints them
    u32 cookieOut;
};

TEST(ParseSrcLine, ColoursLinesIntoBlocks) {
    const LineCase cases[] = {
        // A block in the state's colour follows every word, coloured or not.
        {0, "int x = 0x1F; // c", "(0,2)(0,6)(3,2)(5,2)(8,8)(12,2)(14,7)", 0},
        {0, "#include <a.h>", "(0,2)(0,11)", 0},
        {0, "  #define X /* c */ 1", "(0,2)(2,11)(12,7)(19,11)", 0},
        // A block comment left open carries over; the next line starts in it.
        {0, "x = 1; /* open", "(0,2)(1,2)(4,8)(5,2)(7,7)", 4},
        {4, "still */ y", "(0,7)(8,2)", 0},
        // "/*/" opens and at once closes a comment.
        {0, "/*/ a", "(0,2)(0,7)(3,2)", 0},
        // A backslash at the end inside a string carries the string over.
        {0, "s = \"ab\\", "(0,2)(1,2)(4,10)", 8},
        {8, "cd\" + 1", "(0,10)(3,2)(6,8)", 0},
        // A quote preceded by a backslash does not end the string.
        {0, "\"a\\\"b\" c", "(0,2)(0,10)(6,2)", 0},
        // The character constant '\'' ends at its third quote.
        {0, "'\\'' x", "(0,2)(0,10)(4,2)", 0},
        // A string or character constant closing on the last character still
        // opens the block after it, at the end of the line.
        {0, "'a'", "(0,2)(0,10)(3,2)", 0},
        // A line comment continued by a backslash colours the next line.
        {0, "// a \\", "(0,2)(0,7)", 1},
        {1, "more", "(0,7)(0,7)", 0},
        // A preprocessor line continued by a backslash; a word on it is not coloured.
        {0, "#define A \\", "(0,2)(0,11)", 2},
        {2, "  int", "(0,11)", 0},
        // At the start of a line only white space may stand before "#".
        {0, "x #y", "(0,2)(1,2)", 0},
        // Words: "x.y" is one word, "3.14" a number, "3.14e+5" splits at "+".
        {0, "x.y 3.14 3.14e+5", "(0,2)(3,2)(4,8)(8,2)(9,8)(14,2)(15,8)", 0},
        {0, "0X1F 0x 7", "(0,2)(4,2)(7,2)(8,8)", 0},
        {0, "transient persistent Int", "(0,2)(0,6)(9,2)(10,6)(20,2)", 0},
        // A quote at position 0 of a continued string ends it: nothing before
        // the line counts as a backslash.
        {8, "\" x", "(0,10)(1,2)", 0},
        {16, "' x", "(0,10)(1,2)", 0},
        // Empty lines keep only a block comment.
        {4, "", "", 4},
        {8 | 2, "", "", 0},
        // Bytes of UTF-8 characters are not word characters.
        {0, "\xC3\xA9t\xC3\xA9 int", "(0,2)(3,2)(6,6)", 0},
    };
    for (const LineCase& c : cases) {
        Blocks blocks;
        const u32 out = ParseSrcLine(c.cookieIn, c.line, &blocks);
        EXPECT_EQ(Show(blocks), c.blocks) << "line \"" << c.line << "\" from cookie " << c.cookieIn;
        EXPECT_EQ(out, c.cookieOut) << "line \"" << c.line << "\" from cookie " << c.cookieIn;
        // Without blocks the cookie is the same.
        EXPECT_EQ(ParseSrcLine(c.cookieIn, c.line, nullptr), c.cookieOut) << c.line;
    }
}

TEST(ParseSrcLine, AppendsAfterBlocksAlreadyThereWithoutABoundOfItsOwn) {
    // Blocks go after what the caller already holds; a line far longer than
    // any fixed table just gives more blocks.
    Blocks blocks = {{0, 2}};
    std::string line;
    for (int i = 0; i < 2000; ++i) line += "int ";
    ParseSrcLine(0, line, &blocks);
    ASSERT_EQ(blocks.size(), 1u + 1 + 2 * 2000);
    EXPECT_EQ(blocks[1], (TextBlock{0, 2}));
    EXPECT_EQ(blocks.back(), (TextBlock{4 * 2000 - 1, 2}));
}

TEST(ParseSrcLine, KeepsItsBlocksInOrderOnAnyBytes) {
    // Random lines, weighted towards the characters the parser reacts to:
    // blocks stay inside the line in ascending order with known colours, and
    // the cookie never has bits the parser does not use.
    std::mt19937 random(20240611);
    const std::string alphabet = "/*\\\"'# _.\tax0x9e+-\xC3\xA9\xFF"s + '\0';
    const std::set<s32> colours = {kColourNormal, kColourKeyword, kColourComment, kColourNumber, kColourString,
                                   kColourPreprocessor};
    for (int round = 0; round < 20000; ++round) {
        std::string line(random() % 40, ' ');
        for (char& c : line) c = alphabet[random() % alphabet.size()];
        const u32 cookieIn = random() % 32;
        Blocks blocks;
        const u32 out = ParseSrcLine(cookieIn, line, &blocks);
        ASSERT_EQ(out & ~31u, 0u) << line;
        ASSERT_EQ(ParseSrcLine(cookieIn, line, nullptr), out) << line;
        for (size_t i = 0; i < blocks.size(); ++i) {
            ASSERT_GE(blocks[i].CharPos, 0) << line;
            ASSERT_LE(blocks[i].CharPos, static_cast<s32>(line.size())) << line;
            ASSERT_TRUE(colours.count(blocks[i].ColourIndex)) << line;
            if (i > 0) {
                ASSERT_GE(blocks[i].CharPos, blocks[i - 1].CharPos) << line;
            }
        }
    }
}

TEST(IsSrcKeyword, TakesExactlyTheListedWords) {
    for (const char* word : {"__asm", "enum", "transient", "persistent", "_persistent", "indexdef", "int", "main",
                             "wmain", "xalloc", "__int64", "reinterpret_cast"})
        EXPECT_TRUE(IsSrcKeyword(word)) << word;
    for (const char* word : {"Int", "INT", "in", "ints", "", "nullptr", "constexpr", "__int", "transien", "asm"})
        EXPECT_FALSE(IsSrcKeyword(word)) << word;
}

TEST(IsSrcNumber, TakesDigitsHexAndTheLooseExponentForm) {
    for (const char* word : {"7", "0", "123", "0x1F", "0xabcDEF", "3.14", "3.14e", "1e-", "9..9", "0.5E+", "1+2"})
        EXPECT_TRUE(IsSrcNumber(word)) << word;
    for (const char* word : {"", "0x", "0X1F", "0x1G", "x1", ".5", "1f", "1u", "0b1", "e5", "1_000"})
        EXPECT_FALSE(IsSrcNumber(word)) << word;
}

TEST(SrcText, DecodesUtf8AsItIsAndOtherBytesAsLatin1) {
    const std::string utf8 = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\0x"s;
    EXPECT_TRUE(IsValidUtf8(utf8));
    SrcDecoded d = DecodeSourceBytes(utf8);
    EXPECT_EQ(d.encoding, SrcEncoding::Utf8);
    EXPECT_EQ(d.text, utf8);

    for (const std::string& bad : {"caf\xE9"s, "\xC3"s, "\xC0\xAF"s, "\xED\xA0\x80"s, "\xF4\x90\x80\x80"s, "\xFF"s}) {
        EXPECT_FALSE(IsValidUtf8(bad));
        d = DecodeSourceBytes(bad);
        EXPECT_EQ(d.encoding, SrcEncoding::Latin1);
        EXPECT_EQ(Utf8ToLatin1(d.text), bad) << "every byte comes back";
    }
    // Any bytes come back from their decoding.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(random() % 64, '\0');
        for (char& c : bytes) c = static_cast<char>(random() % 4 == 0 ? 0xC0 | (random() % 64) : random() % 256);
        d = DecodeSourceBytes(bytes);
        EXPECT_TRUE(IsValidUtf8(d.text));
        EXPECT_EQ(d.encoding == SrcEncoding::Utf8 ? d.text : Utf8ToLatin1(d.text).value_or("?"), bytes);
    }
    // Every byte value survives the round trip.
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(Utf8ToLatin1(Latin1ToUtf8(all)), all);
}

TEST(SrcText, RefusesCharactersLatin1CannotHoldAndSaysWhere) {
    size_t bad = 0;
    EXPECT_EQ(Utf8ToLatin1("a\xC3\xBC b \xE2\x82\xAC", &bad), std::nullopt);
    EXPECT_EQ(bad, 6u);
    EXPECT_EQ(Utf8ToLatin1("\xC3\xBC\xC3\xBF"), "\xFC\xFF");
}

TEST(SrcText, DetectsTheFirstLineEnd) {
    EXPECT_EQ(DetectLineEnd("a\r\nb\nc", SrcLineEnd::Lf), SrcLineEnd::CrLf);
    EXPECT_EQ(DetectLineEnd("a\nb\r\n", SrcLineEnd::CrLf), SrcLineEnd::Lf);
    EXPECT_EQ(DetectLineEnd("a\rb", SrcLineEnd::Lf), SrcLineEnd::Cr);
    EXPECT_EQ(DetectLineEnd("a\r", SrcLineEnd::Lf), SrcLineEnd::Cr);
    EXPECT_EQ(DetectLineEnd("no end", SrcLineEnd::Lf), SrcLineEnd::Lf);
    EXPECT_EQ(DetectLineEnd("", SrcLineEnd::CrLf), SrcLineEnd::CrLf);
}

}  // namespace
