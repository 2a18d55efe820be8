// Cycle rules, flag arithmetic and the transfer helpers shared by the ARM and
// THUMB handlers. Every count comes from the table of cycle costs
// (cycle_costs.h), never from WAITCNT.
#pragma once

#include <array>
#include <bit>

#include "core/cpu/cpu_step.h"
#include "core/cpu/cycle_costs.h"
#include "core/machine/memory.h"
#include "core/types.h"

// Register lists of the block transfers (LDM/STM, PUSH/POP, LDMIA/STMIA).
// The count is bit arithmetic rather than std::popcount, which without a
// population-count instruction in the build becomes a library call.
inline u32 RegisterCount(u32 list16) {
    u32 v = list16 - ((list16 >> 1) & 0x5555);
    v = (v & 0x3333) + ((v >> 2) & 0x3333);
    v = (v + (v >> 4)) & 0x0F0F;
    return (v + (v >> 8)) & 0x1F;
}
// Calls fn(i) for each listed register i, lowest first or highest first,
// visiting only the set bits.
template <typename Fn>
inline void ForEachListedUp(u32 list, Fn&& fn) {
    for (; list != 0; list &= list - 1) fn(static_cast<u32>(std::countr_zero(list)));
}
template <typename Fn>
inline void ForEachListedDown(u32 list, Fn&& fn) {
    while (list != 0) {
        const u32 i = 31 - static_cast<u32>(std::countl_zero(list));
        fn(i);
        list &= ~(1u << i);
    }
}

// Cost of a refill after a branch (B, BL, BX, a data-processing or load
// write of r15) priced by the region of one address and the wait states of
// another: a 16-bit bus refills the pipeline in twice as many accesses.
inline u32 BranchCost(u32 pricedAt, u32 desc) {
    const u32 s = WaitS(desc);
    return WaitBus16(desc) ? 4 * s + CostAt<Cost::BranchRefill16>(pricedAt)
                           : 2 * s + CostAt<Cost::BranchRefill32>(pricedAt);
}

