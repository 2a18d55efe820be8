// The THUMB decode description: every named handler (form) and the ordered
// fill steps that build the 1024-entry decode table, indexed by instruction
// bits 15-6. The interpreter and the disassembler both build their tables
// from these steps, so they fill the same indexes in the same order.
#pragma once

#include "core/cpu/cpu_step.h"
#include "core/types.h"

// The sixteen ALU operations in opcode order (bits 9-6).
#define MIRELO_THUMB_ALU_OPS(X) \
    X(And) X(Eor) X(Lsl) X(Lsr) X(Asr) X(Adc) X(Sbc) X(Ror) X(Tst) X(Neg) X(Cmp) X(Cmn) X(Orr) X(Mul) X(Bic) X(Mvn)
// Conditional branches in condition order (bits 11-8, 0 EQ ... 13 LE).
#define MIRELO_THUMB_CONDITIONS(X) \
    X(Beq) X(Bne) X(Bcs) X(Bcc) X(Bmi) X(Bpl) X(Bvs) X(Bvc) X(Bhi) X(Bls) X(Bge) X(Blt) X(Bgt) X(Ble)
// Hi-register ADD, CMP, MOV by the H1/H2 bits: low/low, low/high, high/low,
// high/high. Compilers emit the low/low encodings too, so they execute.
#define MIRELO_THUMB_HI_FORMS(X, op) X(op##LoLo) X(op##LoHi) X(op##HiLo) X(op##HiHi)

// Every THUMB handler name without its "Thumb" prefix, in a fixed order.
#define MIRELO_THUMB_FORMS(X)                                                                      \
    X(LslImm) X(LsrImm) X(AsrImm) X(AddReg) X(SubReg) X(AddImm3) X(SubImm3)                       \
    X(MovImm) X(CmpImm) X(AddImm8) X(SubImm8)                                                      \
    MIRELO_THUMB_ALU_OPS(X)                                                                        \
    MIRELO_THUMB_HI_FORMS(X, Add) MIRELO_THUMB_HI_FORMS(X, Cmp) MIRELO_THUMB_HI_FORMS(X, Mov)      \
    X(Bx) X(BxHi) X(LdrPc)                                                                         \
    X(StrReg) X(StrhReg) X(StrbReg) X(LdsbReg) X(LdrReg) X(LdrhReg) X(LdrbReg) X(LdshReg)          \
    X(StrImm) X(LdrImm) X(StrbImm) X(LdrbImm) X(StrhImm) X(LdrhImm)                                \
    X(StrSp) X(LdrSp) X(AddPc) X(AddSp) X(AddSpImm) X(SubSpImm)                                    \
    X(Push) X(PushLr) X(Pop) X(PopPc) X(Stmia) X(Ldmia)                                            \
    MIRELO_THUMB_CONDITIONS(X)                                                                     \
    X(Swi) X(Branch) X(BranchLinkHigh) X(BranchLinkLow)

enum class ThumbForm : u16 {
    Unknown,
#define MIRELO_ENUM_ENTRY(name) name,
    MIRELO_THUMB_FORMS(MIRELO_ENUM_ENTRY)
#undef MIRELO_ENUM_ENTRY
        Count
};
constexpr u32 kThumbFormCount = static_cast<u32>(ThumbForm::Count);

// Handler declarations: ThumbLslImm, ThumbLdrhImm, ...
#define MIRELO_DECLARE_THUMB(name) u32 Thumb##name();
MIRELO_THUMB_FORMS(MIRELO_DECLARE_THUMB)
#undef MIRELO_DECLARE_THUMB

InsnHandler ThumbHandlerOf(ThumbForm form);
const char* ThumbFormName(ThumbForm form);  // "ThumbLslImm", "ThumbUnknown"

// One fill step: every index in [first, last] gets formOf(index).
struct ThumbFillStep {
    const char* what;
    u16 first, last;
    ThumbForm (*formOf)(u32 index);
};

extern const ThumbFillStep kThumbFillSteps[];
extern const u32 kThumbFillStepCount;

// Runs the fill steps in order: first every index gets ThumbForm::Unknown,
// then each step overwrites its entries.
template <typename Fn>
void ForEachThumbFill(Fn&& fill) {
    for (u32 i = 0; i < 1024; ++i) fill(i, ThumbForm::Unknown);
    for (u32 s = 0; s < kThumbFillStepCount; ++s) {
        const ThumbFillStep& step = kThumbFillSteps[s];
        for (u32 i = step.first; i <= step.last; ++i) fill(i, step.formOf(i));
    }
}

// The form each decode-table entry holds (filled with the table).
extern ThumbForm ThumbDecodeForm[1024];
