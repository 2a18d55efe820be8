// Cycle rules and flag arithmetic shared by the ARM and THUMB handlers. All
// counts come from fixed per-region wait states (WaitStateOf) and the class
// of the program counter's region (PcRegionClass), never from WAITCNT.
#pragma once

#include "core/cpu/cpu_step.h"
#include "core/types.h"

// Cost of a branch (B, BL, BX, a data-processing or load write of r15) by the
// class of one region and the wait states of another: a 16-bit bus refills
// the pipeline in twice as many accesses.
inline u32 BranchCost(PcClass cls, u32 desc) {
    constexpr u8 bus16[4] = {5, 10, 10, 6};
    constexpr u8 bus32[4] = {3, 8, 8, 4};
    const u32 s = WaitS(desc);
    return WaitBus16(desc) ? 4 * s + bus16[cls] : 2 * s + bus32[cls];
}

// Per-class constant picked from four values: fast, ROM, EWRAM, other.
inline u32 ByPcClass(u32 address, u32 fast, u32 rom, u32 ewram, u32 other) {
    switch (PcRegionClass(address)) {
        case PcFast: return fast;
        case PcRom: return rom;
        case PcEwram: return ewram;
        default: return other;
    }
}

// Early-termination count of the multiplier array: the number of 8-bit
// steps until the remaining bits of the multiplier are all 0 or all 1.
inline u32 MultiplySteps(u32 rs) {
    if ((rs >> 8) == 0 || (rs >> 8) == 0xFFFFFF) return 1;
    if ((rs >> 16) == 0 || (rs >> 16) == 0xFFFF) return 2;
    if ((rs >> 24) == 0 || (rs >> 24) == 0xFF) return 3;
    return 4;
}

// Flags as bits in CPSR position.
constexpr u32 kFlagsNZCV = kFlagN | kFlagZ | kFlagC | kFlagV;

inline u32 CarryIn() { return (Cpsr >> 29) & 1; }
inline u32 NZOf(u32 r) { return (r & kFlagN) | (r == 0 ? kFlagZ : 0u); }
// x + y + carry in = r, with the flags the adder leaves.
inline u32 AddFlags(u32 x, u32 y, u32 carryIn, u32* result) {
    u32 partial, r;
    const bool c1 = __builtin_add_overflow(x, y, &partial);
    const bool c2 = __builtin_add_overflow(partial, carryIn, &r);
    const u32 v = (~(x ^ y) & (x ^ r)) >> 31;
    *result = r;
    return NZOf(r) | (static_cast<u32>(c1 | c2) << 29) | (v << 28);
}
// x - y - (1 - carry in) = r; C set when there was no borrow.
inline u32 SubFlags(u32 x, u32 y, u32 carryIn, u32* result) { return AddFlags(x, ~y, carryIn, result); }
inline void SetFlags(u32 mask, u32 bits) { Cpsr = (Cpsr & ~mask) | bits; }

// Cycles of an ARM load from address (narrow: byte or halfword), and of an
// LDM of count registers whose base ends at base; both by the PC's class.
u32 ArmLoadCycles(u32 address, u32 narrow);
u32 ArmBlockCycles(u32 base, u32 count);
// Cycles of a THUMB multiple load (POP, LDMIA) of count words ending at
// base; second is the new r15 of a POP that loads the PC, else 0.
u32 MultiTransferCycles(u32 second, u32 base, u32 count);
