/*
 * Supplies the name tables and text helpers that both the ARM and THUMB formatters build their
 * lines from. The helpers append to the caller's string, except the hexadecimal one, which returns
 * a new string. They keep no state between calls.
 */
#include <string>

#include "core/disasm/disasm_tables.h"
#include "core/machine/bios.h"

const char* const DisasmCondSuffix[16] = {"eq", "ne", "cs", "cc", "mi", "pl", "vs", "vc",
                                          "hi", "ls", "ge", "lt", "gt", "le", "",   "nv"};
const char* const DisasmRegName[16] = {"r0", "r1", "r2", "r3",  "r4",  "r5",  "r6", "r7",
                                       "r8", "r9", "r10", "r11", "r12", "sp", "lr", "pc"};
const char* const DisasmShiftName[4] = {"lsl", "lsr", "asr", "ror"};

std::string DisasmHex(u32 value) {
    // Eight digits hold any 32-bit value. They are produced lowest first and copied out backwards;
    // testing after the first digit makes 0 print as "0x0".
    char digits[8];
    int n = 0;
    do {
        digits[n++] = "0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    std::string text = "0x";
    while (n > 0) text += digits[--n];
    return text;
}

bool DisasmRegList(u32 list, u32 registers, std::string& out) {
    bool any = false;
    for (u32 r = 0; r < registers;) {
        if (!(list & (1u << r))) {
            ++r;
            continue;
        }
        // Finds the end of the run starting at r. Bits 0, 1 and 4-7 give "r0,r1,r4-r7".
        u32 last = r;
        while (last + 1 < registers && (list & (1u << (last + 1)))) ++last;
        if (any) out += ',';
        out += DisasmRegName[r];
        if (last - r >= 2) {
            out += '-';
            out += DisasmRegName[last];
        } else if (last - r == 1) {
            out += ',';
            out += DisasmRegName[last];
        }
        any = true;
        r = last + 1;
    }
    return any;
}

bool ThumbDisasmRegList(u32 list, std::string& out) { return DisasmRegList(list & 0xFF, 8, out); }

// SWI 0x50-0x8F are the emulator's debug instructions, 0x90-0xFF its
// numbered breakpoints; the texts carry the degree sign as Latin-1 0xB0.
void AppendSwiText(u32 number, std::string& out) {
    out += "   #";
    out += DisasmHex(number);
    if (number >= 0x90) {
        // The literal ends right after \xB0 because a hex escape would swallow any hex digits that
        // followed it.
        out += " (break n\xB0" + std::to_string(number - 0x90) + ")";
    } else if (number >= 0x50) {
        out += " (debug instr n\xB0" + std::to_string(number - 0x50) + ")";
    } else {
        out += " (";
        out += BiosImageArea::SwiName(number);
        out += ')';
    }
}
