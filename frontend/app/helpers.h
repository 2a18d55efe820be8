// Small helpers the main window and the tool windows share.
#pragma once

#include <string>
#include <string_view>

#include "core/types.h"

class wxRect;
class wxWindow;

// The trailing run of hexadecimal digits (0-9, A-F, a-f) of text as a
// number, read backwards from the last character up to the first other
// character; digits beyond the eighth from the end fall off the top.
u32 HexToNumber(std::string_view text);

// value in upper-case hexadecimal, left-padded with '0' to width
// characters; a longer value is not cut.
std::string NumberToHex(u32 value, int width);

// The text after the last '/', or the whole path when there is none.
std::string FileNameOfPath(std::string_view path);

// The text up to and including the last '/'; empty when there is none.
std::string DirOfPath(std::string_view path);

// The child's window rectangle in the parent's client coordinates.
wxRect ChildRectInParent(const wxWindow* child, const wxWindow* parent);
