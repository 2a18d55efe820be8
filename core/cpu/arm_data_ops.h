// ARM data processing as an operation on a register file and a status
// value: the handlers run it on the CPU's own state, the fast loop inline
// with the status in a host register. Evaluate computes the result and the
// flags; Run also writes them, for an instruction whose Rd is not r15
// (WritesPc: a write of r15 branches, a test with Rd = r15 restores the
// CPSR, which the handlers do).
#pragma once

#include "core/cpu/arm_decode.h"
#include "core/cpu/cycle_rules.h"
#include "core/cpu/shifter.h"

namespace arm_ops {

enum class DpOp : u8 { And, Eor, Sub, Rsb, Add, Adc, Sbc, Rsc, Tst, Teq, Cmp, Cmn, Orr, Mov, Bic, Mvn };
enum class Operand2 : u8 { ShiftImm, ShiftReg, Imm };

constexpr bool IsTest(DpOp op) { return op == DpOp::Tst || op == DpOp::Teq || op == DpOp::Cmp || op == DpOp::Cmn; }
constexpr bool IsLogical(DpOp op) {
    return op == DpOp::And || op == DpOp::Eor || op == DpOp::Tst || op == DpOp::Teq || op == DpOp::Orr ||
           op == DpOp::Mov || op == DpOp::Bic || op == DpOp::Mvn;
}
constexpr bool UsesRn(DpOp op) { return op != DpOp::Mov && op != DpOp::Mvn; }

inline bool WritesPc(u32 opcode) { return (opcode & 0xF000) == 0xF000; }

struct DpValue {
    u32 result;
    u32 flags;  // N, Z, C, V in CPSR positions; only for the S forms and the tests
};

// The shift type of an immediately shifted operand when it is known in
// advance (0 LSL, 1 LSR, 2 ASR, 3 ROR), or taken from the instruction.
constexpr u32 kShiftFromOpcode = 4;

// The result and flags of the instruction; writes nothing.
template <DpOp op, bool setFlags, Operand2 form, u32 shift = kShiftFromOpcode>
[[gnu::always_inline]] inline DpValue Evaluate(u32 opcode, const u32* regs, u32 cpsr) {
    constexpr bool kFlags = setFlags || IsTest(op);
    const u32 cin = (cpsr >> 29) & 1;
    u32 carry = cin;
    u32 b;
    if constexpr (form == Operand2::ShiftImm) {
        // Plain register operands (LSL #0) are the common case.
        if ((opcode & 0xFF0) == 0)
            b = regs[opcode & 0xF];
        else if constexpr (shift == kShiftFromOpcode)
            b = ShiftImmOperand(opcode, regs, carry);
        else
            b = ShiftByImmediate(regs[opcode & 0xF], shift, (opcode >> 7) & 0x1F, carry);
    } else if constexpr (form == Operand2::ShiftReg) {
        b = ShiftRegOperand(opcode, regs, carry);
    } else {
        b = RotatedImmediate(opcode, carry);
    }
    u32 a = 0;
    if constexpr (UsesRn(op)) {
        const u32 rn = (opcode >> 16) & 0xF;
        a = form == Operand2::ShiftReg ? RegisterShifted(regs, rn) : regs[rn];
    }

    u32 r = 0;
    u32 flags = 0;
    if constexpr (IsLogical(op)) {
        switch (op) {
            case DpOp::And: case DpOp::Tst: r = a & b; break;
            case DpOp::Eor: case DpOp::Teq: r = a ^ b; break;
            case DpOp::Orr: r = a | b; break;
            case DpOp::Mov: r = b; break;
            case DpOp::Bic: r = a & ~b; break;
            default: r = ~b; break;  // MVN
        }
        if constexpr (kFlags) flags = NZOf(r) | (carry << 29) | (cpsr & kFlagV);
    } else if constexpr (kFlags) {
        switch (op) {
            case DpOp::Sub: case DpOp::Cmp: flags = SubFlags(a, b, 1, &r); break;
            case DpOp::Rsb: flags = SubFlags(b, a, 1, &r); break;
            case DpOp::Add: case DpOp::Cmn: flags = AddFlags(a, b, 0, &r); break;
            case DpOp::Adc: flags = AddFlags(a, b, cin, &r); break;
            case DpOp::Sbc: flags = SubFlags(a, b, cin, &r); break;
            default: flags = SubFlags(b, a, cin, &r); break;  // RSC
        }
    } else {
        // Without S the host's flags are not wanted: plain arithmetic.
        switch (op) {
            case DpOp::Sub: r = a - b; break;
            case DpOp::Rsb: r = b - a; break;
            case DpOp::Add: r = a + b; break;
            case DpOp::Adc: r = a + b + cin; break;
            case DpOp::Sbc: r = a - b - (1 - cin); break;
            default: r = b - a - (1 - cin); break;  // RSC
        }
    }
    return {r, flags};
}

// Runs an instruction whose Rd is not r15: writes Rd (but for the tests)
// and returns the new status.
template <DpOp op, bool setFlags, Operand2 form, u32 shift = kShiftFromOpcode>
[[gnu::always_inline]] inline u32 Run(u32 opcode, u32* regs, u32 cpsr) {
    const DpValue v = Evaluate<op, setFlags, form, shift>(opcode, regs, cpsr);
    if constexpr (!IsTest(op)) regs[(opcode >> 12) & 0xF] = v.result;
    if constexpr (setFlags || IsTest(op)) cpsr = (cpsr & ~kFlagsNZCV) | v.flags;
    return cpsr;
}

}  // namespace arm_ops
