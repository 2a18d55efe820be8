// ARM block transfers: LDM and STM in the four addressing modes, with the
// user-bank (^) forms.
#include <bit>

#include "core/cpu/arm_decode.h"
#include "core/cpu/cycle_rules.h"

u32 ArmBlockCycles(u32 base, u32 count) {
    return LoadMultipleWaits(base, count) + CostAt<Cost::ArmLoadMultiple>(CurBank[15]);
}

namespace {

constexpr u32 kUserBankBit = 1u << 22;
constexpr u32 kWriteBackBit = 1u << 21;

// The user-bank view of register i from a privileged mode: r0-r7 and r15 are
// shared, r8-r12 are the current ones except in FIQ mode, r13-r14 are bank
// 0's.
inline bool UserRegisterInBankZero(u32 i) { return (i >= 13 && i <= 14) || (i >= 8 && i <= 12 && BankIndex == BankFiq); }
inline u32 ReadUserRegister(u32 i) { return UserRegisterInBankZero(i) ? RegBanks[BankUser][i] : CurBank[i]; }
inline void WriteUserRegister(u32 i, u32 value) {
    if (!UserRegisterInBankZero(i)) {
        CurBank[i] = value;
    } else if (i >= 13) {
        RegBanks[BankUser][i] = value;
    } else {
        // r8-r12 from FIQ mode: every non-FIQ bank holds the shared copy.
        for (u32 b = 0; b < 6; ++b)
            if (b != BankFiq) RegBanks[b][i] = value;
    }
}

// An empty list transfers r15 alone, at the lowest address of a 16-register
// block, and moves a written-back base by 0x40.
[[gnu::noinline]] u32 ArmEmptyBlockTransfer(bool load, bool pre, bool up) {
    const u32 opcode = ArmOpcode;
    const u32 rn = (opcode >> 16) & 0xF;
    const u32 base = CurBank[rn];
    const u32 address = up ? (pre ? base + 4 : base) : (pre ? base - 0x40 : base - 0x3C);
    const u32 finalBase = up ? base + 0x40 : base - 0x40;
    if (opcode & kWriteBackBit) CurBank[rn] = finalBase;
    if (!load) {
        Write32(address, CurBank[15] + 4);
        const u32 cycles = DataAccessWaits(finalBase, false) + CostAt<Cost::ArmStore>(CurBank[15]);
        ArmFetchNext();
        return cycles;
    }
    CurBank[15] = Read32(address & ~3u);
    RefillPipeline();
    return ArmBlockCycles(CurBank[rn], 1);
}

// The lowest listed register meets the lowest address. The increasing modes
// walk r0 up to r15, the decreasing ones r15 down to r0.
template <bool pre, bool up>
u32 ArmStoreMultiple() {
    const u32 opcode = ArmOpcode;
    const u32 rn = (opcode >> 16) & 0xF;
    const u32 list = opcode & 0xFFFF;
    if (list == 0) [[unlikely]]
        return ArmEmptyBlockTransfer(false, pre, up);
    const u32 count = RegisterCount(list);
    const bool userBank = (opcode & kUserBankBit) != 0;
    const bool writeBack = (opcode & kWriteBackBit) != 0;
    const u32 base = CurBank[rn];
    const u32 finalBase = writeBack ? (up ? base + 4 * count : base - 4 * count) : base;
    // The base in the list stores its original value when it is the first
    // register transferred (the lowest), else the written-back one.
    const bool baseFirst = static_cast<u32>(std::countr_zero(list)) == rn;
    const u32 storedBase = baseFirst ? base : finalBase;

    u32 address = base;
    auto store = [&](u32 i) {
        if (pre) address = up ? address + 4 : address - 4;
        u32 value;
        if (i == rn)
            value = storedBase;
        else if (i == 15)
            value = CurBank[15] + 4;  // r15 is stored as the instruction's address + 12
        else
            value = userBank ? ReadUserRegister(i) : CurBank[i];
        Write32(address, value);
        if (!pre) address = up ? address + 4 : address - 4;
    };
    if (up)
        ForEachListedUp(list, store);
    else
        ForEachListedDown(list, store);
    if (writeBack) CurBank[rn] = finalBase;

    u32 cycles;
    if (count == 1) {
        cycles = DataAccessWaits(finalBase, false) + CostAt<Cost::ArmStore>(CurBank[15]);
    } else {
        bool bus16;
        cycles = StoreMultipleWaits(finalBase, count, &bus16);
        cycles += bus16 ? CostAt<Cost::ArmStoreMultiple16>(CurBank[15]) : CostAt<Cost::ArmStoreMultiple32>(CurBank[15]);
    }
    ArmFetchNext();
    return cycles;
}

template <bool pre, bool up>
u32 ArmLoadMultiple() {
    const u32 opcode = ArmOpcode;
    const u32 rn = (opcode >> 16) & 0xF;
    const u32 list = opcode & 0xFFFF;
    if (list == 0) [[unlikely]]
        return ArmEmptyBlockTransfer(true, pre, up);
    const u32 count = RegisterCount(list);
    const bool loadsPc = (list & 0x8000) != 0;
    const bool userBank = (opcode & kUserBankBit) != 0 && !loadsPc;
    const u32 base = CurBank[rn];
    // Write-back comes first, so a base in the list keeps its loaded value.
    if (opcode & kWriteBackBit) CurBank[rn] = up ? base + 4 * count : base - 4 * count;

    u32 address = base & ~3u;
    auto load = [&](u32 i) {
        if (pre) address = up ? address + 4 : address - 4;
        const u32 value = Read32(address);
        if (userBank)
            WriteUserRegister(i, value);
        else
            CurBank[i] = value;
        if (!pre) address = up ? address + 4 : address - 4;
    };
    if (up)
        ForEachListedUp(list, load);
    else
        ForEachListedDown(list, load);

    if (loadsPc) {
        // LDM with r15 and ^ returns from an exception: CPSR := SPSR.
        const u32 mode = Cpsr & kModeMask;
        if ((opcode & kUserBankBit) && mode != ModeUser && mode != ModeSystem) SetCpuMode(Spsr[BankIndex]);
        RefillPipeline();
    } else {
        ArmFetchNext();
    }
    const u32 finalBase = userBank && UserRegisterInBankZero(rn) ? RegBanks[BankUser][rn] : CurBank[rn];
    return ArmBlockCycles(finalBase, count);
}

}  // namespace

u32 ArmStmDA() { return ArmStoreMultiple<false, false>(); }
u32 ArmLdmDA() { return ArmLoadMultiple<false, false>(); }
u32 ArmStmIA() { return ArmStoreMultiple<false, true>(); }
u32 ArmLdmIA() { return ArmLoadMultiple<false, true>(); }
u32 ArmStmDB() { return ArmStoreMultiple<true, false>(); }
u32 ArmLdmDB() { return ArmLoadMultiple<true, false>(); }
u32 ArmStmIB() { return ArmStoreMultiple<true, true>(); }
u32 ArmLdmIB() { return ArmLoadMultiple<true, true>(); }
