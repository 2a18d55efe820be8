// The characters of an HTML page, whatever it was saved in.
#pragma once

#include <string>
#include <string_view>

// The page's bytes as UTF-8 without a byte-order mark or NUL characters.
// What they are in is decided as browsers do: a byte-order mark (UTF-8,
// UTF-16 LE or BE; UTF-16 without one when the page starts with "<" and a
// zero byte), then the charset the page declares in its first 4 KB (<meta
// charset>, <meta http-equiv="Content-Type" content="...; charset=...">, or
// <?xml encoding>; GB2312 and GBK are read as GB18030, ISO-8859-1 and ASCII
// as windows-1252), then UTF-8 when the bytes are UTF-8 throughout. Other
// pages are read as GB18030 when they are that throughout (the reader too
// takes text that is not UTF-8 for code page 936), else as windows-1252.
// Bytes that are not characters of the encoding become U+FFFD.
std::string PageAsUtf8(std::string_view bytes);

// The charset the page declares (as written, lower case), or "".
std::string DeclaredCharset(std::string_view bytes);
