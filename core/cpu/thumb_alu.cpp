// THUMB shifts, additions and subtractions, immediate operations, the ALU
// operations, hi-register operations and BX, branches and SWI.
#include "core/cpu/cycle_rules.h"
#include "core/cpu/shifter.h"
#include "core/cpu/thumb_inline.h"
#include "core/cpu/thumb_decode.h"
#include "core/machine/bios.h"
#include "core/machine/debug_exec.h"
#include "core/machine/log.h"

namespace {

inline u32 Fetch() {
    ThumbFetchNext();
    return SeqFetchCost;
}

using namespace thumb_ops;

// The register shifts and MUL: the other ALU operations run as thumb_ops.
template <AluOp alu>
u32 ThumbAluOp() {
    if constexpr (IsPlainAlu(alu)) {
        Cpsr = Alu<alu>(ThumbOpcode, CurBank, Cpsr);
        return Fetch();
    } else {
        const u32 op = ThumbOpcode;
        const u32 rd = op & 7;
        const u32 a = CurBank[rd];
        const u32 b = CurBank[(op >> 3) & 7];
        if constexpr (alu == AluOp::Mul) {
            const u32 m = MultiplySteps(b);
            const u32 r = a * b;
            CurBank[rd] = r;
            SetFlags(kFlagN | kFlagZ, NZOf(r));
            ThumbFetchNext();
            return m + CostAt<Cost::ThumbMultiply>(CurBank[15]);
        } else {
            constexpr u32 type = alu == AluOp::Lsl ? 0 : alu == AluOp::Lsr ? 1 : alu == AluOp::Asr ? 2 : 3;
            const u32 n = b & 0xFF;
            u32 r, flags;
            if (type < 3 && n - 1 < 31) [[likely]] {
                r = ShiftWithFlags<type < 3 ? type : 0>(a, n, &flags);
            } else if (type == 2 && n != 0) {
                // ASR by 32 or more: every bit and the carry are the sign.
                r = static_cast<u32>(static_cast<s32>(a) >> 31);
                flags = r ? kFlagN | kFlagC : kFlagZ;
            } else if (type < 2 && n != 0) {
                // LSL, LSR by 32 or more: 0, and the carry is the last bit out
                // at 32.
                r = 0;
                flags = kFlagZ | (n == 32 ? ((type == 0 ? a : a >> 31) & 1) << 29 : 0u);
            } else {
                u32 carry = CarryIn();
                r = ShiftByRegister(a, type, n, carry);
                flags = NZOf(r) | (carry << 29);
            }
            CurBank[rd] = r;
            SetFlags(kFlagN | kFlagZ | kFlagC, flags);
            ThumbFetchNext();
            return CostAt<Cost::ThumbShiftByRegister>(CurBank[15]);
        }
    }
}

// A hi-register write of r15 branches within THUMB state. The cost drops
// when the value that sets it is zero.
template <HiOp kind, bool h1, bool h2>
u32 ThumbHiRegOp() {
    const u32 op = ThumbOpcode;
    if (!h1 || kind == HiOp::Cmp || !WritesPc(op)) {
        Cpsr = HiReg<kind, h1, h2>(op, CurBank, Cpsr);
        return Fetch();
    }
    const u32 source = CurBank[((op >> 3) & 7) + (h2 ? 8 : 0)];
    const u32 first = CurBank[15];
    const u32 r = kind == HiOp::Add ? first + source : source;
    const u32 reference = kind == HiOp::Add ? (h2 ? source : first) : source;
    CurBank[15] = r;
    RefillPipeline();
    return reference == 0 ? CostAt<Cost::ThumbPcWriteOfZero>(CurBank[15]) : CostAt<Cost::ThumbPcWrite>(CurBank[15]);
}

template <u32 (*operation)(u32, u32*, u32)>
u32 ThumbRegisterOp() {
    Cpsr = operation(ThumbOpcode, CurBank, Cpsr);
    return Fetch();
}

// BX: bit 0 of the target chooses THUMB (set) or ARM (clear) state.
template <bool hi>
u32 ThumbBranchExchange() {
    const u32 target = CurBank[((ThumbOpcode >> 3) & 7) + (hi ? 8 : 0)];
    const u32 oldPc = CurBank[15];
    // A return that stays in THUMB state refills as B does.
    if (target & 1) return BranchRefill<true>(target, CostAt<Cost::ThumbBranch>(oldPc));
    CurBank[15] = target;
    Cpsr &= ~kFlagT;
    RefillPipeline();
    return CostAt<Cost::ThumbBranch>(oldPc);
}

template <u32 cond>
u32 ThumbCondBranch() {
    if (!ArmConditionTest(cond, Cpsr)) return Fetch();
    const u32 oldPc = CurBank[15];
    return BranchRefill<true>(CondBranchTarget(ThumbOpcode, oldPc), CostAt<Cost::ThumbCondBranch>(oldPc));
}

}  // namespace

