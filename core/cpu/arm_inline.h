// The ARM instructions the fast loop runs inline, by kind: data processing
// with an immediate or an immediately shifted operand, single transfers of
// work RAM, B, BL, and BX that stays in ARM state.
#pragma once

#include "core/cpu/arm_data_ops.h"
#include "core/cpu/arm_transfer_ops.h"
#include "core/cpu/fast_state.h"

namespace arm_ops {

// B and BL: the sign of the offset is part of the decode index, so each
// form knows it: the backward forms add the sign-extended 24-bit word
// offset. BL links to the next instruction, and its cost is priced there.
template <bool back>
inline u32 BranchTarget(u32 op, u32 pc) {
    u32 offset = (op & 0xFFFFFF) << 2;
    if (back) offset -= 0x4000000;
    return pc + offset;
}
inline u32 BranchCostAt(u32 at) { return BranchCost(at, WaitStateOf(at)); }
// BX: the ROM's sequential wait of 1 makes the refill after it cheaper there.
inline u32 BranchExchangeCost(u32 pc) {
    u32 desc = WaitStateOf(pc);
    if (desc & 1) desc &= ~0x100u;
    return BranchCost(pc, desc);
}

// The kinds, indexed by the condition and the decode index together
// (ArmDispatchIndex): an unconditional instruction's kind, or kNotInline;
// for every other condition kConditional (test it, then look up the AL
// entry). Data processing: by operation (opcode bits 24-21), S bit and
// operand (0 immediate, 1 + the shift type), then the branches.
constexpr u32 kNotInline = 0;
constexpr u32 kDpKinds = 16 * 2 * 5;
constexpr u32 kBranch = kDpKinds + 1;  // B, B back, BL, BL back
constexpr u32 kBranchExchange = kBranch + 4;
// The single transfers in form order (Str, Ldr, Strb, Ldrb, Strh, Ldrh,
// Ldrsb, Ldrsh; each RegPreUp, RegPreDown, RegPostUp, RegPostDown, then the
// immediate offsets).
constexpr u32 kTransfer = kBranchExchange + 1;
constexpr u32 kConditional = kTransfer + 64;
extern u8 InlineKind[16 * 4096];
inline u32 ArmDispatchIndex(u32 opcode) { return ((opcode >> 16) & 0xFFF0) | ((opcode >> 4) & 0xF); }
// Rebuilt from ArmDecodeForm, which BuildArmDecodeTable fills.
void BuildInlineKinds();

// Runs the held instruction, of the given kind and with its condition
// passed, and fetches the next; returns false, having changed nothing, when
// the handler must run it (Rd = r15, a kind that is not inline, a branch
// the loop cannot follow).
template <u32 kind>
[[gnu::always_inline]] inline bool RunInline(FastState<false>& st) {
    const u32 op = st.op;
    u32* const regs = st.regs;
    if constexpr (kind == kNotInline || kind >= kConditional) {
        return false;
    } else if constexpr (kind <= kDpKinds) {
        constexpr u32 k = kind - 1;
        constexpr DpOp dp = static_cast<DpOp>(k / 10);
        constexpr bool setFlags = (k / 5) % 2 != 0;
        constexpr u32 sub = k % 5;
        if constexpr (IsTest(dp) && !setFlags) {
            return false;  // the S = 0 tests are other instructions
        } else {
            if (WritesPc(op)) return false;
            if constexpr (sub == 0)
                st.cpsr = Run<dp, setFlags, Operand2::Imm>(op, regs, st.cpsr);
            else
                st.cpsr = Run<dp, setFlags, Operand2::ShiftImm, sub - 1>(op, regs, st.cpsr);
            st.Next();
            return true;
        }
    } else if constexpr (kind >= kTransfer) {
        constexpr u32 i = kind - kTransfer;
        constexpr u32 group = i / 8, variant = i % 8;
        constexpr bool regOffset = variant < 4, pre = (variant & 2) == 0, up = (variant & 1) == 0;
        u32 cycles;
        if constexpr (group < 4) {
            constexpr WordOp wordOps[] = {WordOp::Str, WordOp::Ldr, WordOp::Strb, WordOp::Ldrb};
            constexpr WordOp w = wordOps[group];
            cycles = TransferInPlace<AccessOf(w), IsLoad(w)>(
                AddressingOf<pre, up>(op, regs, WordOffset<regOffset>(op, regs, st.cpsr)), regs);
        } else {
            constexpr HalfOp h = static_cast<HalfOp>(group - 4);
            cycles = TransferInPlace<AccessOf(h), h != HalfOp::Strh>(
                AddressingOf<pre, up>(op, regs, HalfOffset<!regOffset>(op, regs)), regs);
        }
        if (cycles == 0) return false;
        st.Advance();
        st.total += cycles;
        return true;
    } else if constexpr (kind < kBranchExchange) {
        constexpr bool back = ((kind - kBranch) & 1) != 0;
        constexpr bool link = kind - kBranch >= 2;
        const u32 pc = regs[15];
        if (!st.Jump(BranchTarget<back>(op, pc), BranchCostAt(link ? pc - 4 : pc))) return false;
        if (link) {
            regs[14] = pc - 4;
            BranchLinkSeen = 1;
        }
        return true;
    } else {  // BX that stays in ARM state: refills as B does
        const u32 target = regs[op & 0xF];
        return !(target & 1) && st.Jump(target, BranchExchangeCost(regs[15]));
    }
}

}  // namespace arm_ops