// The wait cycles of one data access at address: its first access, and for
// a word on a 16-bit bus the second halfword.
constexpr std::array<u8, 16> DataAccessWaitsByRegion(bool narrow) {
    std::array<u8, 16> t{};
    for (u32 r = 0; r < 16; ++r) {
        const u32 d = kWaitStateByRegion[r];
        t[r] = static_cast<u8>(WaitN(d) + ((!narrow && WaitBus16(d)) ? WaitS(d) + 1 : 0));
    }
    return t;
}
inline constexpr std::array<u8, 16> kWordAccessWaits = DataAccessWaitsByRegion(false);
inline constexpr std::array<u8, 16> kNarrowAccessWaits = DataAccessWaitsByRegion(true);
inline u32 DataAccessWaits(u32 address, bool narrow) {
    return (narrow ? kNarrowAccessWaits : kWordAccessWaits)[(address >> 24) & 0xF];
}
// The wait cycles of a multiple load of count words (LDM, POP, LDMIA).
inline u32 LoadMultipleWaits(u32 address, u32 count) {
    const u32 d = WaitStateOf(address);
    const u32 n = WaitN(d), s = WaitS(d);
    return WaitBus16(d) ? n + 2 * count + s * (2 * count - 1) : n + count + s * (count - 1);
}
// The wait cycles of a multiple store of two or more words (STM, PUSH,
// STMIA), and whether the bus is 16 bits wide.
inline u32 StoreMultipleWaits(u32 address, u32 count, bool* bus16) {
    const u32 d = WaitStateOf(address);
    const u32 n = WaitN(d), s = WaitS(d);
    *bus16 = WaitBus16(d);
    return *bus16 ? n + 2 * count + s * (2 * count + 1) : n + count + s * count;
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
inline u32 NZOfPortable(u32 r) { return (r & kFlagN) | (r == 0 ? kFlagZ : 0u); }

// The flag arithmetic in plain C++: the reference for the host forms below
// and the form on hosts without them.
// x + y + carry in = r, with the flags the adder leaves.
inline u32 AddFlagsPortable(u32 x, u32 y, u32 carryIn, u32* result) {
    u32 partial, r;
    const bool c1 = __builtin_add_overflow(x, y, &partial);
    const bool c2 = __builtin_add_overflow(partial, carryIn, &r);
    const u32 v = (~(x ^ y) & (x ^ r)) >> 31;
    *result = r;
    return NZOfPortable(r) | (static_cast<u32>(c1 | c2) << 29) | (v << 28);
}
// x - y - (1 - carry in) = r; C set when there was no borrow. Without a
// borrow in (SUB, CMP, RSB, NEG) the carry is x >= y, one comparison.
inline u32 SubFlagsPortable(u32 x, u32 y, u32 carryIn, u32* result) {
    if (__builtin_constant_p(carryIn) && carryIn == 1) {
        const u32 r = x - y;
        *result = r;
        return NZOfPortable(r) | (x >= y ? kFlagC : 0u) | ((((x ^ y) & (x ^ r)) >> 31) << 28);
    }
    return AddFlagsPortable(x, ~y, carryIn, result);
}

#if defined(__x86_64__)
#define MIRELO_HOST_FLAGS 1
// On x86-64 the host's own adder gives all four flags at once: LAHF copies
// SF, ZF and CF to AH (bits 7, 6 and 0), SETO gives the overflow. The table
// turns AH into N, Z and C in CPSR positions; its second half inverts C, for
// a subtraction, where the host's carry is a borrow and the ARM's is not.
constexpr std::array<u32, 512> HostFlagTable() {
    std::array<u32, 512> t{};
    for (u32 i = 0; i < 512; ++i) {
        const u32 ah = i & 0xFF;
        const u32 carry = (ah & 1) ^ (i >> 8);
        t[i] = ((ah & 0x80) ? kFlagN : 0u) | ((ah & 0x40) ? kFlagZ : 0u) | (carry ? kFlagC : 0u);
    }
    return t;
}
inline constexpr std::array<u32, 512> kHostFlags = HostFlagTable();
constexpr u32 kHostFlagsBorrow = 256;
// The asm blocks below end in LAHF and hand over AH zero-extended in RAX,
// the table's index.
inline u32 HostFlags(u64 ah, u8 overflow, u32 half) {
    return kHostFlags[half + ah] | (static_cast<u32>(overflow) << 28);
}

// N and Z of a result (a test leaves the host's carry clear).
inline u32 NZOf(u32 r) {
    u64 ah;
    asm("testl %[r], %[r]\n\tlahf\n\tmovzbl %%ah, %%eax" : "=a"(ah) : [r] "r"(r) : "cc");
    return kHostFlags[ah];
}

inline u32 AddFlags(u32 x, u32 y, u32 carryIn, u32* result) {
    u64 ah;
    u8 overflow;
    if (__builtin_constant_p(carryIn) && carryIn == 0)
        asm("addl %[y], %[x]\n\tlahf\n\tseto %[v]\n\tmovzbl %%ah, %%eax"
            : [x] "+r"(x), "=a"(ah), [v] "=q"(overflow)
            : [y] "r"(y)
            : "cc");
    else
        asm("btl $0, %[c]\n\tadcl %[y], %[x]\n\tlahf\n\tseto %[v]\n\tmovzbl %%ah, %%eax"
            : [x] "+r"(x), "=a"(ah), [v] "=q"(overflow)
            : [y] "r"(y), [c] "r"(carryIn)
            : "cc");
    *result = x;
    return HostFlags(ah, overflow, 0);
}
inline u32 SubFlags(u32 x, u32 y, u32 carryIn, u32* result) {
    if (__builtin_constant_p(carryIn) && carryIn == 1) {
        u64 ah;
        u8 overflow;
        asm("subl %[y], %[x]\n\tlahf\n\tseto %[v]\n\tmovzbl %%ah, %%eax"
            : [x] "+r"(x), "=a"(ah), [v] "=q"(overflow)
            : [y] "r"(y)
            : "cc");
        *result = x;
        return HostFlags(ah, overflow, kHostFlagsBorrow);
    }
    return AddFlags(x, ~y, carryIn, result);
}
#else
inline u32 NZOf(u32 r) { return NZOfPortable(r); }
inline u32 AddFlags(u32 x, u32 y, u32 carryIn, u32* result) { return AddFlagsPortable(x, y, carryIn, result); }
inline u32 SubFlags(u32 x, u32 y, u32 carryIn, u32* result) { return SubFlagsPortable(x, y, carryIn, result); }
#endif
inline void SetFlags(u32 mask, u32 bits) { Cpsr = (Cpsr & ~mask) | bits; }

// Cycles of an ARM load from address (narrow: byte or halfword), and of an
// LDM of count registers whose base ends at base; both priced by the PC.
u32 ArmLoadCycles(u32 address, u32 narrow);
u32 ArmBlockCycles(u32 base, u32 count);
// Cycles of a THUMB multiple load (POP, LDMIA) of count words ending at
// base; second is the new r15 of a POP that loads the PC, else 0.
u32 MultiTransferCycles(u32 second, u32 base, u32 count);

// What a single transfer moves, for ARM and THUMB alike.
enum class Access : u8 { Word, Byte, Half, SignedByte, SignedHalf };
constexpr bool IsNarrow(Access a) { return a != Access::Word; }

constexpr u32 AccessSize(Access a) { return a == Access::Word ? 4 : (a == Access::Half || a == Access::SignedHalf) ? 2 : 1; }

// The value a load of that kind gives from the bus's raw read at address
// (aligned down to the access size): an unaligned word comes back rotated
// (the addressed byte in bits 7-0), an odd halfword rotated by a byte, a
// signed halfword from an odd address is the addressed byte sign-extended.
inline u32 ShapeLoad(Access access, u32 raw, u32 address) {
    switch (access) {
        case Access::Word: return std::rotr(raw, static_cast<int>((address & 3) * 8));
        case Access::Byte: return raw & 0xFF;
        case Access::SignedByte: return static_cast<u32>(static_cast<s32>(static_cast<s8>(raw)));
        case Access::Half: return std::rotr(raw & 0xFFFF, static_cast<int>((address & 1) * 8));
        case Access::SignedHalf:
            if (address & 1) return static_cast<u32>(static_cast<s32>(static_cast<s8>(raw >> 8)));
            return static_cast<u32>(static_cast<s32>(static_cast<s16>(raw)));
    }
    return 0;
}
inline u32 LoadValue(Access access, u32 address) {
    const u32 size = AccessSize(access);
    const u32 raw = size == 4 ? Read32(address) : size == 2 ? u32{Read16(address)} : u32{Read8(address)};
    return ShapeLoad(access, raw, address);
}
// The same load from work RAM's host bytes (WorkRamHost with the access size).
inline u32 LoadValueAt(Access access, const u8* host, u32 address) {
    const u32 size = AccessSize(access);
    const u32 raw = size == 4 ? LoadLe32(host) : size == 2 ? u32{LoadLe16(host)} : u32{*host};
    return ShapeLoad(access, raw, address);
}

inline void StoreValue(Access access, u32 address, u32 value) {
    switch (access) {
        case Access::Word: Write32(address, value); break;
        case Access::Byte: Write8(address, static_cast<u8>(value)); break;
        default: Write16(address, static_cast<u16>(value)); break;
    }
}
inline void StoreValueAt(Access access, u8* host, u32 value) {
    switch (access) {
        case Access::Word: StoreLe32(host, value); break;
        case Access::Byte: *host = static_cast<u8>(value); break;
        default: StoreLe16(host, static_cast<u16>(value)); break;
    }
}
