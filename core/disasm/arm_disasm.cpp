// The ARM disassembler: a formatter and a mnemonic for every entry of the ARM
// decode table, filled through the decode table's own fill steps.
#include <bit>
#include <string>

#include "core/cpu/arm_decode.h"
#include "core/cpu/cpu_step.h"
#include "core/disasm/disasm_tables.h"
#include "core/machine/memory.h"

// Static storage starts this table as null pointers; the armDisasmInit object below fills it
// during this file's static initialisation. DisasmArm calls through it without a check, so it must
// not run before that.
DisasmFormatter ArmDisasmTable[4096];
// Holds pointers to string literals, so nothing here is owned or freed. It is written together
// with ArmDisasmTable, index by index, and Start reads it with the same index that chose the
// formatter.
const char* ArmMnemonicTable[4096];

namespace {

// The fold appends the parts from left to right. Pass text or a single char: an integer would be
// taken by std::string's += as one character code, so numbers go through DisasmHex first.
template <typename... Parts>
void Append(std::string& out, const Parts&... parts) {
    ((out += parts), ...);
}

// The mask keeps the index within the 16 names, so callers only shift their field down and may
// leave higher opcode bits in place.
const char* Reg(u32 field) { return DisasmRegName[field & 0xF]; }
// Rn, Rd, Rs and Rm name bit positions (19-16, 15-12, 11-8, 3-0), not roles: the multiplies keep
// their destination where Rn reads.
const char* Rn(u32 op) { return Reg(op >> 16); }
const char* Rd(u32 op) { return Reg(op >> 12); }
const char* Rs(u32 op) { return Reg(op >> 8); }
const char* Rm(u32 op) { return Reg(op); }
bool Bit(u32 op, u32 n) { return (op >> n) & 1; }
// Bit 23 is the up bit: set adds the offset and prints nothing, clear subtracts it.
const char* Sign(u32 op) { return Bit(op, 23) ? "" : "-"; }

// The entry's mnemonic, then the condition.
void Start(u32 op, std::string& out) {
    // Assignment drops whatever the caller's string held, so each formatter calls this before it
    // appends anything.
    out = ArmMnemonicTable[ArmDecodeIndex(op)];
    // The suffix for condition 14 (always) is empty, so an unconditional instruction ends right
    // after its mnemonic.
    out += DisasmCondSuffix[op >> 28];
}

// Sized transfers name their size after the condition ("ldreqb",
// "ldreqh"): the fourth character moves behind the suffix, when there is one.
void MoveSizeLetter(std::string& out) {
    // Must run straight after Start, while out holds only mnemonic and suffix, because the letter
    // goes to the very end. "ldrbeq" loses its 'b' at position 3 and becomes "ldreqb"; plain
    // "ldrb" has four characters and stays as it is.
    if (out.size() > 4 && static_cast<unsigned char>(out[4]) > ' ') {
        const char letter = out[3];
        out.erase(3, 1);
        out += letter;
    }
}
void MoveByteLetter(std::string& out) {
    // Tells "ldrb" from "ldr" plus a suffix: in "ldreq" the fourth character is 'e', and no
    // condition suffix starts with 'b', so word transfers are left alone.
    if (out.size() > 3 && out[3] == 'b') MoveSizeLetter(out);
}

// The 4-bit rotate field counts in steps of two. Low bits 0x4FF give 0xFF rotated right by 8,
// which is 0xFF000000.
u32 RotatedImmediate(u32 op) { return std::rotr(op & 0xFF, static_cast<int>(((op >> 8) & 0xF) * 2)); }

// Shift by an immediate amount: " ,lsl #0x2" (the blank before the comma is
// the window's format); amount 0 means LSR/ASR by 32 and RRX.
void AppendShiftImm(u32 op, std::string& out) {
    const u32 amount = (op >> 7) & 0x1F, type = (op >> 5) & 3;
    if (amount != 0) {
        Append(out, " ,", DisasmShiftName[type], " #", DisasmHex(amount));
        return;
    }
    // Indexed by shift type. LSL by 0 leaves the register unchanged, so its entry adds no text.
    static const char* const kZeroAmount[4] = {"", ", LSR #32", ", ASR #32", ", RRX"};
    out += kZeroAmount[type];
}

void AppendOperand2(u32 op, std::string& out) {
    // Bit 25 selects the rotated immediate; otherwise bit 4 tells a shift by register Rs from a
    // shift by a constant.
    if (Bit(op, 25)) {
        Append(out, "#", DisasmHex(RotatedImmediate(op)));
        return;
    }
    out += Rm(op);
    if (Bit(op, 4))
        Append(out, ", ", DisasmShiftName[(op >> 5) & 3], " ", Rs(op));
    else
        AppendShiftImm(op, out);
}

// The word (or byte) a PC-relative load reads: an unaligned word load
// rotates the aligned word right by 8 bits per byte of misalignment.
u32 LiteralValue(u32 literal, bool byte) {
    // The shift below assumes the peek returns the aligned word that contains the address. With
    // word 0x44332211 and an address ending in 1, the byte is 0x22 and the rotated word
    // 0x11443322.
    const u32 word = PeekMemory32(literal);
    const u32 shift = (literal & 3) * 8;
    return byte ? (word >> shift) & 0xFF : std::rotr(word, static_cast<int>(shift));
}

}  // namespace

