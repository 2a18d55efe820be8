// THUMB shifts, additions and subtractions, immediate operations, the ALU
// operations, hi-register operations and BX, branches and SWI.
#include "core/cpu/cycle_rules.h"
#include "core/cpu/shifter.h"
#include "core/cpu/thumb_decode.h"
#include "core/machine/bios.h"
#include "core/machine/debug_exec.h"
#include "core/machine/log.h"

namespace {

inline u32 Fetch() {
    ThumbFetchNext();
    return SeqFetchCost;
}

// LSL, LSR, ASR by bits 10-6; LSR and ASR #0 mean a shift by 32.
template <u32 type>
u32 ThumbShiftImm() {
    const u32 op = ThumbOpcode;
    const u32 x = CurBank[(op >> 3) & 7];
    const u32 n = (op >> 6) & 0x1F;
    u32 r, flags;
    if (n != 0) [[likely]] {
        r = ShiftWithFlags<type>(x, n, &flags);
    } else {
        u32 carry = CarryIn();
        r = ShiftByImmediate(x, type, 0, carry);
        flags = NZOf(r) | (carry << 29);
    }
    CurBank[op & 7] = r;
    SetFlags(kFlagN | kFlagZ | kFlagC, flags);
    return Fetch();
}

// ADD/SUB Rd, Rs, Rn or #imm3.
template <bool subtract, bool immediate>
u32 ThumbAddSub() {
    const u32 op = ThumbOpcode;
    const u32 a = CurBank[(op >> 3) & 7];
    const u32 field = (op >> 6) & 7;
    const u32 b = immediate ? field : CurBank[field];
    u32 r;
    const u32 flags = subtract ? SubFlags(a, b, 1, &r) : AddFlags(a, b, 0, &r);
    CurBank[op & 7] = r;
    SetFlags(kFlagsNZCV, flags);
    return Fetch();
}

enum class ImmOp : u8 { Mov, Cmp, Add, Sub };

template <ImmOp kind>
u32 ThumbImmediateOp() {
    const u32 op = ThumbOpcode;
    const u32 rd = (op >> 8) & 7;
    const u32 imm = op & 0xFF;
    const u32 a = CurBank[rd];
    u32 r;
    switch (kind) {
        case ImmOp::Mov:
            CurBank[rd] = imm;
            SetFlags(kFlagN | kFlagZ, NZOf(imm));
            break;
        case ImmOp::Cmp: SetFlags(kFlagsNZCV, SubFlags(a, imm, 1, &r)); break;
        case ImmOp::Add: {
            const u32 flags = AddFlags(a, imm, 0, &r);
            CurBank[rd] = r;
            SetFlags(kFlagsNZCV, flags);
            break;
        }
        case ImmOp::Sub: {
            const u32 flags = SubFlags(a, imm, 1, &r);
            CurBank[rd] = r;
            SetFlags(kFlagsNZCV, flags);
            break;
        }
    }
    return Fetch();
}

enum class AluOp : u8 { And, Eor, Lsl, Lsr, Asr, Adc, Sbc, Ror, Tst, Neg, Cmp, Cmn, Orr, Mul, Bic, Mvn };

template <AluOp alu>
u32 ThumbAluOp() {
    const u32 op = ThumbOpcode;
    const u32 rd = op & 7;
    const u32 a = CurBank[rd];
    const u32 b = CurBank[(op >> 3) & 7];
    const u32 cin = CarryIn();
    u32 r = 0;
    switch (alu) {
        case AluOp::And: case AluOp::Tst: r = a & b; break;
        case AluOp::Eor: r = a ^ b; break;
        case AluOp::Orr: r = a | b; break;
        case AluOp::Bic: r = a & ~b; break;
        case AluOp::Mvn: r = ~b; break;
        case AluOp::Lsl: case AluOp::Lsr: case AluOp::Asr: case AluOp::Ror: {
            constexpr u32 type = alu == AluOp::Lsl ? 0 : alu == AluOp::Lsr ? 1 : alu == AluOp::Asr ? 2 : 3;
            const u32 n = b & 0xFF;
            u32 flags;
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
                u32 carry = cin;
                r = ShiftByRegister(a, type, n, carry);
                flags = NZOf(r) | (carry << 29);
            }
            CurBank[rd] = r;
            SetFlags(kFlagN | kFlagZ | kFlagC, flags);
            ThumbFetchNext();
            return CostAt<Cost::ThumbShiftByRegister>(CurBank[15]);
        }
        case AluOp::Adc: SetFlags(kFlagsNZCV, AddFlags(a, b, cin, &r)); break;
        case AluOp::Sbc: SetFlags(kFlagsNZCV, SubFlags(a, b, cin, &r)); break;
        case AluOp::Neg: SetFlags(kFlagsNZCV, SubFlags(0, b, 1, &r)); break;
        case AluOp::Cmp: SetFlags(kFlagsNZCV, SubFlags(a, b, 1, &r)); break;
        case AluOp::Cmn: SetFlags(kFlagsNZCV, AddFlags(a, b, 0, &r)); break;
        case AluOp::Mul: {
            const u32 m = MultiplySteps(b);
            r = a * b;
            CurBank[rd] = r;
            SetFlags(kFlagN | kFlagZ, NZOf(r));
            ThumbFetchNext();
            return m + CostAt<Cost::ThumbMultiply>(CurBank[15]);
        }
    }
    if (alu != AluOp::Cmp && alu != AluOp::Cmn && alu != AluOp::Adc && alu != AluOp::Sbc && alu != AluOp::Neg)
        SetFlags(kFlagN | kFlagZ, NZOf(r));
    if (alu != AluOp::Tst && alu != AluOp::Cmp && alu != AluOp::Cmn) CurBank[rd] = r;
    return Fetch();
}

