// Converts an HTML file to plain UTF-8 text without a byte-order mark: the
// head, scripts, styles and comments are dropped, blocks and <br> become
// line breaks, runs of blanks collapse to one outside <pre>, and named and
// numeric entities become their characters. The page may be in UTF-8,
// UTF-16 or the charset it declares (see page_encoding.h).
#pragma once

// Returns 0 when destination was written, 1 when source cannot be read,
// 2 when it cannot be parsed, 3 when destination cannot be written.
int Html2Txt(const char* source, const char* destination);
