// UTF-8 from outside: what counts as UTF-8, and the columns a terminal
// gives each kind of character.
#include <gtest/gtest.h>

#include "platform/utf8/utf8.h"

TEST(Utf8, DisplayWidthCountsTerminalColumns) {
    const struct {
        const char* text;
        size_t width;
    } cases[] = {
        {"", 0},
        {"abc.txt", 7},
        {"caf\xC3\xA9", 4},                      // é, two bytes, one column
        {"cafe\xCC\x81", 4},                     // e and a combining acute accent
        {"\xE4\xB8\xAD\xE6\x96\x87.txt", 8},     // 中文: two columns each
        {"\xEA\xB0\x80", 2},                     // Hangul
        {"\xEF\xBC\xA1", 2},                     // fullwidth A
        {"\xEF\xBD\xB1", 1},                     // halfwidth katakana
        {"\xF0\x9F\x98\x80", 2},                 // an emoji
        {"\xF0\xA0\x80\x80", 2},                 // CJK extension B
        {"a\xE2\x80\x8B" "b", 2},                // a zero-width space
        {"\xEF\xBB\xBF" "a", 1},                 // a byte-order mark
        {"a\xFF" "b", 3},                        // a stray byte shows as one U+FFFD
        {"\xE4\xB8", 1},                         // a character cut off
        {"\xC0\xAF", 2},                         // an overlong form: two stray bytes
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
}

TEST(Utf8, ValidityAndMending) {
    const struct {
        std::string bytes;
        bool valid;
        std::string mended;
    } cases[] = {
        {"plain", true, "plain"},
        {"\xE4\xB8\xAD\xF0\x9F\x98\x80", true, "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
        {"a\xFF", false, "a\xEF\xBF\xBD"},
        {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
        {"\xE4\xB8", false, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
        std::string out;
        EXPECT_EQ(AppendValidUtf8(c.bytes, out, false), 0u);
        EXPECT_EQ(out, c.mended) << c.bytes;
    }
}
