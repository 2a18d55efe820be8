// UTF-8 checking for text that comes from outside (file names, program
// output).
#pragma once

#include <string>
#include <string_view>

// Appends bytes to out with every part that is not UTF-8 (a stray byte, an
// overlong form, a surrogate, a code point above U+10FFFF) replaced by
// U+FFFD. With holdIncomplete, a character cut off at the end of bytes is
// left out rather than replaced, and its length returned, so that the next
// read can complete it; otherwise returns 0.
size_t AppendValidUtf8(std::string_view bytes, std::string& out, bool holdIncomplete);
