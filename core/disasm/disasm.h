// The ARM and THUMB disassemblers: one line of text for the instruction at an
// emulated address, as the debugger's disassembly window lists it.
//
// Memory is read through side-effect-free peeks (no I/O read hooks, no BIOS
// protection, the EEPROM line never advanced); an address without memory
// reads as the opcode 0. The debug SWI texts carry the degree sign as the
// single byte 0xB0 (Latin-1), so convert the line as Latin-1 to show it.
#pragma once

#include <string>

#include "core/types.h"

// Writes the line of the ARM word at address (word-aligned) into out and
// returns the word.
u32 DisasmArm(u32 address, std::string& out);

// Writes the line of the THUMB halfword at address (halfword-aligned) into
// out and returns the halfword.
u32 DisasmThumb(u32 address, std::string& out);
