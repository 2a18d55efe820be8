// Child output turned into pane text: UTF-8 across reads, line breaks,
// backspaces, the "Press any key" cut, and bytes that are not UTF-8.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "tools/builder/output_text.h"

namespace {

// The split into chunks is part of each case: every chunk stands for one read, and all of them go
// to the same OutputText, so state held from one read to the next is tested too. The label only
// names the row in a failure message.
struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::string text;  // everything Feed and Finish gave
};

// Invalid input turns into U+FFFD by a fixed rule: a valid start cut short gives one mark (E4 B8
// before "x"), while bytes that can never start or continue a character give one each (FF C0 AF
// gives three, and so does ED A0 80). The NUL case passes its length, since a plain literal would
// end at the NUL.
const Case kCases[] = {
    {"plain lines", {"one\ntwo\n"}, "one\ntwo\n"},
    {"CR LF and a lone CR are line breaks", {"a\r\nb\rc\n"}, "a\nb\nc\n"},
    {"CR LF split between reads is one break", {"a\r", "\nb"}, "a\nb"},
    {"a CR at the very end", {"a\r"}, "a\n"},
    {"backspaces show as blanks", {"1\b2\b\b3"}, "1 2  3"},
    {"NUL bytes are dropped", {std::string("a\0b", 3)}, "ab"},
    {"a character split between reads", {"\xE4\xB8", "\xAD\xE6\x96\x87\n"}, "中文\n"},
    {"a character split over three reads", {"x\xF0\x9F", "\x98", "\x80y"}, "x😀y"},
    {"a lead byte alone at the end", {"x\xE4"}, "x\uFFFD"},
    {"bytes that are not UTF-8", {"caf\xE9 \xFF\xC0\xAF!"}, "caf\uFFFD \uFFFD\uFFFD\uFFFD!"},
    {"a surrogate and an overlong form", {"\xED\xA0\x80|\xE0\x80\xAF"}, "\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD"},
    {"a sequence broken by an ASCII byte", {"\xE4\xB8", "x"}, "\uFFFDx"},
    {"press any key cuts the chunk", {"done\nPress any key to continue . . . \nlost", "kept\n"}, "done\nkept\n"},
    {"the cut is made in each chunk alone", {"Press any key ", "to continue . . .\n"}, "Press any key to continue . . .\n"},
};

TEST(OutputText, ChunksBecomePaneText) {
    for (const Case& c : kCases) {
        OutputText output;
        std::string text;
        for (const std::string& chunk : c.chunks) text += output.Feed(chunk);
        // Finish gives what Feed held back: for "x\xE4" Feed returns "x" and the U+FFFD comes from
        // here.
        text += output.Finish();
        EXPECT_EQ(text, c.text) << c.what;
    }
}

TEST(OutputText, AnIncompleteCharacterWaitsForTheNextRead) {
    OutputText output;
    EXPECT_EQ(output.Feed("ab\xE4\xB8"), "ab");
    EXPECT_EQ(output.Feed("\xAD"), "中");
    // A CR is held until the next byte is known, because a following LF belongs to the same break.
    EXPECT_EQ(output.Feed("\r"), "");
    EXPECT_EQ(output.Feed("\n"), "\n");
    EXPECT_EQ(output.Finish(), "");
}

std::string Hex(const std::string& bytes) {
    std::string hex;
    // Two hex digits, a space and the closing NUL.
    char byte[4];
    // As a signed char, E4 would be widened to a negative int and print as FFFFFFE4.
    for (unsigned char c : bytes) {
        std::snprintf(byte, sizeof byte, "%02X ", c);
        hex += byte;
    }
    return hex;
}

// Random output, read in random pieces: the text is always valid UTF-8
// without CR, backspace or NUL, and the same however the reads fall.
TEST(OutputText, AnyBytesInAnyPiecesGiveTheSameValidText) {
    // The fixed seed makes every run try the same inputs, so a failure can be repeated.
    std::mt19937 random(12345);
    // Neighbours can join: C3 followed by 80 is a valid character. No entry has a "P", so the
    // "Press any key" cut, which does depend on the pieces, cannot upset the comparison.
    const std::string alphabet[] = {"a", " ", "\n", "\r", "\r\n", "\b", std::string(1, '\0'), "\xE4\xB8\xAD",
                                    "\xF0\x9F\x98\x80", "\xC3", "\x80", "\xFF", "\xED\xA0\x80", "\xE0\x80"};
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        const int parts = static_cast<int>(random() % 40);
        for (int i = 0; i < parts; ++i) bytes += alphabet[random() % std::size(alphabet)];

        OutputText whole;
        std::string expected = whole.Feed(bytes);
        expected += whole.Finish();
        ASSERT_TRUE(g_utf8_validate(expected.data(), static_cast<gssize>(expected.size()), nullptr)) << Hex(bytes);
        ASSERT_EQ(expected.find_first_of(std::string("\r\b\0", 3)), std::string::npos) << Hex(bytes);

        OutputText pieces;
        std::string text, cuts;
        for (size_t at = 0; at < bytes.size();) {
            // Pieces of 1 to 5 bytes can split any multibyte character. At least one byte is taken
            // each time, so the loop ends.
            const size_t n = std::min(bytes.size() - at, static_cast<size_t>(1 + random() % 5));
            text += pieces.Feed(bytes.substr(at, n));
            at += n;
            cuts += std::to_string(at) + " ";
        }
        text += pieces.Finish();
        ASSERT_EQ(text, expected) << Hex(bytes) << "cut at " << cuts;
    }
}

}  // namespace
