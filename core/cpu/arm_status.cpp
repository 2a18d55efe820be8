// ARM status-register transfers: MRS and MSR.
#include "core/cpu/arm_decode.h"
#include "core/cpu/shifter.h"
#include "core/cpu/cycle_rules.h"

namespace {

bool HasSpsr() {
    const u32 mode = Cpsr & kModeMask;
    return mode != ModeUser && mode != ModeSystem;
}

template <bool spsr>
u32 ArmMrs() {
    const u32 rd = (ArmOpcode >> 12) & 0xF;
    if (!spsr)
        CurBank[rd] = Cpsr;
    else if (HasSpsr())
        CurBank[rd] = Spsr[BankIndex];
    ArmFetchNext();
    return SeqFetchCost;
}

// MSR writes the fields its mask selects: f (bit 19) the flag byte, c (bit 16)
// the control byte, which user mode may not change. The reserved s and x
// bytes are never written.
u32 MsrFieldMask(u32 opcode, bool privileged) {
    u32 mask = 0;
    if (opcode & (1u << 19)) mask |= 0xFF000000;
    if ((opcode & (1u << 16)) && privileged) mask |= 0x000000FF;
    return mask;
}

template <bool spsr, bool immediate>
u32 ArmMsr() {
    const u32 opcode = ArmOpcode;
    u32 value;
    if (immediate) {
        u32 unusedCarry = 0;
        value = RotatedImmediate(opcode, unusedCarry);
    } else {
        value = CurBank[opcode & 0xF];
    }
    const u32 mask = MsrFieldMask(opcode, (Cpsr & kModeMask) != ModeUser);
    if (spsr) {
        if (HasSpsr()) Spsr[BankIndex] = (Spsr[BankIndex] & ~mask) | (value & mask);
        ArmFetchNext();
        return SeqFetchCost;
    }
    const u32 old = Cpsr;
    const u32 updated = (old & ~mask) | (value & mask);
    if (mask & 0xFF)
        SetCpuMode(updated);  // mode, bank, I and F go through the mode switch
    else
        Cpsr = updated;
    if ((old ^ Cpsr) & kFlagT) [[unlikely]] {
        // Writing T from ARM code: continue with the next instruction in the
        // new state, refetched from memory.
        CurBank[15] -= 4;
        RefillPipeline();
        return ArmFetchCost(CurBank[15]);
    }
    ArmFetchNext();
    return SeqFetchCost;
}

}  // namespace

u32 ArmMrsCpsr() { return ArmMrs<false>(); }
u32 ArmMrsSpsr() { return ArmMrs<true>(); }
u32 ArmMsrCpsr() { return ArmMsr<false, false>(); }
u32 ArmMsrSpsr() { return ArmMsr<true, false>(); }
u32 ArmMsrCpsrImm() { return ArmMsr<false, true>(); }
u32 ArmMsrSpsrImm() { return ArmMsr<true, true>(); }