// Shows no operands, since none can be read from an undecoded word; the condition still follows
// the text.
void ArmDisUnknown(u32 op, u32, std::string& out) { Start(op, out); }

void ArmDisDataProc(u32 op, u32, std::string& out) {
    // The "s" of flag-setting forms is part of the table's mnemonic, so it comes before the
    // condition, as in "addseq".
    Start(op, out);
    Append(out, "   ", Rd(op), ", ", Rn(op), ", ");
    AppendOperand2(op, out);
}

void ArmDisMove(u32 op, u32, std::string& out) {
    Start(op, out);
    // MOV and MVN take a single source, so the Rn field is not shown.
    Append(out, "   ", Rd(op), ", ");
    AppendOperand2(op, out);
}

void ArmDisCompare(u32 op, u32, std::string& out) {
    Start(op, out);
    // The tests write no register, so the Rd field is not shown and Rn comes first.
    Append(out, "   ", Rn(op), ", ");
    AppendOperand2(op, out);
}

void ArmDisMrs(u32 op, u32, std::string& out) {
    Start(op, out);
    // Bit 22 selects the saved status register, here and in ArmDisMsr.
    Append(out, "    ", Rd(op), Bit(op, 22) ? ", SPSR" : ", CPSR");
}

void ArmDisMsr(u32 op, u32, std::string& out) {
    Start(op, out);
    // The fields written: c (bit 16) and f (bit 19); s and x are never written.
    const bool control = Bit(op, 16), flags = Bit(op, 19);
    // With neither bit set the register name stands without a suffix.
    const char* fields = control && flags ? "_cf" : control ? "_c" : flags ? "_f" : "";
    Append(out, "   ", Bit(op, 22) ? "SPSR" : "CPSR", fields, ", ");
    if (Bit(op, 25))
        Append(out, "#", DisasmHex(RotatedImmediate(op)));
    else
        out += Rm(op);
}

void ArmDisBx(u32 op, u32, std::string& out) {
    Start(op, out);
    Append(out, "   ", Rm(op));
}

void ArmDisSwp(u32 op, u32, std::string& out) {
    Start(op, out);
    MoveByteLetter(out);
    // Rm is the value stored and Rd receives the old memory value; Rn holds the address.
    Append(out, "   ", Rd(op), ", ", Rm(op), ", [", Rn(op), "]");
}

void ArmDisMul(u32 op, u32, std::string& out) {
    Start(op, out);
    // Multiplies keep their destination in bits 19-16, so Rn(op) prints the destination here.
    Append(out, "   ", Rn(op), ", ", Rm(op), ", ", Rs(op));
}

void ArmDisMla(u32 op, u32, std::string& out) {
    Start(op, out);
    // The accumulator sits in bits 15-12, so Rd(op) prints the added operand, last.
    Append(out, "   ", Rn(op), ", ", Rm(op), ", ", Rs(op), ", ", Rd(op));
}

void ArmDisMulLong(u32 op, u32, std::string& out) {
    Start(op, out);
    // Bits 15-12 hold the low half of the 64-bit result and bits 19-16 the high half, so the low
    // register is printed first.
    Append(out, "   ", Rd(op), ", ", Rn(op), ", ", Rm(op), ", ", Rs(op));
}

