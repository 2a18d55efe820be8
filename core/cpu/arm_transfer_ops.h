// ARM single data transfers (LDR, STR, the byte, halfword and signed forms)
// as operations on a register file: the addressing, and the transfer of work
// RAM in place, shared by the handlers and the fast loop.
#pragma once

#include "core/cpu/cycle_rules.h"
#include "core/cpu/shifter.h"

namespace arm_ops {

enum class WordOp : u8 { Ldr, Ldrb, Str, Strb };
enum class HalfOp : u8 { Strh, Ldrh, Ldrsb, Ldrsh };

constexpr bool IsLoad(WordOp op) { return op == WordOp::Ldr || op == WordOp::Ldrb; }
constexpr Access AccessOf(WordOp op) { return op == WordOp::Ldr || op == WordOp::Str ? Access::Word : Access::Byte; }
constexpr Access AccessOf(HalfOp op) {
    return op == HalfOp::Ldrsb ? Access::SignedByte : op == HalfOp::Ldrsh ? Access::SignedHalf : Access::Half;
}

// Cycles by the data address's wait states, priced by the PC.
inline u32 LoadCyclesAt(u32 address, bool narrow, u32 pc) {
    return DataAccessWaits(address, narrow) + CostAt<Cost::ArmLoad>(pc);
}
inline u32 StoreCyclesAt(u32 address, bool narrow, u32 pc) {
    return DataAccessWaits(address, narrow) + CostAt<Cost::ArmStore>(pc);
}

// Where a single transfer goes and what it writes back. In the post-indexed
// forms a set W bit (LDRT and friends) changes nothing.
struct Addressing {
    u32 rn, rd, address, moved, finalBase;
    bool writeBack;
};
template <bool pre, bool up>
inline Addressing AddressingOf(u32 opcode, const u32* regs, u32 offset) {
    Addressing a;
    a.rn = (opcode >> 16) & 0xF;
    a.rd = (opcode >> 12) & 0xF;
    const u32 base = regs[a.rn];
    a.moved = up ? base + offset : base - offset;
    a.address = pre ? a.moved : base;
    a.writeBack = !pre || (opcode & (1u << 21));
    a.finalBase = a.writeBack ? a.moved : base;
    return a;
}
// The word and byte forms' offset: 12 bits, or Rm shifted by an immediate
// (RRX takes the carry in from cpsr).
template <bool regOffset>
inline u32 WordOffset(u32 opcode, const u32* regs, u32 cpsr) {
    if (!regOffset) return opcode & 0xFFF;
    u32 unusedCarry = (cpsr >> 29) & 1;
    return ShiftImmOperand(opcode, regs, unusedCarry);
}
template <bool immOffset>
inline u32 HalfOffset(u32 opcode, const u32* regs) {
    return immOffset ? ((opcode >> 4) & 0xF0) | (opcode & 0xF) : regs[opcode & 0xF];
}

// Most transfers address work RAM with neither r15 as the data register:
// those read and write the host bytes in place and return the cycles
// (priced by the PC before the fetch). Any other returns 0 with nothing
// changed. Write-back happens before a loaded value is written, so a load
// into its own base keeps the loaded value. The data waits are those of the
// base as the instruction leaves it: the written-back base, or for a load
// into its own base the loaded value.
template <Access access, bool load>
[[gnu::always_inline]] inline u32 TransferInPlace(const Addressing& a, u32* regs) {
    u8* const host = WorkRamHost(a.address, AccessSize(access));
    if (!host || a.rd == 15) [[unlikely]]
        return 0;
    if (!load) {
        StoreValueAt(access, host, regs[a.rd]);
        if (a.writeBack) regs[a.rn] = a.moved;
        return StoreCyclesAt(a.finalBase, IsNarrow(access), regs[15]);
    }
    const u32 value = LoadValueAt(access, host, a.address);
    if (a.writeBack) regs[a.rn] = a.moved;
    regs[a.rd] = value;
    return LoadCyclesAt(regs[a.rn], IsNarrow(access), regs[15]);
}

}  // namespace arm_ops
