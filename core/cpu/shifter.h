// The barrel shifter: operand 2 of the ARM data-processing instructions, the
// register offset of the ARM word and byte transfers, and the THUMB shifts.
#pragma once

#include <bit>

#include "core/cpu/cycle_rules.h"
#include "core/types.h"

// Shifts by an immediate amount n (0-31) of type 0 LSL, 1 LSR, 2 ASR, 3 ROR.
// carry holds the C flag (0 or 1) on entry and the shifter carry on return.
// An encoded amount of 0 means LSR #32, ASR #32 and RRX.
inline u32 ShiftByImmediate(u32 x, u32 type, u32 n, u32& carry) {
    switch (type) {
        case 0:
            if (n == 0) return x;
            carry = (x >> (32 - n)) & 1;
            return x << n;
        case 1:
            if (n == 0) {
                carry = x >> 31;
                return 0;
            }
            carry = (x >> (n - 1)) & 1;
            return x >> n;
        case 2:
            if (n == 0) {
                carry = x >> 31;
                return static_cast<u32>(static_cast<s32>(x) >> 31);
            }
            carry = (x >> (n - 1)) & 1;
            return static_cast<u32>(static_cast<s32>(x) >> n);
        default: {
            if (n == 0) {
                const u32 r = (x >> 1) | (carry << 31);
                carry = x & 1;
                return r;
            }
            carry = (x >> (n - 1)) & 1;
            return std::rotr(x, static_cast<int>(n));
        }
    }
}

// LSL, LSR or ASR (type 0-2) by 1-31 with the flags of a flag-setting
// shift: N and Z of the result and the shifter carry, in CPSR positions.
template <u32 type>
inline u32 ShiftWithFlagsPortable(u32 x, u32 n, u32* flags) {
    static_assert(type < 3);
    u32 carry = 0;
    const u32 r = ShiftByImmediate(x, type, n, carry);
    *flags = NZOfPortable(r) | (carry << 29);
    return r;
}
#if MIRELO_HOST_FLAGS
// The host's shifts by 1-31 leave SF and ZF of the result and CF the last
// bit shifted out, as the ARM shifter does.
template <u32 type>
inline u32 ShiftWithFlags(u32 x, u32 n, u32* flags) {
    static_assert(type < 3);
    u64 ah;
    if constexpr (type == 0)
        asm("shll %%cl, %[x]\n\tlahf\n\tmovzbl %%ah, %%eax" : [x] "+r"(x), "=a"(ah) : "c"(n) : "cc");
    else if constexpr (type == 1)
        asm("shrl %%cl, %[x]\n\tlahf\n\tmovzbl %%ah, %%eax" : [x] "+r"(x), "=a"(ah) : "c"(n) : "cc");
    else
        asm("sarl %%cl, %[x]\n\tlahf\n\tmovzbl %%ah, %%eax" : [x] "+r"(x), "=a"(ah) : "c"(n) : "cc");
    *flags = kHostFlags[ah];
    return x;
}
#else
template <u32 type>
inline u32 ShiftWithFlags(u32 x, u32 n, u32* flags) {
    return ShiftWithFlagsPortable<type>(x, n, flags);
}
#endif

// Shifts by the low byte of a register (0-255). A shift by 0 leaves the value
// and the carry; amounts of 32 and more take their own branch.
inline u32 ShiftByRegister(u32 x, u32 type, u32 n, u32& carry) {
    if (n == 0) return x;
    switch (type) {
        case 0:
            if (n < 32) {
                carry = (x >> (32 - n)) & 1;
                return x << n;
            }
            carry = n == 32 ? (x & 1) : 0;
            return 0;
        case 1:
            if (n < 32) {
                carry = (x >> (n - 1)) & 1;
                return x >> n;
            }
            carry = n == 32 ? (x >> 31) : 0;
            return 0;
        case 2:
            if (n < 32) {
                carry = (x >> (n - 1)) & 1;
                return static_cast<u32>(static_cast<s32>(x) >> n);
            }
            carry = x >> 31;
            return static_cast<u32>(static_cast<s32>(x) >> 31);
        default: {
            const u32 r = n & 31;
            if (r == 0) {
                carry = x >> 31;
                return x;
            }
            carry = (x >> (r - 1)) & 1;
            return std::rotr(x, static_cast<int>(r));
        }
    }
}

// The 8-bit immediate rotated right by twice the rotate field. A rotation of
// 0 leaves the carry.
inline u32 RotatedImmediate(u32 opcode, u32& carry) {
    const u32 rot = (opcode >> 7) & 0x1E;
    const u32 v = std::rotr(opcode & 0xFF, static_cast<int>(rot));
    if (rot != 0) carry = v >> 31;
    return v;
}

// Rm (of the register file regs) shifted by bits 11-7.
inline u32 ShiftImmOperand(u32 opcode, const u32* regs, u32& carry) {
    return ShiftByImmediate(regs[opcode & 0xF], (opcode >> 5) & 3, (opcode >> 7) & 0x1F, carry);
}

// Rm shifted by the low byte of Rs. The register shift takes an extra cycle
// before Rm is read, so r15 as Rm reads the instruction's address + 12; Rs is
// read first and sees + 8.
inline u32 RegisterShifted(const u32* regs, u32 rm) { return regs[rm] + (rm == 15 ? 4 : 0); }
inline u32 ShiftRegOperand(u32 opcode, const u32* regs, u32& carry) {
    const u32 n = regs[(opcode >> 8) & 0xF] & 0xFF;
    return ShiftByRegister(RegisterShifted(regs, opcode & 0xF), (opcode >> 5) & 3, n, carry);
}

// The operand helpers by their names: the C variants store the shifter carry
// in Cpsr, the others leave Cpsr alone.
inline u32 ArmShiftImm() {
    u32 c = CarryIn();
    return ShiftImmOperand(ArmOpcode, CurBank, c);
}
inline u32 ArmShiftImmC() {
    u32 c = CarryIn();
    const u32 v = ShiftImmOperand(ArmOpcode, CurBank, c);
    SetFlags(kFlagC, c << 29);
    return v;
}
inline u32 ArmShiftReg() {
    u32 c = CarryIn();
    return ShiftRegOperand(ArmOpcode, CurBank, c);
}
inline u32 ArmShiftRegC() {
    u32 c = CarryIn();
    const u32 v = ShiftRegOperand(ArmOpcode, CurBank, c);
    SetFlags(kFlagC, c << 29);
    return v;
}
inline u32 ArmRotImm() {
    u32 c = 0;
    return RotatedImmediate(ArmOpcode, c);
}
inline u32 ArmRotImmC() {
    u32 c = CarryIn();
    const u32 v = RotatedImmediate(ArmOpcode, c);
    SetFlags(kFlagC, c << 29);
    return v;
}
