// The THUMB disassembler: a formatter for every entry of the THUMB decode
// table, filled through the decode table's own fill steps. Each formatter
// writes its whole line.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <string>

#include "core/cpu/thumb_decode.h"
#include "core/disasm/disasm_tables.h"
#include "core/machine/memory.h"

// Indexed by the top ten opcode bits. Its pointers are null until thumbDisasmInit below runs, and
// DisasmThumb calls through them unchecked.
DisasmFormatter ThumbDisasmTable[1024];

namespace {

// A mnemonic as a template argument, so each form gets its own formatter.
template <std::size_t N>
struct Text {
    // Public, because a class type used as a template argument may have no private members. N
    // counts the terminating zero, which is copied too, so s works as an ordinary C string.
    char s[N];
    // Left implicit so that a bare literal can be written as the argument, as in Alu<"and">.
    constexpr Text(const char (&text)[N]) { std::copy_n(text, N, s); }
};

template <typename... Parts>
void Append(std::string& out, const Parts&... parts) {
    ((out += parts), ...);
}

// Three-bit fields reach r0-r7 only; the forms that can name r8-r15 index DisasmRegName
// themselves.
const char* Low(u32 op, u32 shift) { return DisasmRegName[(op >> shift) & 7]; }
const char* Rd(u32 op) { return Low(op, 0); }
const char* Rs(u32 op) { return Low(op, 3); }
const char* Rn(u32 op) { return Low(op, 6); }
const char* Rd8(u32 op) { return Low(op, 8); }
std::string Imm(u32 value) {
    std::string text = "#";
    text += DisasmHex(value);
    return text;
}

// LSR and ASR encode a shift by 32 as 0.
template <Text M, bool kZeroIs32>
void ShiftImm(u32 op, u32, std::string& out) {
    const u32 amount = (op >> 6) & 0x1F;
    out = M.s;
    // A field of 0 prints as #0x20 for LSR and ASR but as #0x0 for LSL, which really does shift by
    // nothing.
    Append(out, "   ", Rd(op), ", ", Rs(op), ", ", Imm(amount == 0 && kZeroIs32 ? 32 : amount));
}

template <Text M>
void AddSubReg(u32 op, u32, std::string& out) {
    out = M.s;
    Append(out, "   ", Rd(op), ", ", Rs(op), ", ", Rn(op));
}

template <Text M>
void AddSubImm3(u32 op, u32, std::string& out) {
    out = M.s;
    // The 3-bit immediate occupies bits 8-6, where the register form has Rn.
    Append(out, "   ", Rd(op), ", ", Rs(op), ", ", Imm((op >> 6) & 7));
}

template <Text M>
void Imm8(u32 op, u32, std::string& out) {
    out = M.s;
    // Here the register moves up to bits 10-8 to leave the whole low byte for the immediate.
    Append(out, "   ", Rd8(op), ", ", Imm(op & 0xFF));
}

template <Text M>
void Alu(u32 op, u32, std::string& out) {
    out = M.s;
    Append(out, "   ", Rd(op), ", ", Rs(op));
}

// ADD, CMP, MOV through the hi-register encodings: H1 adds 8 to Rd, H2 to Rs.
template <Text M>
void HiReg(u32 op, u32, std::string& out) {
    out = M.s;
    // H1 is bit 7, apart from Rd's low bits, and is shifted down to value 8. H2 is bit 6, directly
    // above Rs, so a 4-bit mask takes both. 0x4687 gives 7 | 8 = 15 and 0: "mov   pc, r0".
    Append(out, "   ", DisasmRegName[(op & 7) | ((op >> 4) & 8)], ", ", DisasmRegName[(op >> 3) & 0xF]);
}

void BranchExchange(u32 op, u32, std::string& out) {
    out = "bx   ";
    // The 4-bit field includes H2, so both BX forms can share this formatter.
    out += DisasmRegName[(op >> 3) & 0xF];
}

// The word the load reads: the literal address is word-aligned, as the CPU
// computes it.
void ThumbDisasmLoadLiteral(u32 op, u32 address, std::string& out) {
    // The PC reads as the address plus 4. At 0x102 with an immediate of 1 the sum is 0x10A,
    // aligned down to 0x108.
    const u32 literal = (address + 4 + (op & 0xFF) * 4) & ~3u;
    out = "ldr   ";
    Append(out, Rd8(op), ", =", Imm(PeekMemory32(literal)));
}

template <Text M>
void RegOffset(u32 op, u32, std::string& out) {
    out = M.s;
    Append(out, "   ", Rd(op), ", [", Rs(op), ",", Rn(op), "]");
}

template <Text M, u32 kScale>
void ImmOffset(u32 op, u32, std::string& out) {
    out = M.s;
    // The field counts transfer units, so kScale must be the access size in bytes: a field of 3 is
    // #0x6 for a halfword and #0xC for a word.
    Append(out, "   ", Rd(op), ", [", Rs(op), ",", Imm(((op >> 6) & 0x1F) * kScale), "]");
}

template <Text M>
void SpRelative(u32 op, u32, std::string& out) {
    out = M.s;
    // SP-relative transfers are words only, hence the fixed scale of 4.
    Append(out, "   ", Rd8(op), ", [sp, ", Imm((op & 0xFF) * 4), "]");
}

// ADD Rd, PC/SP, #imm: the closing bracket at the end is the window's format.
template <Text Base>
void AddAddress(u32 op, u32, std::string& out) {
    out = "add   ";
    Append(out, Rd8(op), ", ", Base.s, ", ", Imm((op & 0xFF) * 4), "]");
}

void AdjustSp(u32 op, u32, std::string& out) {
    out = "add   sp, #";
    // Bit 7 is a sign flag and not part of a two's complement number; the magnitude is the low
    // seven bits times 4. 0xB082 prints "add   sp, #-0x8".
    if (op & 0x80) out += '-';
    out += DisasmHex((op & 0x7F) * 4);
}

// PUSH and POP; bit 8 adds LR or PC after the list.
template <Text M, Text Extra>
void PushPop(u32 op, u32, std::string& out) {
    out = M.s;
    out += "   {";
    // The result decides whether a separator is needed: a push of LR alone prints "{LR}" without a
    // leading comma. The opcode can be passed whole because the helper masks it to eight bits.
    const bool any = ThumbDisasmRegList(op, out);
    if (op & 0x100) {
        if (any) out += ", ";
        out += Extra.s;
    }
    out += '}';
}

template <Text M>
void Multiple(u32 op, u32, std::string& out) {
    out = M.s;
    Append(out, "   ", Rd8(op), "!, {");
    // An empty list prints as "{}", so the returned flag is not needed.
    ThumbDisasmRegList(op, out);
    out += '}';
}

void ThumbDisasmCondBranch(u32 op, u32 address, std::string& out) {
    static const char* const kMnemonic[14] = {"beq", "bne", "bcs", "bcc", "bmi", "bpl", "bvs",
                                              "bvc", "bhi", "bls", "bge", "blt", "bgt", "ble"};
    // The cast to s8 sign-extends the offset; the unsigned arithmetic then wraps to the right
    // target. 0xFE becomes -2, doubled -4, which cancels the 4 added below: a branch to itself.
    const u32 offset = static_cast<u32>(static_cast<s8>(op & 0xFF)) * 2;
    // The clamp keeps condition values 14 and 15 inside the 14-entry table.
    out = kMnemonic[std::min<u32>((op >> 8) & 0xF, 13)];
    Append(out, " ", Imm(address + 4 + offset));
}

void ThumbDisasmSwi(u32 op, u32, std::string& out) {
    out = "swi";
    AppendSwiText(op & 0xFF, out);
}

void ThumbDisasmBranch(u32 op, u32 address, std::string& out) {
    // Bit 10, the offset's sign, goes to bit 31, and shifting back by one place less leaves the
    // doubling in. 0xE7FE gives -4, a branch to itself.
    const u32 offset = static_cast<u32>(static_cast<s32>(op << 21) >> 20);  // signed 11 bits, times 2
    out = "b ";
    out += Imm(address + 4 + offset);
}

// Each half of a BL pair is its own line: the first shows no target, the
// second the target it forms with the halfword before it, whatever that is.
void ThumbDisasmBranchLinkHigh(u32, u32, std::string& out) { out = "bl 0"; }

void ThumbDisasmBranchLinkLow(u32 op, u32 address, std::string& out) {
    // The target depends on both halves, so the preceding halfword is peeked from memory and used
    // without a check that it is a BL first half.
    const u32 before = address - 2;
    u32 high = PeekMemory16(before);
    if (before & 1) high = std::rotr(high, 8);  // as a misaligned halfword load reads it
    // The first half carries the signed upper 11 bits of the offset, in units of 0x1000: 0x7FF
    // becomes -1 and then 0xFFFFF000.
    const u32 upper = static_cast<u32>(static_cast<s32>(high << 21) >> 21) << 12;
    out = "bl 1 => ";
    // The pair counts from the first half's address plus 4, which is this address plus 2. At
    // 0x1002 with an upper part of 0 and a low field of 2, the target is 0x1008.
    out += Imm(address + 2 + upper + (op & 0x7FF) * 2);
}

void ThumbDisasmUnknown(u32, u32, std::string& out) { out = "thumb unknown"; }

// The formatter of each decode form. The switch names every form, so a new
// form cannot go without its text.
DisasmFormatter ThumbFormatterOf(ThumbForm form) {
    // Each distinct set of template arguments creates its own function with the mnemonic built in,
    // so unlike the ARM side no second table is needed.
    switch (form) {
        case ThumbForm::LslImm: return ShiftImm<"lsl", false>;
        case ThumbForm::LsrImm: return ShiftImm<"lsr", true>;
        case ThumbForm::AsrImm: return ShiftImm<"asr", true>;
        case ThumbForm::AddReg: return AddSubReg<"add">;
        case ThumbForm::SubReg: return AddSubReg<"sub">;
        case ThumbForm::AddImm3: return AddSubImm3<"add">;
        case ThumbForm::SubImm3: return AddSubImm3<"sub">;
        case ThumbForm::MovImm: return Imm8<"mov">;
        case ThumbForm::CmpImm: return Imm8<"cmp">;
        case ThumbForm::AddImm8: return Imm8<"add">;
        case ThumbForm::SubImm8: return Imm8<"sub">;
        case ThumbForm::And: return Alu<"and">;
        case ThumbForm::Eor: return Alu<"eor">;
        case ThumbForm::Lsl: return Alu<"lsl">;
        case ThumbForm::Lsr: return Alu<"lsr">;
        case ThumbForm::Asr: return Alu<"asr">;
        case ThumbForm::Adc: return Alu<"adc">;
        case ThumbForm::Sbc: return Alu<"sbc">;
        case ThumbForm::Ror: return Alu<"ror">;
        case ThumbForm::Tst: return Alu<"tst">;
        case ThumbForm::Neg: return Alu<"neg">;
        case ThumbForm::Cmp: return Alu<"cmp">;
        case ThumbForm::Cmn: return Alu<"cmn">;
        case ThumbForm::Orr: return Alu<"orr">;
        case ThumbForm::Mul: return Alu<"mul">;
        case ThumbForm::Bic: return Alu<"bic">;
        case ThumbForm::Mvn: return Alu<"mvn">;
        // The four high/low combinations share a formatter, because HiReg reads H1 and H2 from the
        // opcode itself.
        case ThumbForm::AddLoLo: case ThumbForm::AddLoHi: case ThumbForm::AddHiLo: case ThumbForm::AddHiHi:
            return HiReg<"add">;
        case ThumbForm::CmpLoLo: case ThumbForm::CmpLoHi: case ThumbForm::CmpHiLo: case ThumbForm::CmpHiHi:
            return HiReg<"cmp">;
        case ThumbForm::MovLoLo: case ThumbForm::MovLoHi: case ThumbForm::MovHiLo: case ThumbForm::MovHiHi:
            return HiReg<"mov">;
        case ThumbForm::Bx: case ThumbForm::BxHi: return BranchExchange;
        case ThumbForm::LdrPc: return ThumbDisasmLoadLiteral;
        case ThumbForm::StrReg: return RegOffset<"str">;
        case ThumbForm::StrhReg: return RegOffset<"strh">;
        case ThumbForm::StrbReg: return RegOffset<"strb">;
        case ThumbForm::LdsbReg: return RegOffset<"ldsb">;
        case ThumbForm::LdrReg: return RegOffset<"ldr">;
        case ThumbForm::LdrhReg: return RegOffset<"ldrh">;
        case ThumbForm::LdrbReg: return RegOffset<"ldrb">;
        case ThumbForm::LdshReg: return RegOffset<"ldsh">;
        // The second argument is the access size; it must agree with the form, or the printed
        // offset is wrong.
        case ThumbForm::StrImm: return ImmOffset<"str", 4>;
        case ThumbForm::LdrImm: return ImmOffset<"ldr", 4>;
        case ThumbForm::StrbImm: return ImmOffset<"strb", 1>;
        case ThumbForm::LdrbImm: return ImmOffset<"ldrb", 1>;
        case ThumbForm::StrhImm: return ImmOffset<"strh", 2>;
        case ThumbForm::LdrhImm: return ImmOffset<"ldrh", 2>;
        case ThumbForm::StrSp: return SpRelative<"str">;
        case ThumbForm::LdrSp: return SpRelative<"ldr">;
        case ThumbForm::AddPc: return AddAddress<"pc">;
        case ThumbForm::AddSp: return AddAddress<"sp">;
        // AdjustSp prints both as "add" and shows a subtraction through the sign of its immediate.
        case ThumbForm::AddSpImm: case ThumbForm::SubSpImm: return AdjustSp;
        // PushPop tests bit 8 itself, so the forms with and without the extra register need no
        // separate entries.
        case ThumbForm::Push: case ThumbForm::PushLr: return PushPop<"push", "LR">;
        case ThumbForm::Pop: case ThumbForm::PopPc: return PushPop<"pop", "PC">;
        case ThumbForm::Stmia: return Multiple<"stmia">;
        case ThumbForm::Ldmia: return Multiple<"ldmia">;
        // One formatter serves all fourteen conditions and picks the mnemonic from opcode bits
        // 11-8.
        case ThumbForm::Beq: case ThumbForm::Bne: case ThumbForm::Bcs: case ThumbForm::Bcc:
        case ThumbForm::Bmi: case ThumbForm::Bpl: case ThumbForm::Bvs: case ThumbForm::Bvc:
        case ThumbForm::Bhi: case ThumbForm::Bls: case ThumbForm::Bge: case ThumbForm::Blt:
        case ThumbForm::Bgt: case ThumbForm::Ble: return ThumbDisasmCondBranch;
        case ThumbForm::Swi: return ThumbDisasmSwi;
        case ThumbForm::Branch: return ThumbDisasmBranch;
        case ThumbForm::BranchLinkHigh: return ThumbDisasmBranchLinkHigh;
        case ThumbForm::BranchLinkLow: return ThumbDisasmBranchLinkLow;
        case ThumbForm::Unknown: case ThumbForm::Count: break;
    }
    // Gives every index the fill steps mark as unknown a callable entry instead of a null pointer.
    return ThumbDisasmUnknown;
}

// Fills the table during static initialisation, before main starts.
struct ThumbDisasmInit {
    ThumbDisasmInit() { ThumbDisasmInitTable(); }
} thumbDisasmInit;

}  // namespace

void ThumbDisasmInitTable() {
    // When two fill steps cover the same index the later one wins, so their order matters.
    ForEachThumbFill([](u32 index, ThumbForm form) { ThumbDisasmTable[index] = ThumbFormatterOf(form); });
}

u32 DisasmThumb(u32 address, std::string& out) {
    const u32 opcode = PeekMemory16(address);
    // A 16-bit opcode shifted right by 6 is at most 0x3FF, which stays within the table.
    ThumbDisasmTable[opcode >> 6](opcode, address, out);
    return opcode;
}