enum class HiOp : u8 { Add, Cmp, Mov };

// ADD, CMP, MOV on the full register file: H1 (bit 7) adds 8 to the
// destination field, H2 (bit 6) to the source field.
template <HiOp kind, bool h1, bool h2>
u32 ThumbHiRegOp() {
    const u32 op = ThumbOpcode;
    const u32 rd = (op & 7) + (h1 ? 8 : 0);
    const u32 source = CurBank[((op >> 3) & 7) + (h2 ? 8 : 0)];
    const u32 first = CurBank[rd];
    if (kind == HiOp::Cmp) {
        u32 unused;
        SetFlags(kFlagsNZCV, SubFlags(first, source, 1, &unused));
        return Fetch();
    }
    const u32 r = kind == HiOp::Add ? first + source : source;
    if (!h1 || rd != 15) {
        CurBank[rd] = r;
        return Fetch();
    }
    // A write of r15 branches within THUMB state. The cost drops when the
    // value that sets it is zero.
    const u32 reference = kind == HiOp::Add ? (h2 ? source : first) : source;
    CurBank[15] = r;
    RefillPipeline();
    return reference == 0 ? CostAt<Cost::ThumbPcWriteOfZero>(CurBank[15]) : CostAt<Cost::ThumbPcWrite>(CurBank[15]);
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
    return BranchRefill<true>(oldPc + static_cast<u32>(static_cast<s32>(static_cast<s8>(ThumbOpcode & 0xFF)) * 2),
                              CostAt<Cost::ThumbCondBranch>(oldPc));
}

inline u32 SignExtend11(u32 v) { return static_cast<u32>(static_cast<s32>(v << 21) >> 21); }

}  // namespace

u32 ThumbLslImm() { return ThumbShiftImm<0>(); }
u32 ThumbLsrImm() { return ThumbShiftImm<1>(); }
u32 ThumbAsrImm() { return ThumbShiftImm<2>(); }
u32 ThumbAddReg() { return ThumbAddSub<false, false>(); }
u32 ThumbSubReg() { return ThumbAddSub<true, false>(); }
u32 ThumbAddImm3() { return ThumbAddSub<false, true>(); }
u32 ThumbSubImm3() { return ThumbAddSub<true, true>(); }
u32 ThumbMovImm() { return ThumbImmediateOp<ImmOp::Mov>(); }
u32 ThumbCmpImm() { return ThumbImmediateOp<ImmOp::Cmp>(); }
u32 ThumbAddImm8() { return ThumbImmediateOp<ImmOp::Add>(); }
u32 ThumbSubImm8() { return ThumbImmediateOp<ImmOp::Sub>(); }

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
    return BranchRefill<true>(oldPc + SignExtend11(ThumbOpcode & 0x7FF) * 2, CostAt<Cost::ThumbBranch>(oldPc));
}

// BL is two instructions: the first half parks the high part of the offset
// in LR, the second adds the low part and links.
u32 ThumbBranchLinkHigh() {
    CurBank[14] = CurBank[15] + (SignExtend11(ThumbOpcode & 0x7FF) << 12);
    return Fetch();
}

u32 ThumbBranchLinkLow() {
    BranchLinkSeen = 1;
    const u32 link = (CurBank[15] - 2) | 1;
    const u32 target = CurBank[14] + (ThumbOpcode & 0x7FF) * 2;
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
