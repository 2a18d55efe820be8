// Inside the disassemblers: the formatter tables, filled from the decode
// tables' own fill steps, the shared names and the text helpers.
#pragma once

#include <string>

#include "core/disasm/disasm.h"
#include "core/types.h"

// Writes the whole line of one instruction into out; address is the
// instruction's own, for branch targets and PC-relative literals.
using DisasmFormatter = void (*)(u32 opcode, u32 address, std::string& out);

// Indexed like the ARM decode table (opcode bits 27-20, then bits 7-4); the
// mnemonic table holds the text each entry's line starts with.
extern DisasmFormatter ArmDisasmTable[4096];
extern const char* ArmMnemonicTable[4096];
// Indexed like the THUMB decode table (opcode bits 15-6).
extern DisasmFormatter ThumbDisasmTable[1024];

// Both fill every index through the decode tables' fill steps, in their
// order and with their overwrites. They run at start-up and may run again.
void BuildArmDisasmTables();
void ThumbDisasmInitTable();

extern const char* const DisasmCondSuffix[16];  // "eq" ... "le", "" for AL, "nv"
extern const char* const DisasmRegName[16];     // "r0" ... "r12", "sp", "lr", "pc"
extern const char* const DisasmShiftName[4];    // "lsl", "lsr", "asr", "ror"

// "0x" and the value in upper-case hexadecimal without leading zeros.
std::string DisasmHex(u32 value);
// Appends a register list: runs of three or more as "r0-r3", runs of two as
// "r4,r5", items joined by ","; returns whether any register was appended.
bool DisasmRegList(u32 list, u32 registers, std::string& out);
// The THUMB list of bits 0-7.
bool ThumbDisasmRegList(u32 list, std::string& out);
// Appends "   #0xN (name)" for SWI n: the BIOS call's name, or the debug
// instruction or breakpoint number of the debug SWIs.
void AppendSwiText(u32 number, std::string& out);

// The ARM formatters, one per instruction class.
void ArmDisUnknown(u32 opcode, u32 address, std::string& out);
void ArmDisDataProc(u32 opcode, u32 address, std::string& out);
void ArmDisMove(u32 opcode, u32 address, std::string& out);
void ArmDisCompare(u32 opcode, u32 address, std::string& out);
void ArmDisMrs(u32 opcode, u32 address, std::string& out);
void ArmDisMsr(u32 opcode, u32 address, std::string& out);
void ArmDisBx(u32 opcode, u32 address, std::string& out);
void ArmDisSwp(u32 opcode, u32 address, std::string& out);
void ArmDisMul(u32 opcode, u32 address, std::string& out);
void ArmDisMla(u32 opcode, u32 address, std::string& out);
void ArmDisMulLong(u32 opcode, u32 address, std::string& out);
void ArmDisHalfword(u32 opcode, u32 address, std::string& out);
void ArmDisTransfer(u32 opcode, u32 address, std::string& out);
void ArmDisBlock(u32 opcode, u32 address, std::string& out);
void ArmDisBranch(u32 opcode, u32 address, std::string& out);
void ArmDisSwi(u32 opcode, u32 address, std::string& out);
