// The ARM decode description: every named handler (form) and the ordered
// fill steps that build the 4096-entry decode table. The interpreter and the
// disassembler both build their tables from these steps, so they fill the
// same indexes in the same order.
#pragma once

#include "core/cpu/cpu_step.h"
#include "core/types.h"

// Data-processing operations in opcode order (bits 24-21).
#define MIRELO_ARM_DP_WRITE_OPS(X) \
    X(And) X(Eor) X(Sub) X(Rsb) X(Add) X(Adc) X(Sbc) X(Rsc) X(Orr) X(Mov) X(Bic) X(Mvn)
#define MIRELO_ARM_DP_TEST_OPS(X) X(Tst) X(Teq) X(Cmp) X(Cmn)

#define MIRELO_ARM_DP_WRITE_FORMS(X, op) \
    X(op##ShImm) X(op##SShImm) X(op##ShReg) X(op##SShReg) X(op##Imm) X(op##SImm)
#define MIRELO_ARM_DP_TEST_FORMS(X, op) X(op##ShImm) X(op##ShReg) X(op##Imm)
#define MIRELO_ARM_TRANSFER_FORMS(X, op)                                              \
    X(op##RegPreUp) X(op##RegPreDown) X(op##RegPostUp) X(op##RegPostDown) X(op##ImmPreUp) \
        X(op##ImmPreDown) X(op##ImmPostUp) X(op##ImmPostDown)

// Every ARM handler name without its "Arm" prefix, in a fixed order.
#define MIRELO_ARM_FORMS(X)                                                                   \
    MIRELO_ARM_DP_WRITE_FORMS(X, And) MIRELO_ARM_DP_WRITE_FORMS(X, Eor)                        \
    MIRELO_ARM_DP_WRITE_FORMS(X, Sub) MIRELO_ARM_DP_WRITE_FORMS(X, Rsb)                        \
    MIRELO_ARM_DP_WRITE_FORMS(X, Add) MIRELO_ARM_DP_WRITE_FORMS(X, Adc)                        \
    MIRELO_ARM_DP_WRITE_FORMS(X, Sbc) MIRELO_ARM_DP_WRITE_FORMS(X, Rsc)                        \
    MIRELO_ARM_DP_TEST_FORMS(X, Tst) MIRELO_ARM_DP_TEST_FORMS(X, Teq)                          \
    MIRELO_ARM_DP_TEST_FORMS(X, Cmp) MIRELO_ARM_DP_TEST_FORMS(X, Cmn)                          \
    MIRELO_ARM_DP_WRITE_FORMS(X, Orr) MIRELO_ARM_DP_WRITE_FORMS(X, Mov)                        \
    MIRELO_ARM_DP_WRITE_FORMS(X, Bic) MIRELO_ARM_DP_WRITE_FORMS(X, Mvn)                        \
    X(Mul) X(MulS) X(Mla) X(MlaS)                                                              \
    X(Umull) X(UmullS) X(Umlal) X(UmlalS) X(Smull) X(SmullS) X(Smlal) X(SmlalS)                \
    X(Swp) X(Swpb) X(MrsCpsr) X(MrsSpsr) X(MsrCpsr) X(MsrSpsr) X(BranchExchange)               \
    X(MsrCpsrImm) X(MsrSpsrImm)                                                                \
    MIRELO_ARM_TRANSFER_FORMS(X, Str) MIRELO_ARM_TRANSFER_FORMS(X, Ldr)                        \
    MIRELO_ARM_TRANSFER_FORMS(X, Strb) MIRELO_ARM_TRANSFER_FORMS(X, Ldrb)                      \
    MIRELO_ARM_TRANSFER_FORMS(X, Strh) MIRELO_ARM_TRANSFER_FORMS(X, Ldrh)                      \
    MIRELO_ARM_TRANSFER_FORMS(X, Ldrsb) MIRELO_ARM_TRANSFER_FORMS(X, Ldrsh)                    \
    X(StmDA) X(LdmDA) X(StmIA) X(LdmIA) X(StmDB) X(LdmDB) X(StmIB) X(LdmIB)                    \
    X(Branch) X(BranchBack) X(BranchLink) X(BranchLinkBack) X(Swi)

enum class ArmForm : u16 {
    Unknown,
#define MIRELO_ENUM_ENTRY(name) name,
    MIRELO_ARM_FORMS(MIRELO_ENUM_ENTRY)
#undef MIRELO_ENUM_ENTRY
        Count
};
constexpr u32 kArmFormCount = static_cast<u32>(ArmForm::Count);

// Handler declarations: ArmAndShImm, ArmLdrImmPreUp, ...
#define MIRELO_DECLARE_ARM(name) u32 Arm##name();
MIRELO_ARM_FORMS(MIRELO_DECLARE_ARM)
#undef MIRELO_DECLARE_ARM

InsnHandler ArmHandlerOf(ArmForm form);
const char* ArmFormName(ArmForm form);  // "ArmAndShImm", "ArmUnknown"

// One fill step: for every H in [hFirst, hLast] accepted by hFilter and every
// L whose bit is set in lSet, entry (H << 4) | L gets formOf(H, L).
struct ArmFillStep {
    const char* what;
    u8 hFirst, hLast;
    u16 lSet;
    bool (*hFilter)(u32 h);  // null: every H of the range
    ArmForm (*formOf)(u32 h, u32 l);
};

extern const ArmFillStep kArmFillSteps[];
extern const u32 kArmFillStepCount;

// Runs the fill steps in order: first every index gets ArmForm::Unknown,
// then each step overwrites its entries.
template <typename Fn>
void ForEachArmFill(Fn&& fill) {
    for (u32 i = 0; i < 4096; ++i) fill(i, ArmForm::Unknown);
    for (u32 s = 0; s < kArmFillStepCount; ++s) {
        const ArmFillStep& step = kArmFillSteps[s];
        for (u32 h = step.hFirst; h <= step.hLast; ++h) {
            if (step.hFilter && !step.hFilter(h)) continue;
            for (u32 l = 0; l < 16; ++l)
                if (step.lSet & (1u << l)) fill((h << 4) | l, step.formOf(h, l));
        }
    }
}

// The form each decode-table entry holds (filled with the table).
extern ArmForm ArmDecodeForm[4096];