void ArmDisBranch(u32 op, u32 address, std::string& out) {
    Start(op, out);
    // Shifting left by 8 brings the offset's sign bit to bit 31, and the arithmetic shift right by
    // 6 leaves the offset times 4. For 0xEAFFFFFE this gives -8, which cancels the 8 added below:
    // a branch to itself.
    const u32 offset = static_cast<u32>(static_cast<s32>(op << 8) >> 6);  // signed 24 bits, times 4
    Append(out, "   ", DisasmHex(address + 8 + offset));
}

void ArmDisSwi(u32 op, u32, std::string& out) {
    Start(op, out);
    // In ARM state the call number is taken from the top byte of the 24-bit comment field, not
    // from the lowest byte as in THUMB.
    AppendSwiText((op >> 16) & 0xFF, out);
}

// LDR, STR, LDRB, STRB. A PC-relative load shows the value it loads.
void ArmDisTransfer(u32 op, u32 address, std::string& out) {
    Start(op, out);
    MoveByteLetter(out);
    Append(out, "   ", Rd(op));
    // The write-back mark is printed for pre-indexed forms only.
    const bool pre = Bit(op, 24), writeBack = Bit(op, 21);
    if (!Bit(op, 25)) {
        const u32 offset = op & 0xFFF;
        if (offset == 0) {
            Append(out, ", [", Rn(op), "]");
            return;
        }
        // Only loads are resolved to a value; a store relative to the PC falls through and is
        // shown as base and offset.
        if (((op >> 16) & 0xF) == 15 && Bit(op, 20)) {
            // A post-indexed load reads at the PC itself and offsets it after.
            const u32 pc = address + 8;
            // The PC reads as the instruction's address plus 8. A pre-indexed load at 0x1000 with
            // offset 4 and the up bit set reads 0x100C.
            const u32 literal = !pre ? pc : Bit(op, 23) ? pc + offset : pc - offset;
            Append(out, ", =", DisasmHex(LiteralValue(literal, Bit(op, 22))));
            return;
        }
        Append(out, ", [", Rn(op));
        // A post-indexed form closes the bracket right after the base, "[r1], #0x4"; a pre-indexed
        // one leaves it open until the end of the function, "[r1, #0x4]".
        if (!pre) out += ']';
        Append(out, ", #", Sign(op), DisasmHex(offset));
    } else {
        Append(out, ", [", Rn(op));
        if (!pre) out += ']';
        Append(out, ", ", Sign(op), Rm(op));
        // With bit 25 set the offset is a register shifted by a constant, so the immediate shift
        // text is used directly and bit 4 is not consulted.
        AppendShiftImm(op, out);
    }
    if (pre) Append(out, "]", writeBack ? "!" : "");
}

// STRH, LDRH, LDSB, LDSH: no blanks after the commas.
void ArmDisHalfword(u32 op, u32, std::string& out) {
    Start(op, out);
    // No check for a 'b' is needed: the four mnemonics that lead here all have their size letter
    // in fourth place.
    MoveSizeLetter(out);
    Append(out, "   ", Rd(op), ",[", Rn(op));
    const bool pre = Bit(op, 24), writeBack = Bit(op, 21);
    if (Bit(op, 22)) {
        // The 8-bit offset is split around the fixed bits: the high nibble is in bits 11-8, the
        // low one in bits 3-0. An offset of 0x2C is stored as 2 and C.
        const u32 offset = ((op >> 4) & 0xF0) | (op & 0xF);
        if (!pre) {
            if (offset != 0)
                Append(out, "],#", Sign(op), DisasmHex(offset));
            else
                out += ']';
            return;
        }
        Append(out, ",#", Sign(op), DisasmHex(offset), "]");
    } else {
        if (!pre) {
            Append(out, "],", Sign(op), Rm(op));
            return;
        }
        Append(out, ",", Sign(op), Rm(op), "]");
    }
    // Post-indexed forms have already returned, so the mark is added to pre-indexed ones only.
    if (writeBack) out += '!';
}

