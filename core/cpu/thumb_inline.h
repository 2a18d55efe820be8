// The THUMB instructions the fast loop runs inline (the register operations
// of thumb_alu_ops.h, single transfers of work RAM, branches that stay in
// THUMB state) and the value forms of the transfers and branches that the
// handlers share.
#pragma once

#include "core/cpu/cycle_rules.h"
#include "core/cpu/fast_state.h"
#include "core/cpu/thumb_alu_ops.h"
#include "core/cpu/thumb_decode.h"

namespace thumb_ops {

// Single loads and stores of work RAM, in place (no side effects there):
// false, with nothing changed, for any other address.
template <Access access, bool load>
[[gnu::always_inline]] inline bool TransferInPlace(u32 rd, u32 address, u32* regs) {
    u8* const host = WorkRamHost(address, AccessSize(access));
    if (!host) [[unlikely]]
        return false;
    if (load)
        regs[rd] = LoadValueAt(access, host, address);
    else
        StoreValueAt(access, host, regs[rd]);
    return true;
}
// A single transfer's cycles by the data address's wait states, priced for
// the PC after the step.
template <bool load>
inline u32 TransferCycles(u32 address, bool narrow, u32 pc) {
    return DataAccessWaits(address, narrow) + (load ? CostAt<Cost::ThumbLoad>(pc) : CostAt<Cost::ThumbStore>(pc));
}
// Addresses: [Rb, Ro], [Rb, #imm5 scaled by the access size], [SP, #imm8 * 4]
// and the PC-relative literal.
inline u32 RegOffsetAddress(u32 op, const u32* regs) { return regs[(op >> 3) & 7] + regs[(op >> 6) & 7]; }
template <Access access>
inline u32 ImmOffsetAddress(u32 op, const u32* regs) {
    constexpr u32 scale = access == Access::Word ? 4 : access == Access::Half ? 2 : 1;
    return regs[(op >> 3) & 7] + ((op >> 6) & 0x1F) * scale;
}
inline u32 SpAddress(u32 op, const u32* regs) { return regs[13] + (op & 0xFF) * 4; }
inline u32 LiteralAddress(u32 op, u32 pc) { return (pc + (op & 0xFF) * 4) & ~3u; }

// Branch targets and links from the instruction and r15.
inline u32 SignExtend11(u32 v) { return static_cast<u32>(static_cast<s32>(v << 21) >> 21); }
inline u32 CondBranchTarget(u32 op, u32 pc) {
    return pc + static_cast<u32>(static_cast<s32>(static_cast<s8>(op & 0xFF)) * 2);
}
inline u32 BranchTarget(u32 op, u32 pc) { return pc + SignExtend11(op & 0x7FF) * 2; }
// BL is two instructions: the first half parks the high part of the offset
// in LR, the second adds the low part and links.
inline u32 BranchLinkHighPart(u32 op, u32 pc) { return pc + (SignExtend11(op & 0x7FF) << 12); }
inline u32 BranchLinkTarget(u32 op, u32 lr) { return lr + (op & 0x7FF) * 2; }
inline u32 BranchLinkReturn(u32 pc) { return (pc - 2) | 1; }

// The access and direction of the single-transfer forms (LdrPc to LdrSp).
constexpr Access TransferAccess(ThumbForm f) {
    switch (f) {
        case ThumbForm::StrhReg: case ThumbForm::LdrhReg: case ThumbForm::StrhImm: case ThumbForm::LdrhImm:
            return Access::Half;
        case ThumbForm::StrbReg: case ThumbForm::LdrbReg: case ThumbForm::StrbImm: case ThumbForm::LdrbImm:
            return Access::Byte;
        case ThumbForm::LdsbReg: return Access::SignedByte;
        case ThumbForm::LdshReg: return Access::SignedHalf;
        default: return Access::Word;
    }
}
constexpr bool IsLoadForm(ThumbForm f) {
    return f == ThumbForm::LdrPc || f == ThumbForm::LdsbReg || f == ThumbForm::LdrReg || f == ThumbForm::LdrhReg ||
           f == ThumbForm::LdrbReg || f == ThumbForm::LdshReg || f == ThumbForm::LdrImm || f == ThumbForm::LdrbImm ||
           f == ThumbForm::LdrhImm || f == ThumbForm::LdrSp;
}

// The forms the fast loop runs inline, its kinds being the forms' numbers
// (every other form is kind 0): the operations above, single transfers of
// work RAM, the branches that stay in THUMB state (a BX to ARM state and a target outside the region of the
// last refill go to the handler).
constexpr bool IsInlineForm(ThumbForm f) {
    if (f >= ThumbForm::LslImm && f <= ThumbForm::SubImm8) return true;
    if (f >= ThumbForm::And && f <= ThumbForm::Mvn)
        return IsPlainAlu(static_cast<AluOp>(static_cast<u32>(f) - static_cast<u32>(ThumbForm::And)));
    if (f >= ThumbForm::AddLoLo && f <= ThumbForm::MovHiHi) return true;
    if (f >= ThumbForm::Beq && f <= ThumbForm::Ble) return true;
    if (f >= ThumbForm::LdrPc && f <= ThumbForm::LdrSp) return true;
    return f == ThumbForm::Bx || f == ThumbForm::BxHi || f == ThumbForm::Branch ||
           f == ThumbForm::BranchLinkHigh || f == ThumbForm::BranchLinkLow;
}
constexpr u32 kInlineKinds = kThumbFormCount;
extern u8 InlineKind[1024];  // by instruction bits 15-6, filled with the decode table

// Runs the held instruction, of form f, and fetches the next; returns
// false, having changed nothing, when the handler must run it (a form that
// is not inline, a hi-register write of r15, a branch the loop cannot
// follow).
template <ThumbForm f>
[[gnu::always_inline]] inline bool RunInline(FastState<true>& st) {
    constexpr u32 n = static_cast<u32>(f);
    const u32 op = st.op;
    u32* const regs = st.regs;
    if constexpr (!IsInlineForm(f)) {
        return false;
    } else if constexpr (f <= ThumbForm::AsrImm) {
        st.cpsr = ShiftImm<n - static_cast<u32>(ThumbForm::LslImm)>(op, regs, st.cpsr);
    } else if constexpr (f <= ThumbForm::SubImm3) {
        constexpr u32 i = n - static_cast<u32>(ThumbForm::AddReg);  // AddReg, SubReg, AddImm3, SubImm3
        st.cpsr = AddSub<(i & 1) != 0, (i & 2) != 0>(op, regs, st.cpsr);
    } else if constexpr (f <= ThumbForm::SubImm8) {
        st.cpsr = Immediate<static_cast<ImmOp>(n - static_cast<u32>(ThumbForm::MovImm))>(op, regs, st.cpsr);
    } else if constexpr (f <= ThumbForm::Mvn) {
        st.cpsr = Alu<static_cast<AluOp>(n - static_cast<u32>(ThumbForm::And))>(op, regs, st.cpsr);
    } else if constexpr (f <= ThumbForm::MovHiHi) {
        constexpr u32 i = n - static_cast<u32>(ThumbForm::AddLoLo);  // by operation: LoLo, LoHi, HiLo, HiHi
        constexpr HiOp hi = static_cast<HiOp>(i / 4);
        constexpr bool h1 = (i & 2) != 0, h2 = (i & 1) != 0;
        if (h1 && hi != HiOp::Cmp && WritesPc(op)) return false;
        st.cpsr = HiReg<hi, h1, h2>(op, regs, st.cpsr);
    } else if constexpr (f >= ThumbForm::LdrPc && f <= ThumbForm::LdrSp) {
        // Single transfers of work RAM.
        constexpr bool reg = f >= ThumbForm::StrReg && f <= ThumbForm::LdshReg;
        constexpr bool sp = f == ThumbForm::StrSp || f == ThumbForm::LdrSp;
        constexpr Access access = TransferAccess(f);
        constexpr bool load = IsLoadForm(f);
        u32 address, rd;
        if constexpr (f == ThumbForm::LdrPc) {
            address = LiteralAddress(op, regs[15]);
            rd = (op >> 8) & 7;
        } else if constexpr (sp) {
            address = SpAddress(op, regs);
            rd = (op >> 8) & 7;
        } else {
            address = reg ? RegOffsetAddress(op, regs) : ImmOffsetAddress<access>(op, regs);
            rd = op & 7;
        }
        if (!TransferInPlace<access, load>(rd, address, regs)) return false;
        st.Advance();
        st.total += TransferCycles<load>(address, IsNarrow(access), regs[15]);
        return true;
    } else if constexpr (f >= ThumbForm::Beq && f <= ThumbForm::Ble) {
        if (ArmConditionTest(n - static_cast<u32>(ThumbForm::Beq), st.cpsr)) {
            const u32 pc = regs[15];
            return st.Jump(CondBranchTarget(op, pc), CostAt<Cost::ThumbCondBranch>(pc));
        }
    } else if constexpr (f == ThumbForm::Branch) {
        const u32 pc = regs[15];
        return st.Jump(BranchTarget(op, pc), CostAt<Cost::ThumbBranch>(pc));
    } else if constexpr (f == ThumbForm::BranchLinkHigh) {
        regs[14] = BranchLinkHighPart(op, regs[15]);
    } else if constexpr (f == ThumbForm::BranchLinkLow) {
        const u32 link = BranchLinkReturn(regs[15]);
        if (!st.Jump(BranchLinkTarget(op, regs[14]), CostAt<Cost::ThumbBranchLink>(link))) return false;
        regs[14] = link;
        BranchLinkSeen = 1;
        return true;
    } else {  // BX that stays in THUMB state: refills as B does
        const u32 target = regs[((op >> 3) & 7) + (f == ThumbForm::BxHi ? 8 : 0)];
        const u32 pc = regs[15];
        return (target & 1) && st.Jump(target, CostAt<Cost::ThumbBranch>(pc));
    }
    st.Next();
    return true;
}

}  // namespace thumb_ops