u32 ThumbLslImm() { return ThumbRegisterOp<ShiftImm<0>>(); }
u32 ThumbLsrImm() { return ThumbRegisterOp<ShiftImm<1>>(); }
u32 ThumbAsrImm() { return ThumbRegisterOp<ShiftImm<2>>(); }
u32 ThumbAddReg() { return ThumbRegisterOp<AddSub<false, false>>(); }
u32 ThumbSubReg() { return ThumbRegisterOp<AddSub<true, false>>(); }
u32 ThumbAddImm3() { return ThumbRegisterOp<AddSub<false, true>>(); }
u32 ThumbSubImm3() { return ThumbRegisterOp<AddSub<true, true>>(); }
u32 ThumbMovImm() { return ThumbRegisterOp<Immediate<ImmOp::Mov>>(); }
u32 ThumbCmpImm() { return ThumbRegisterOp<Immediate<ImmOp::Cmp>>(); }
u32 ThumbAddImm8() { return ThumbRegisterOp<Immediate<ImmOp::Add>>(); }
u32 ThumbSubImm8() { return ThumbRegisterOp<Immediate<ImmOp::Sub>>(); }

#define MIRELO_THUMB_ALU(op) \
    u32 Thumb##op() { return ThumbAluOp<AluOp::op>(); }
MIRELO_THUMB_ALU_OPS(MIRELO_THUMB_ALU)
#undef MIRELO_THUMB_ALU

#define MIRELO_THUMB_HI(op)                                                      \
    u32 Thumb##op##LoLo() { return ThumbHiRegOp<HiOp::op, false, false>(); }     \
    u32 Thumb##op##LoHi() { return ThumbHiRegOp<HiOp::op, false, true>(); }      \
    u32 Thumb##op##HiLo() { return ThumbHiRegOp<HiOp::op, true, false>(); }      \
    u32 Thumb##op##HiHi() { return ThumbHiRegOp<HiOp::op, true, true>(); }
MIRELO_THUMB_HI(Add)
MIRELO_THUMB_HI(Cmp)
MIRELO_THUMB_HI(Mov)
#undef MIRELO_THUMB_HI

u32 ThumbBx() { return ThumbBranchExchange<false>(); }
u32 ThumbBxHi() { return ThumbBranchExchange<true>(); }

#define MIRELO_THUMB_COND(name) \
    u32 Thumb##name() { return ThumbCondBranch<static_cast<u32>(ThumbForm::name) - static_cast<u32>(ThumbForm::Beq)>(); }
MIRELO_THUMB_CONDITIONS(MIRELO_THUMB_COND)
#undef MIRELO_THUMB_COND

u32 ThumbBranch() {
    const u32 oldPc = CurBank[15];
    return BranchRefill<true>(BranchTarget(ThumbOpcode, oldPc), CostAt<Cost::ThumbBranch>(oldPc));
}

u32 ThumbBranchLinkHigh() {
    CurBank[14] = BranchLinkHighPart(ThumbOpcode, CurBank[15]);
    return Fetch();
}

u32 ThumbBranchLinkLow() {
    BranchLinkSeen = 1;
    const u32 link = BranchLinkReturn(CurBank[15]);
    const u32 target = BranchLinkTarget(ThumbOpcode, CurBank[14]);
    CurBank[14] = link;
    return BranchRefill<true>(target, CostAt<Cost::ThumbBranchLink>(link));
}

// SWI 0x50-0xFF is the emulator's debug interface; lower numbers enter the
// BIOS, and one the BIOS in place does not serve is logged and skipped.
u32 ThumbSwi() {
    const u32 number = ThumbOpcode & 0xFF;
    if (number >= 0x50) {
        if (DebugSwisEnabled()) return 0;
        ThumbFetchNext();
        return 1;
    }
    if (BiosImage.IsSwiSupported(number)) {
        CallBiosSwi(number);
    } else {
        CoreLog(LogSwi, "SWI 0x%X (%s) not supported by this BIOS", number, BiosImageArea::SwiName(number));
        ThumbFetchNext();
    }
    return CostAt<Cost::ThumbSwi>(CurBank[15]);
}