// LDM, STM: stack names on sp ("ldmfd", "stmfd"), else "da", "ia", "db", "ib".
void ArmDisBlock(u32 op, u32, std::string& out) {
    Start(op, out);
    // These three tables are indexed by the P and U bits: 0 is decrement after, 1 increment after,
    // 2 decrement before, 3 increment before. Loads and stores need separate stack names because a
    // matching push and pop move in opposite directions: STMDB (2) and LDMIA (1) are both "fd".
    static const char* const kLoadStack[4] = {"fa", "fd", "ea", "ed"};
    static const char* const kStoreStack[4] = {"ed", "ea", "fd", "fa"};
    static const char* const kPlain[4] = {"da", "ia", "db", "ib"};
    const u32 mode = (op >> 23) & 3;  // P, U
    const bool stack = ((op >> 16) & 0xF) == 13;
    // The mode is appended after the condition Start wrote, as in "ldmeqfd".
    out += stack ? (Bit(op, 20) ? kLoadStack : kStoreStack)[mode] : kPlain[mode];
    Append(out, "   ", Rn(op), Bit(op, 21) ? "!" : "", ",{");
    DisasmRegList(op & 0xFFFF, 16, out);
    // Bit 22, the user-bank or status-restore flag, is shown as a caret after the list.
    Append(out, "}", Bit(op, 22) ? "^" : "");
}

