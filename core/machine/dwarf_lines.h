// Line-number tables of an ELF cartridge's compilation units. All libdwarf
// calls live behind this one function: Debian ships the library's older
// interface, and its calls abort the process when no error pointer is given.
// Some damaged debug information makes that library crash (it frees memory
// twice), so it runs in a child process that hands the tables back.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/types.h"

struct Elf;

constexpr int kLineTableTimeLimitMs = 10000;

// The line table of one compilation unit: its file name (from the unit's
// DIE) and one (line, address) pair per row.
struct LineTableRecord {
    std::string file;
    std::vector<u32> lines;
    std::vector<u32> addresses;
};

enum class DwarfLinesResult {
    Read,         // debug information present; *out holds the units read
    NoDebugInfo,  // the image has no debug information
    Failed,       // the debug information is damaged (*error says why)
    NotRead,      // the reader crashed or took too long (*error says why)
};

// Reads the line tables of at most maxUnits compilation units. A unit
// without a line program ends the reading (the units before it are kept);
// damage found anywhere, while opening or while reading, fails it. The
// reading runs in a child process; a child that dies or takes longer than
// kLineTableTimeLimitMs leaves *out empty.
DwarfLinesResult ReadLineTables(Elf* elf, size_t maxUnits, std::vector<LineTableRecord>* out,
                                std::string* error);
