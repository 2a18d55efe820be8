// C/C++ syntax colouring of the source editor, one line at a time. A line is
// cut into blocks, each the start of a run of one colour; the state a line
// hands to the next (inside a block comment, a string continued with a
// backslash, ...) travels in a cookie. No GUI here: the editor control turns
// blocks into styles.
#pragma once

#include <string_view>
#include <vector>

#include "core/types.h"

// One colour change within a line: from CharPos (a byte offset in the line)
// on, the text has colour ColourIndex. A line's blocks are in ascending
// CharPos; a later block at the same position replaces an earlier one.
struct TextBlock {
    s32 CharPos;
    s32 ColourIndex;
    bool operator==(const TextBlock&) const = default;
};

// Cookie bits: the state at the end of a line.
inline constexpr u32 kCookieLineComment = 1;   // "//"
inline constexpr u32 kCookiePreprocessor = 2;  // a line starting with "#"
inline constexpr u32 kCookieBlockComment = 4;  // "/*" up to "*/"
inline constexpr u32 kCookieString = 8;        // inside "..."
inline constexpr u32 kCookieChar = 16;         // inside '...'

// Colour indexes of the blocks.
inline constexpr s32 kColourNormal = 2;
inline constexpr s32 kColourKeyword = 6;
inline constexpr s32 kColourComment = 7;
inline constexpr s32 kColourNumber = 8;
inline constexpr s32 kColourString = 10;
inline constexpr s32 kColourPreprocessor = 11;

// Colours one line (its text without the line end) that starts in the state
// cookie, the cookie the line before returned (0 for the first line).
// Appends its blocks to *blocks when blocks is not null (a caller that only
// needs the cookie passes null). Returns the cookie for the next line: the
// whole state when the line ends with a backslash, else only the block
// comment bit.
u32 ParseSrcLine(u32 cookie, std::string_view line, std::vector<TextBlock>* blocks);

// Whether text is one of the 97 keywords (case-sensitive).
bool IsSrcKeyword(std::string_view text);

// Whether a word counts as a number: "0x" followed by hex digits, or a digit
// followed by digits, '+', '-', '.', 'e' or 'E'.
bool IsSrcNumber(std::string_view text);