namespace {

// One table entry before BuildArmDisasmTables splits it over the two tables; mnemonic must point
// to storage that lasts as long as they do.
struct ArmEntry {
    DisasmFormatter formatter;
    const char* mnemonic;
};

// The formatter and mnemonic of each decode form. The switch names every
// form, so a new form cannot go without its text.
ArmEntry ArmEntryOf(ArmForm form) {
    switch (form) {
// The text argument must be a string literal, because the flag-setting forms join "s" to it at
// compile time. The operand shape needs no formatter of its own, since AppendOperand2 reads it
// from the opcode again.
#define MIRELO_DP(op, formatter, text)                                        \
    case ArmForm::op##ShImm: case ArmForm::op##ShReg: case ArmForm::op##Imm: \
        return {formatter, text};                                            \
    case ArmForm::op##SShImm: case ArmForm::op##SShReg: case ArmForm::op##SImm: \
        return {formatter, text "s"};
// Tests exist only to set flags, so they have no separate "s" forms.
#define MIRELO_TEST(op, text) \
    case ArmForm::op##ShImm: case ArmForm::op##ShReg: case ArmForm::op##Imm: return {ArmDisCompare, text};
// Covers register or immediate offset, pre- or post-indexed, up or down. The formatters read these
// choices from the opcode bits, so the eight forms share one entry.
#define MIRELO_TRANSFER(op, formatter, text)                                                   \
    case ArmForm::op##RegPreUp: case ArmForm::op##RegPreDown: case ArmForm::op##RegPostUp:   \
    case ArmForm::op##RegPostDown: case ArmForm::op##ImmPreUp: case ArmForm::op##ImmPreDown: \
    case ArmForm::op##ImmPostUp: case ArmForm::op##ImmPostDown: return {formatter, text};
        MIRELO_DP(And, ArmDisDataProc, "and")
        MIRELO_DP(Eor, ArmDisDataProc, "eor")
        MIRELO_DP(Sub, ArmDisDataProc, "sub")
        MIRELO_DP(Rsb, ArmDisDataProc, "rsb")
        MIRELO_DP(Add, ArmDisDataProc, "add")
        MIRELO_DP(Adc, ArmDisDataProc, "adc")
        MIRELO_DP(Sbc, ArmDisDataProc, "sbc")
        MIRELO_DP(Rsc, ArmDisDataProc, "rsc")
        MIRELO_DP(Orr, ArmDisDataProc, "orr")
        MIRELO_DP(Bic, ArmDisDataProc, "bic")
        MIRELO_DP(Mov, ArmDisMove, "mov")
        MIRELO_DP(Mvn, ArmDisMove, "mvn")
        MIRELO_TEST(Tst, "tst")
        MIRELO_TEST(Teq, "teq")
        MIRELO_TEST(Cmp, "cmp")
        MIRELO_TEST(Cmn, "cmn")
        MIRELO_TRANSFER(Str, ArmDisTransfer, "str")
        MIRELO_TRANSFER(Ldr, ArmDisTransfer, "ldr")
        MIRELO_TRANSFER(Strb, ArmDisTransfer, "strb")
        MIRELO_TRANSFER(Ldrb, ArmDisTransfer, "ldrb")
        MIRELO_TRANSFER(Strh, ArmDisHalfword, "strh")
        MIRELO_TRANSFER(Ldrh, ArmDisHalfword, "ldrh")
        MIRELO_TRANSFER(Ldrsb, ArmDisHalfword, "ldsb")
        MIRELO_TRANSFER(Ldrsh, ArmDisHalfword, "ldsh")
#undef MIRELO_DP
#undef MIRELO_TEST
#undef MIRELO_TRANSFER
        case ArmForm::Mul: return {ArmDisMul, "mul"};
        case ArmForm::MulS: return {ArmDisMul, "muls"};
        case ArmForm::Mla: return {ArmDisMla, "mla"};
        case ArmForm::MlaS: return {ArmDisMla, "mlas"};
        case ArmForm::Umull: return {ArmDisMulLong, "umull"};
        case ArmForm::UmullS: return {ArmDisMulLong, "umulls"};
        case ArmForm::Umlal: return {ArmDisMulLong, "umlal"};
        case ArmForm::UmlalS: return {ArmDisMulLong, "umlals"};
        case ArmForm::Smull: return {ArmDisMulLong, "smull"};
        case ArmForm::SmullS: return {ArmDisMulLong, "smulls"};
        case ArmForm::Smlal: return {ArmDisMulLong, "smlal"};
        case ArmForm::SmlalS: return {ArmDisMulLong, "smlals"};
        case ArmForm::Swp: return {ArmDisSwp, "swp"};
        case ArmForm::Swpb: return {ArmDisSwp, "swpb"};
        case ArmForm::MrsCpsr: case ArmForm::MrsSpsr: return {ArmDisMrs, "mrs"};
        case ArmForm::MsrCpsr: case ArmForm::MsrSpsr: case ArmForm::MsrCpsrImm: case ArmForm::MsrSpsrImm:
            return {ArmDisMsr, "msr"};
        case ArmForm::BranchExchange: return {ArmDisBx, "bx"};
        case ArmForm::StmDA: case ArmForm::StmIA: case ArmForm::StmDB: case ArmForm::StmIB:
            return {ArmDisBlock, "stm"};
        case ArmForm::LdmDA: case ArmForm::LdmIA: case ArmForm::LdmDB: case ArmForm::LdmIB:
            return {ArmDisBlock, "ldm"};
        // Forward and backward branches share a formatter, because the offset's sign extension
        // yields either direction.
        case ArmForm::Branch: case ArmForm::BranchBack: return {ArmDisBranch, "b"};
        case ArmForm::BranchLink: case ArmForm::BranchLinkBack: return {ArmDisBranch, "bl"};
        case ArmForm::Swi: return {ArmDisSwi, "swi"};
        // Count is listed only to keep the switch complete; both cases leave it for the fallback
        // below.
        case ArmForm::Unknown: case ArmForm::Count: break;
    }
    // The trailing blank separates the text from the condition suffix that Start adds.
    return {ArmDisUnknown, "arm unknown "};
}

// Its constructor fills the tables before main starts, so users of DisasmArm need no set-up call.
struct ArmDisasmInit {
    ArmDisasmInit() { BuildArmDisasmTables(); }
} armDisasmInit;

}  // namespace

void BuildArmDisasmTables() {
    // A later fill of the same index replaces the earlier one, so the order of the fill steps
    // decides overlapping encodings. Both tables are written in one step, which keeps formatter
    // and mnemonic in agreement.
    ForEachArmFill([](u32 index, ArmForm form) {
        const ArmEntry entry = ArmEntryOf(form);
        ArmDisasmTable[index] = entry.formatter;
        ArmMnemonicTable[index] = entry.mnemonic;
    });
}

u32 DisasmArm(u32 address, std::string& out) {
    // The same word is indexed, formatted and returned, so the caller can show the raw opcode
    // without a second read.
    const u32 opcode = PeekMemory32(address);
    ArmDisasmTable[ArmDecodeIndex(opcode)](opcode, address, out);
    return opcode;
}
