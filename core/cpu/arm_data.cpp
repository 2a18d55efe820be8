// ARM data processing (16 operations, S forms, three operand forms) and the
// multiplies.
#include "core/cpu/arm_data_ops.h"
#include "core/cpu/arm_decode.h"
#include "core/cpu/shifter.h"
#include "core/cpu/cycle_rules.h"

namespace {

using namespace arm_ops;

// A data-processing write of r15: a branch. The S forms outside USR and SYS
// return from an exception: the mode's SPSR becomes the CPSR (and may switch
// to THUMB state).
[[gnu::noinline]] u32 ArmDataWritePc(u32 result, bool setFlags, u32 oldPc, u32 extra) {
    CurBank[15] = result;
    if (setFlags) {
        const u32 mode = Cpsr & kModeMask;
        if (mode != ModeUser && mode != ModeSystem) SetCpuMode(Spsr[BankIndex]);
    }
    RefillPipeline();
    return BranchCost(CurBank[15], WaitStateOf(oldPc)) + extra;
}

// TST, TEQ, CMP, CMN with Rd = r15 (the old "P" forms) still move the SPSR
// into the CPSR in a mode that has one; the result itself goes nowhere.
[[gnu::noinline]] u32 ArmTestRestoreCpsr(u32 flags, u32 extra) {
    const u32 mode = Cpsr & kModeMask;
    if (mode == ModeUser || mode == ModeSystem) {
        SetFlags(kFlagsNZCV, flags);
    } else {
        const u32 old = Cpsr;
        SetCpuMode(Spsr[BankIndex]);
        if ((old ^ Cpsr) & kFlagT) {
            // Continue with the next instruction in the restored state.
            CurBank[15] -= 4;
            RefillPipeline();
            return ArmFetchCost(CurBank[15]) + extra;
        }
    }
    ArmFetchNext();
    return SeqFetchCost + extra;
}

// Rd = r15: a branch, or for a test the CPSR restored from the SPSR.
template <DpOp op, bool setFlags, Operand2 form>
[[gnu::noinline]] u32 ArmDataProcessingToPc() {
    constexpr u32 kExtra = form == Operand2::ShiftReg ? 1 : 0;
    const DpValue v = Evaluate<op, setFlags, form>(ArmOpcode, CurBank, Cpsr);
    if constexpr (IsTest(op))
        return ArmTestRestoreCpsr(v.flags, kExtra);
    else
        return ArmDataWritePc(v.result, setFlags, CurBank[15], kExtra);
}

template <DpOp op, bool setFlags, Operand2 form>
[[gnu::always_inline]] inline u32 ArmDataProcessing() {
    const u32 opcode = ArmOpcode;
    if (WritesPc(opcode)) [[unlikely]]
        return ArmDataProcessingToPc<op, setFlags, form>();
    Cpsr = Run<op, setFlags, form>(opcode, CurBank, Cpsr);
    ArmFetchNext();
    if constexpr (form == Operand2::ShiftReg)
        return CostAt<Cost::ArmShiftByRegister>(CurBank[15]);
    else
        return SeqFetchCost;
}

// MUL, MLA: cycles by the multiplier as it stands after the result is written.
template <bool accumulate, bool setFlags>
u32 ArmMultiply() {
    const u32 opcode = ArmOpcode;
    const u32 rd = (opcode >> 16) & 0xF;
    const u32 rs = (opcode >> 8) & 0xF;
    u32 r = CurBank[opcode & 0xF] * CurBank[rs];
    if (accumulate) r += CurBank[(opcode >> 12) & 0xF];
    CurBank[rd] = r;
    if (setFlags) SetFlags(kFlagN | kFlagZ, NZOf(r));
    const u32 m = MultiplySteps(CurBank[rs]);
    const u32 cycles = m + (accumulate ? CostAt<Cost::ArmMultiplyAccumulate>(CurBank[15])
                                       : CostAt<Cost::ArmMultiply>(CurBank[15]));
    ArmFetchNext();
    return cycles;
}

// UMULL, UMLAL, SMULL, SMLAL. RdLo is written first, so a register named as
// both halves ends with the high word.
template <bool isSigned, bool accumulate, bool setFlags>
u32 ArmMultiplyLong() {
    const u32 opcode = ArmOpcode;
    const u32 rdHi = (opcode >> 16) & 0xF;
    const u32 rdLo = (opcode >> 12) & 0xF;
    const u32 rs = (opcode >> 8) & 0xF;
    const u32 x = CurBank[opcode & 0xF], y = CurBank[rs];
    u64 r = isSigned ? static_cast<u64>(static_cast<s64>(static_cast<s32>(x)) * static_cast<s32>(y))
                     : static_cast<u64>(x) * y;
    if (accumulate) r += (static_cast<u64>(CurBank[rdHi]) << 32) | CurBank[rdLo];
    CurBank[rdLo] = static_cast<u32>(r);
    CurBank[rdHi] = static_cast<u32>(r >> 32);
    if (setFlags) SetFlags(kFlagN | kFlagZ, (static_cast<u32>(r >> 32) & kFlagN) | (r == 0 ? kFlagZ : 0u));
    const u32 m = MultiplySteps(CurBank[rs]);
    const u32 cycles = m + (accumulate ? CostAt<Cost::ArmMultiplyLongAccumulate>(CurBank[15])
                                       : CostAt<Cost::ArmMultiplyLong>(CurBank[15]));
    ArmFetchNext();
    return cycles;
}

}  // namespace

