// The I/O register documentation shown by the I/O registers window: a text
// built into the program (io_registers.txt) and its parser. No GUI here.
//
// The text is a list of records separated by empty lines:
//   reg=DISPCNT                   starts a record: the register's name
//   addr=$0000                    the offset in the I/O area, "$" and hex
//   mode=R/W                      how a program may access it
//   name=Display Control Register the long name
//   0:Video Mode (bit 0)          sixteen bit lines: bit number, colon, text
//   ...
//   15:Window Sprites enabled
// "addr=", "mode=" and "name=" come in any order; keyed and bit lines belong
// to the record of the last "reg=" line. Lines end in LF or CR LF.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/types.h"

// Limits of the documentation: records, and the characters (bytes) of each
// field; longer fields are cut, at a character boundary.
inline constexpr std::size_t kIoRegMaxRecords = 120;
inline constexpr std::size_t kIoRegNameMax = 19;
inline constexpr std::size_t kIoRegAddrTextMax = 7;
inline constexpr std::size_t kIoRegModeMax = 19;
inline constexpr std::size_t kIoRegTextMax = 149;  // long name and bit texts
inline constexpr std::size_t kIoRegLineMax = 199;  // the rest of a line is ignored

// One documented register.
struct IoRegDesc {
    std::string RegName;   // "DISPCNT"
    std::string AddrText;  // "$0000", as written
    std::string Mode;      // "R/W"
    std::string LongName;  // "Display Control Register"
    std::array<std::string, 16> BitText;  // bits 0-15; empty when not given
    // The halfword the record describes: the hexadecimal digits at the end of
    // AddrText, taken as a halfword access takes an address (the I/O area
    // repeats every 1 KB, bit 0 is ignored), so it always lies in the area.
    u32 Address = 0;

    bool operator==(const IoRegDesc&) const = default;
};

// The records of a documentation text, in the text's order. The text ends at
// its end or at a zero byte; a "reg=" line with an empty name ends the list.
// Ignored: lines before the first "reg=", records after the 120th (with
// their lines), lines shorter than three characters, and bit lines whose
// number is not a decimal 0-15 before a colon.
std::vector<IoRegDesc> ParseIoRegText(std::string_view text);

// The documentation built into the program.
std::string_view IoRegText();

// The record as the register list shows it: "DISPCNT($0000)".
std::string IoRegListText(const IoRegDesc& reg);
