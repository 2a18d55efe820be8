// The memory window's dump lines and the caret rules of its hex editor.
#include "frontend/debugger/hex_dump.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

using namespace hex_dump;

// A negative value fills no slot but still advances the index, so later bytes keep their
// positions; its slot stays as LineBytes made it, a byte without memory. The list must not outgrow
// a line, as the index goes unchecked.
LineBytes Bytes(std::initializer_list<int> values) {
    LineBytes bytes;
    size_t i = 0;
    for (int v : values) {
        if (v >= 0) bytes[i] = static_cast<u8>(v);
        ++i;
    }
    return bytes;
}

TEST(HexLine, AddressHexGroupsAndCharacters) {
    struct Case {
        u32 address;
        LineBytes bytes;
        const char* line;
    };
    const Case cases[] = {
        // 0x30 and 0x7A print as themselves; 0x20, 0x7B and 0x2F do not.
        {0x03000000,
         Bytes({0x30, 0x7A, 0x20, 0x7B, 0x2F, 0x00, 0xFF, 0x41, 0x61, 0x5A, 0x39, 0x80, 0x12, 0x34, 0xAB, 0xCD}),
         "03000000  307A 207B 2F00 FF41  615A 3980 1234 ABCD  0z.....AaZ9..4.."},
        // Bytes without memory: "??" and ".".
        {0x08000010, Bytes({0x31, 0x32, 0x33, 0x34, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}),
         "08000010  3132 3334 ???? ????  ???? ???? ???? ????  1234............"},
        {0xFFFFFFF0, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7A}),
         "FFFFFFF0  0000 0000 0000 0000  0000 0000 0000 007A  ...............z"},
    };
    for (const Case& c : cases) {
        const std::string line = BuildHexLine(c.address, c.bytes);
        EXPECT_EQ(line, c.line);
        // Eight address digits, two spaces, 40 hex columns, two spaces and 16 characters make 68,
        // also where bytes print as question marks.
        EXPECT_EQ(line.size(), static_cast<size_t>(kLineLength));
    }
}

TEST(HexLine, EveryDigitColumnNamesItsByteAndNibble) {
    // Walk the hex part of a line whose byte i is 0x(i)(i): each digit
    // column's byte and nibble must give back the digit standing there.
    LineBytes bytes;
    // Both digits of a byte equal its index, 0xAA for byte 10, so the digit shown proves the byte
    // but not the nibble, which needs its own check below.
    for (int i = 0; i < kBytesPerLine; ++i) bytes[static_cast<size_t>(i)] = static_cast<u8>(i * 0x11);
    const std::string hex = BuildHexLine(0, bytes).substr(kHexStart, kHexColumns);
    int digits = 0;
    for (int column = 0; column < kHexColumns; ++column) {
        const char shown = hex[static_cast<size_t>(column)];
        EXPECT_EQ(IsSeparator(column), shown == ' ') << column;
        if (IsSeparator(column)) continue;
        ++digits;
        const int byte = ByteOfColumn(column);
        ASSERT_GE(byte, 0);
        ASSERT_LT(byte, kBytesPerLine);
        EXPECT_EQ(shown, "0123456789ABCDEF"[byte]) << column;
        // The first digit of each byte is its high nibble.
        const bool high = HighNibbleAt(column);
        // Column 5 follows the space at 4 and is high, 6 follows a high digit and is low, 7 is
        // high again.
        EXPECT_EQ(high, column == 0 || IsSeparator(column - 1) || !HighNibbleAt(column - 1)) << column;
    }
    EXPECT_EQ(digits, 2 * kBytesPerLine);
    // Eight bytes fill columns 0 to 18 and a double space follows, so byte 8 starts at 21.
    EXPECT_EQ(ByteOfColumn(21), 8);
    EXPECT_EQ(ByteOfColumn(39), 15);
    EXPECT_FALSE(HighNibbleAt(39));
}

TEST(HexCaret, PlacementSkipsSeparatorsAndWrapsTheEnd) {
    // Both columns of the wide gap, 19 and 20, move on to 21. Column 40, just past the last digit,
    // goes back to 0, while 41 and 57 rest at 40.
    const std::pair<int, int> cases[] = {
        {0, 0}, {3, 3}, {4, 5}, {9, 10}, {14, 15}, {19, 21}, {20, 21}, {25, 26},
        {30, 31}, {35, 36}, {39, 39}, {40, 0}, {41, 40}, {57, 40}, {-1, 0},
    };
    for (auto [column, placed] : cases) EXPECT_EQ(PlaceCaret(column), placed) << column;
}

TEST(HexCaret, ArrowKeys) {
    struct Case {
        int from;
        CaretMove right, left;
    };
    // Crossing an end changes the line: right from 39 gives column 0 and +1, left from 0 gives
    // column 39 and -1. The wide gap takes one press, 18 to 21 and back, and right from 40 stays
    // put.
    const Case cases[] = {
        {0, {1, 0}, {39, -1}},  {1, {2, 0}, {0, 0}},    {3, {5, 0}, {2, 0}},    {5, {6, 0}, {3, 0}},
        {8, {10, 0}, {7, 0}},   {13, {15, 0}, {12, 0}}, {15, {16, 0}, {13, 0}}, {18, {21, 0}, {17, 0}},
        {21, {22, 0}, {18, 0}}, {24, {26, 0}, {23, 0}}, {26, {27, 0}, {24, 0}}, {34, {36, 0}, {33, 0}},
        {36, {37, 0}, {34, 0}}, {39, {0, +1}, {38, 0}}, {40, {40, 0}, {39, 0}},
    };
    for (const Case& c : cases) {
        const CaretMove right = CaretRight(c.from);
        const CaretMove left = CaretLeft(c.from);
        EXPECT_EQ(right.column, c.right.column) << "right from " << c.from;
        EXPECT_EQ(right.lineChange, c.right.lineChange) << "right from " << c.from;
        EXPECT_EQ(left.column, c.left.column) << "left from " << c.from;
        EXPECT_EQ(left.lineChange, c.left.lineChange) << "left from " << c.from;
    }
}

}  // namespace
