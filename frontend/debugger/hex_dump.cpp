/*
 * Formats sixteen bytes as one dump line and does the column arithmetic for a caret in its hex
 * part. The caret functions rely on the spacing that BuildHexLine writes, so a change there must
 * also reach the separator tables and both arrow functions.
 */
#include "frontend/debugger/hex_dump.h"

#include <cstdio>

namespace hex_dump {

namespace {

// The number of separator columns before a digit column's group.
int SeparatorsBefore(int column) {
    if (column < 4) return 0;
    if (column < 9) return 1;
    if (column < 14) return 2;
    if (column < 19) return 3;
    // Skips from 3 to 5 because columns 19 and 20 are both blank. Column 21 thus gives (21 - 5) /
    // 2 = byte 8, high digit.
    if (column < 25) return 5;
    if (column < 30) return 6;
    if (column < 35) return 7;
    return 8;
}

}  // namespace

std::string BuildHexLine(u32 address, const LineBytes& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char text[kLineLength + 1];
    std::snprintf(text, sizeof text, "%.8X", address);
    std::string line(text);
    line += "  ";
    for (int i = 0; i < kBytesPerLine; ++i) {
        if (i != 0 && i % 2 == 0) line += i == 8 ? "  " : " ";
        // Tests whether the byte is present, not its value, so a zero byte prints "00".
        if (const auto& b = bytes[static_cast<size_t>(i)]) {
            line += kDigits[*b >> 4];
            line += kDigits[*b & 0xF];
        } else {
            line += "??";
        }
    }
    line += "  ";
    for (const auto& b : bytes) line += b && *b >= 0x30 && *b <= 0x7A ? static_cast<char>(*b) : '.';
    return line;
}

bool IsSeparator(int column) {
    switch (column) {
        case 4: case 9: case 14: case 19: case 20: case 25: case 30: case 35: return true;
        default: return false;
    }
}

int PlaceCaret(int column) {
    // Must precede the separator rule, which would land on blank column 20.
    if (column == 19) return 21;
    if (column == kHexColumns) return 0;
    if (IsSeparator(column)) return column + 1;
    if (column < 0) return 0;
    return column > kHexColumns ? kHexColumns : column;
}

int ByteOfColumn(int column) { return (column - SeparatorsBefore(column)) / 2; }

bool HighNibbleAt(int column) { return (column - SeparatorsBefore(column)) % 2 == 0; }

CaretMove CaretRight(int column) {
    switch (column) {
        case 39: return {0, +1};
        case 18: return {21, 0};
        case 3: case 8: case 13: case 24: case 29: case 34: return {column + 2, 0};
        default: return {PlaceCaret(column + 1), 0};
    }
}

CaretMove CaretLeft(int column) {
    switch (column) {
        case 0: return {39, -1};
        case 21: return {18, 0};
        // PlaceCaret moves off a separator to the right, so from column 5 it would return 5 and
        // the caret would stick.
        case 5: case 10: case 15: case 26: case 31: case 36: return {column - 2, 0};
        default: return {PlaceCaret(column - 1), 0};
    }
}

}  // namespace hex_dump
