// The checks an ELF cartridge passes before libelf lays out its sections and
// before libdwarf reads its debug information: the file must be a linked ARM
// program for this machine, its tables must lie inside the file, and the
// sections that are not loaded (debug information, symbols) must lie inside
// the file without overlapping any other section. libdwarf trusts the
// section table; a damaged one makes it read the wrong bytes, and some
// damage makes it crash.
#pragma once

#include <string>

#include "core/types.h"

struct ElfSectionCheck {
    // Why the file cannot be a cartridge at all ("" when it can).
    std::string refusal;
    // Why its debug information must not be read ("" when it may).
    std::string debugProblem;
};

// Reads the ELF header and the section table of the file open on fd
// (fileSize bytes long) on its own, without libelf.
ElfSectionCheck CheckElfSections(int fd, u64 fileSize);
