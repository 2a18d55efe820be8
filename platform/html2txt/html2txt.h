// Converts an HTML file to plain UTF-8 text: the head, scripts, styles and
// comments are dropped, blocks and <br> become line breaks, runs of blanks
// collapse to one outside <pre>, and entities are decoded.
#pragma once

// Returns 0 when destination was written, 1 when source cannot be read,
// 2 when it cannot be parsed, 3 when destination cannot be written.
int Html2Txt(const char* source, const char* destination);