#define MIRELO_DP_WRITE(op)                                                                              \
    u32 Arm##op##ShImm() { return ArmDataProcessing<DpOp::op, false, Operand2::ShiftImm>(); }            \
    u32 Arm##op##SShImm() { return ArmDataProcessing<DpOp::op, true, Operand2::ShiftImm>(); }            \
    u32 Arm##op##ShReg() { return ArmDataProcessing<DpOp::op, false, Operand2::ShiftReg>(); }            \
    u32 Arm##op##SShReg() { return ArmDataProcessing<DpOp::op, true, Operand2::ShiftReg>(); }            \
    u32 Arm##op##Imm() { return ArmDataProcessing<DpOp::op, false, Operand2::Imm>(); }                   \
    u32 Arm##op##SImm() { return ArmDataProcessing<DpOp::op, true, Operand2::Imm>(); }
#define MIRELO_DP_TEST(op)                                                                               \
    u32 Arm##op##ShImm() { return ArmDataProcessing<DpOp::op, true, Operand2::ShiftImm>(); }             \
    u32 Arm##op##ShReg() { return ArmDataProcessing<DpOp::op, true, Operand2::ShiftReg>(); }             \
    u32 Arm##op##Imm() { return ArmDataProcessing<DpOp::op, true, Operand2::Imm>(); }

MIRELO_ARM_DP_WRITE_OPS(MIRELO_DP_WRITE)
MIRELO_ARM_DP_TEST_OPS(MIRELO_DP_TEST)
#undef MIRELO_DP_WRITE
#undef MIRELO_DP_TEST

u32 ArmMul() { return ArmMultiply<false, false>(); }
u32 ArmMulS() { return ArmMultiply<false, true>(); }
u32 ArmMla() { return ArmMultiply<true, false>(); }
u32 ArmMlaS() { return ArmMultiply<true, true>(); }
u32 ArmUmull() { return ArmMultiplyLong<false, false, false>(); }
u32 ArmUmullS() { return ArmMultiplyLong<false, false, true>(); }
u32 ArmUmlal() { return ArmMultiplyLong<false, true, false>(); }
u32 ArmUmlalS() { return ArmMultiplyLong<false, true, true>(); }
u32 ArmSmull() { return ArmMultiplyLong<true, false, false>(); }
u32 ArmSmullS() { return ArmMultiplyLong<true, false, true>(); }
u32 ArmSmlal() { return ArmMultiplyLong<true, true, false>(); }
u32 ArmSmlalS() { return ArmMultiplyLong<true, true, true>(); }
