// The memory window's dump lines and the caret rules of its hex editor,
// without any window.
//
// A line is 68 characters: the address as eight hex digits, two blanks, the
// hex part (40 columns: eight groups of two bytes, one blank between groups
// and two after the fourth), two blanks, and the sixteen bytes as
// characters. The editor's caret stands on a column of the hex part (0-39)
// or at its end (40).
#pragma once

#include <array>
#include <optional>
#include <string>

#include "core/types.h"

namespace hex_dump {

constexpr int kBytesPerLine = 16;
constexpr int kLineLength = 68;
constexpr int kHexStart = 10;    // the hex part's first character in a line
constexpr int kHexColumns = 40;  // columns 0-39; 40 is the end of the part

using LineBytes = std::array<std::optional<u8>, kBytesPerLine>;

// One dump line. A byte without memory shows as "??" and "."; a byte from
// 0x30 to 0x7A shows as itself in the character part, any other as ".".
std::string BuildHexLine(u32 address, const LineBytes& bytes);

// Columns 4, 9, 14, 19, 20, 25, 30 and 35 hold no digit.
bool IsSeparator(int column);
// Where a caret put on `column` lands: 19 goes to 21, 40 to 0, any other
// separator to the column after it; beyond the part, its end.
int PlaceCaret(int column);
// The byte (0-15) whose digit a column shows, and whether it is the high
// digit. Only for digit columns.
int ByteOfColumn(int column);
bool HighNibbleAt(int column);

// The caret after an arrow key within a line; `lineChange` is -1 or +1
// when the caret leaves the line (Left at 0: the line above, column 39;
// Right at 39: the line below, column 0), else 0.
struct CaretMove {
    int column;
    int lineChange;
};
CaretMove CaretRight(int column);
CaretMove CaretLeft(int column);

}  // namespace hex_dump
