// The THUMB register operations that touch nothing but the low registers,
// the hi registers short of r15 as destination, and the flags: shifts by an
// immediate, ADD/SUB, the 8-bit immediate forms, the ALU operations but the
// register shifts and MUL, and hi-register ADD/CMP/MOV. Each takes the
// instruction, the register file and the status, writes its result register
// and returns the new status. The handlers run them on the CPU's own state;
// the fast loop runs them inline with the status in a host register
// (thumb_inline.h).
#pragma once

#include "core/cpu/cycle_rules.h"
#include "core/cpu/shifter.h"
#include "core/cpu/thumb_decode.h"

namespace thumb_ops {

inline u32 WithFlags(u32 cpsr, u32 mask, u32 bits) { return (cpsr & ~mask) | bits; }

// LSL, LSR, ASR by bits 10-6; LSR and ASR #0 mean a shift by 32.
template <u32 type>
[[gnu::always_inline]] inline u32 ShiftImm(u32 op, u32* regs, u32 cpsr) {
    const u32 x = regs[(op >> 3) & 7];
    const u32 n = (op >> 6) & 0x1F;
    u32 r, flags;
    if (n != 0) [[likely]] {
        r = ShiftWithFlags<type>(x, n, &flags);
    } else {
        u32 carry = (cpsr >> 29) & 1;
        r = ShiftByImmediate(x, type, 0, carry);
        flags = NZOf(r) | (carry << 29);
    }
    regs[op & 7] = r;
    return WithFlags(cpsr, kFlagN | kFlagZ | kFlagC, flags);
}

// ADD/SUB Rd, Rs, Rn or #imm3.
template <bool subtract, bool immediate>
[[gnu::always_inline]] inline u32 AddSub(u32 op, u32* regs, u32 cpsr) {
    const u32 a = regs[(op >> 3) & 7];
    const u32 field = (op >> 6) & 7;
    const u32 b = immediate ? field : regs[field];
    u32 r;
    const u32 flags = subtract ? SubFlags(a, b, 1, &r) : AddFlags(a, b, 0, &r);
    regs[op & 7] = r;
    return WithFlags(cpsr, kFlagsNZCV, flags);
}

enum class ImmOp : u8 { Mov, Cmp, Add, Sub };

template <ImmOp kind>
[[gnu::always_inline]] inline u32 Immediate(u32 op, u32* regs, u32 cpsr) {
    const u32 rd = (op >> 8) & 7;
    const u32 imm = op & 0xFF;
    const u32 a = regs[rd];
    u32 r;
    switch (kind) {
        case ImmOp::Mov:
            regs[rd] = imm;
            return WithFlags(cpsr, kFlagN | kFlagZ, NZOf(imm));
        case ImmOp::Cmp: return WithFlags(cpsr, kFlagsNZCV, SubFlags(a, imm, 1, &r));
        case ImmOp::Add: {
            const u32 flags = AddFlags(a, imm, 0, &r);
            regs[rd] = r;
            return WithFlags(cpsr, kFlagsNZCV, flags);
        }
        case ImmOp::Sub: {
            const u32 flags = SubFlags(a, imm, 1, &r);
            regs[rd] = r;
            return WithFlags(cpsr, kFlagsNZCV, flags);
        }
    }
    return cpsr;
}

enum class AluOp : u8 { And, Eor, Lsl, Lsr, Asr, Adc, Sbc, Ror, Tst, Neg, Cmp, Cmn, Orr, Mul, Bic, Mvn };

// The ALU operations that cost one sequential fetch: all but the register
// shifts and MUL.
constexpr bool IsPlainAlu(AluOp alu) {
    return alu != AluOp::Lsl && alu != AluOp::Lsr && alu != AluOp::Asr && alu != AluOp::Ror && alu != AluOp::Mul;
}

template <AluOp alu>
[[gnu::always_inline]] inline u32 Alu(u32 op, u32* regs, u32 cpsr) {
    static_assert(IsPlainAlu(alu));
    const u32 rd = op & 7;
    const u32 a = regs[rd];
    const u32 b = regs[(op >> 3) & 7];
    const u32 cin = (cpsr >> 29) & 1;
    u32 r = 0;
    switch (alu) {
        case AluOp::And: case AluOp::Tst: r = a & b; break;
        case AluOp::Eor: r = a ^ b; break;
        case AluOp::Orr: r = a | b; break;
        case AluOp::Bic: r = a & ~b; break;
        case AluOp::Mvn: r = ~b; break;
        case AluOp::Adc: cpsr = WithFlags(cpsr, kFlagsNZCV, AddFlags(a, b, cin, &r)); break;
        case AluOp::Sbc: cpsr = WithFlags(cpsr, kFlagsNZCV, SubFlags(a, b, cin, &r)); break;
        case AluOp::Neg: cpsr = WithFlags(cpsr, kFlagsNZCV, SubFlags(0, b, 1, &r)); break;
        case AluOp::Cmp: cpsr = WithFlags(cpsr, kFlagsNZCV, SubFlags(a, b, 1, &r)); break;
        case AluOp::Cmn: cpsr = WithFlags(cpsr, kFlagsNZCV, AddFlags(a, b, 0, &r)); break;
        default: break;
    }
    if (alu != AluOp::Cmp && alu != AluOp::Cmn && alu != AluOp::Adc && alu != AluOp::Sbc && alu != AluOp::Neg)
        cpsr = WithFlags(cpsr, kFlagN | kFlagZ, NZOf(r));
    if (alu != AluOp::Tst && alu != AluOp::Cmp && alu != AluOp::Cmn) regs[rd] = r;
    return cpsr;
}

enum class HiOp : u8 { Add, Cmp, Mov };

// ADD, CMP, MOV on the full register file: H1 (bit 7) adds 8 to the
// destination field, H2 (bit 6) to the source field. The destination is
// never r15 here (a write of r15 branches: WritesPc).
inline bool WritesPc(u32 op) { return (op & 0x87) == 0x87; }
template <HiOp kind, bool h1, bool h2>
[[gnu::always_inline]] inline u32 HiReg(u32 op, u32* regs, u32 cpsr) {
    const u32 rd = (op & 7) + (h1 ? 8 : 0);
    const u32 source = regs[((op >> 3) & 7) + (h2 ? 8 : 0)];
    const u32 first = regs[rd];
    if (kind == HiOp::Cmp) {
        u32 unused;
        return WithFlags(cpsr, kFlagsNZCV, SubFlags(first, source, 1, &unused));
    }
    regs[rd] = kind == HiOp::Add ? first + source : source;
    return cpsr;
}

}  // namespace thumb_ops
