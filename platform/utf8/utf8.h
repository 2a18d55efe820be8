// UTF-8 text that comes from outside (file names, program output, pages):
// checked, mended, and measured in the columns a terminal gives it.
#pragma once

#include <string>
#include <string_view>

// Appends bytes to out with every part that is not UTF-8 (a stray byte, an
// overlong form, a surrogate, a code point above U+10FFFF) replaced by
// U+FFFD. With holdIncomplete, a character cut off at the end of bytes is
// left out rather than replaced, and its length returned, so that the next
// read can complete it; otherwise returns 0.
size_t AppendValidUtf8(std::string_view bytes, std::string& out, bool holdIncomplete);

// True when bytes are UTF-8 throughout.
bool IsValidUtf8(std::string_view bytes);

// The columns text takes in a terminal: two for wide characters (CJK,
// Hangul, fullwidth forms, most emoji), none for combining marks and
// zero-width characters, one for every other character and for each part
// that is not UTF-8 (shown as one U+FFFD).
size_t DisplayWidth(std::string_view text);
