// TavikBuilder's settings file, "TavikBuilder.ini" beside the program: lines
// of the form key = value, no sections. A line whose first character after
// its blanks is "#" or ";" is a comment; anywhere else the two are part of
// the value (a folder may be called "Book #2"). Keys are case-sensitive.
// The value is all that follows the first "=", without the blanks at its
// ends and without one pair of double quotes around it: a value with blanks
// at either end, or in double quotes of its own, is written in double
// quotes, so every value reads back as it was written. The file is never
// created and a key never added: a value is saved only where the file
// already has a line for its key.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

inline constexpr const char* kSettingsFileName = "TavikBuilder.ini";
inline constexpr const char* kSrcFolderKey = "SrcFolder";
inline constexpr const char* kDestRomKey = "DestRom";

// Reads the next whole line, its line break included. 0 a line was read,
// -1 at the end of the file.
int ReadIniLine(FILE* file, std::string& line);

// text without the blanks (bytes 0x01 to 0x20) at its start and end.
std::string TrimBlanks(std::string_view text);

// 0 and value set when line is a setting of key, else 1.
int ParseIniLine(std::string_view line, std::string_view key, std::string& value);

// value as it is written after the "=" so that it reads back as itself
// (in double quotes when it needs them).
std::string QuoteIniValue(std::string_view value);

// 0 and value set from the first setting line of key; -1 when there is
// none, path is empty or the file cannot be read.
int ReadIniKey(const std::string& path, std::string_view key, std::string& value);

// Puts newValue into line when it is a setting of key (as ParseIniLine
// reads it): everything after its first "=" and the blanks and tabs that
// follow it is replaced by the value (quoted when it needs it) and a line
// break. 0 done, -1 the line is left as it was.
int ReplaceIniValue(std::string& line, std::string_view key, std::string_view newValue);

// Rewrites every setting line of key with value, keeping every other line
// as it was. The file is replaced atomically. 0 rewritten; -1 when path is
// empty, the file cannot be read or replaced, or the value holds a line
// break, which no line can hold (then the file is left as it was).
int WriteIniKey(const std::string& path, std::string_view key, std::string_view value);
