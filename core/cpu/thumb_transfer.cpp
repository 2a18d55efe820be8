// THUMB loads, stores and stack operations: PC-relative, register and
// immediate offsets, SP-relative, ADD to PC or SP, PUSH/POP, STMIA/LDMIA.
#include <bit>

#include "core/cpu/cycle_rules.h"
#include "core/cpu/thumb_inline.h"
#include "core/cpu/thumb_decode.h"

// Cycles of a multiple load of count words ending at base; second is the
// new r15 of a POP that loads the PC (0 otherwise).
u32 MultiTransferCycles(u32 second, u32 base, u32 count) {
    const u32 access = LoadMultipleWaits(base, count);
    if (second == 0) return access + CostAt<Cost::ThumbLoadMultiple>(CurBank[15]);
    const u32 d2 = WaitStateOf(second);
    const u32 s2 = WaitS(d2);
    if (WaitBus16(d2)) return access + 4 * s2 + CostAt<Cost::ThumbPopPc16>(CurBank[15]);
    if (!WaitBus16(WaitStateOf(base))) return access + 2 * s2 + CostAt<Cost::ThumbPopPc32>(CurBank[15]);
    return access + 2;
}

namespace {

u32 MultipleStoreCycles(u32 address, u32 count) {
    if (count == 1) return thumb_ops::TransferCycles<false>(address, false, CurBank[15]);
    bool bus16;
    const u32 waits = StoreMultipleWaits(address, count, &bus16);
    return waits + (bus16 ? CostAt<Cost::ThumbStoreMultiple16>(CurBank[15])
                          : CostAt<Cost::ThumbStoreMultiple32>(CurBank[15]));
}

template <Access access, bool load>
[[gnu::noinline]] u32 SingleTransferAny(u32 rd, u32 address) {
    if (load)
        CurBank[rd] = LoadValue(access, address);
    else
        StoreValue(access, address, CurBank[rd]);
    ThumbFetchNext();
    return thumb_ops::TransferCycles<load>(address, IsNarrow(access), CurBank[15]);
}

// Work RAM is read and written in place, with no call to save registers
// for; the other regions take the general path.
template <Access access, bool load>
inline u32 SingleTransfer(u32 rd, u32 address) {
    if (!thumb_ops::TransferInPlace<access, load>(rd, address, CurBank)) [[unlikely]]
        return SingleTransferAny<access, load>(rd, address);
    ThumbFetchNext();
    return thumb_ops::TransferCycles<load>(address, IsNarrow(access), CurBank[15]);
}

template <Access access, bool load>
u32 ThumbRegOffsetTransfer() {
    return SingleTransfer<access, load>(ThumbOpcode & 7, thumb_ops::RegOffsetAddress(ThumbOpcode, CurBank));
}

template <Access access, bool load>
u32 ThumbImmOffsetTransfer() {
    return SingleTransfer<access, load>(ThumbOpcode & 7, thumb_ops::ImmOffsetAddress<access>(ThumbOpcode, CurBank));
}

template <bool load>
u32 ThumbSpTransfer() {
    return SingleTransfer<Access::Word, load>((ThumbOpcode >> 8) & 7, thumb_ops::SpAddress(ThumbOpcode, CurBank));
}

// An empty list transfers r15 alone (stored as the instruction's address
// + 6, loaded as a branch that stays in THUMB state) and moves the base by
// 0x40. A descending block puts it at the lowest of 16 words.
[[gnu::noinline]] u32 ThumbEmptyListTransfer(bool load, bool descending, u32 rb) {
    const u32 base = CurBank[rb];
    const u32 finalBase = descending ? base - 0x40 : base + 0x40;
    const u32 address = descending ? finalBase : base;
    CurBank[rb] = finalBase;
    if (!load) {
        Write32(address, CurBank[15] + 2);
        ThumbFetchNext();
        return MultipleStoreCycles(finalBase, 1);
    }
    CurBank[15] = Read32(address & ~3u);
    RefillPipeline();
    return MultiTransferCycles(CurBank[15], finalBase, 1);
}

template <bool withLr>
u32 ThumbPushList() {
    const u32 list = ThumbOpcode & 0xFF;
    if (!withLr && list == 0) [[unlikely]]
        return ThumbEmptyListTransfer(false, true, 13);
    u32 sp = CurBank[13];
    u32 count = 0;
    if (withLr) {
        sp -= 4;
        Write32(sp, CurBank[14]);
        count = 1;
    }
    ForEachListedDown(list, [&](u32 i) {
        sp -= 4;
        Write32(sp, CurBank[i]);
        ++count;
    });
    CurBank[13] = sp;
    ThumbFetchNext();
    return MultipleStoreCycles(sp, count);
}

// Loads the listed low registers from word-aligned addresses upward from
// start, without rotation; returns how many were loaded.
inline u32 LoadLowRegisters(u32 list, u32 start) {
    u32 address = start & ~3u;
    u32 count = 0;
    ForEachListedUp(list, [&](u32 i) {
        CurBank[i] = Read32(address);
        address += 4;
        ++count;
    });
    return count;
}

// POP reads word-aligned addresses without rotation, as LDMIA does; SP moves
// by four per word and keeps its low bits.
template <bool withPc>
u32 ThumbPopList() {
    const u32 list = ThumbOpcode & 0xFF;
    if (!withPc && list == 0) [[unlikely]]
        return ThumbEmptyListTransfer(true, false, 13);
    const u32 start = CurBank[13];
    const u32 count = LoadLowRegisters(list, start);
    const u32 address = (start & ~3u) + 4 * count;
    if (!withPc) {
        CurBank[13] = start + 4 * count;
        ThumbFetchNext();
        return MultiTransferCycles(0, CurBank[13], count);
    }
    // The state stays THUMB whatever bit 0 of the loaded PC holds.
    CurBank[15] = Read32(address);
    CurBank[13] = start + 4 * (count + 1);
    RefillPipeline();
    return MultiTransferCycles(CurBank[15], CurBank[13], count + 1);
}

}  // namespace

u32 ThumbLdrPc() {
    const u32 op = ThumbOpcode;
    return SingleTransfer<Access::Word, true>((op >> 8) & 7, thumb_ops::LiteralAddress(op, CurBank[15]));
}

u32 ThumbStrReg() { return ThumbRegOffsetTransfer<Access::Word, false>(); }
u32 ThumbStrhReg() { return ThumbRegOffsetTransfer<Access::Half, false>(); }
u32 ThumbStrbReg() { return ThumbRegOffsetTransfer<Access::Byte, false>(); }
u32 ThumbLdsbReg() { return ThumbRegOffsetTransfer<Access::SignedByte, true>(); }
u32 ThumbLdrReg() { return ThumbRegOffsetTransfer<Access::Word, true>(); }
u32 ThumbLdrhReg() { return ThumbRegOffsetTransfer<Access::Half, true>(); }
u32 ThumbLdrbReg() { return ThumbRegOffsetTransfer<Access::Byte, true>(); }
u32 ThumbLdshReg() { return ThumbRegOffsetTransfer<Access::SignedHalf, true>(); }
u32 ThumbStrImm() { return ThumbImmOffsetTransfer<Access::Word, false>(); }
u32 ThumbLdrImm() { return ThumbImmOffsetTransfer<Access::Word, true>(); }
u32 ThumbStrbImm() { return ThumbImmOffsetTransfer<Access::Byte, false>(); }
u32 ThumbLdrbImm() { return ThumbImmOffsetTransfer<Access::Byte, true>(); }
u32 ThumbStrhImm() { return ThumbImmOffsetTransfer<Access::Half, false>(); }
u32 ThumbLdrhImm() { return ThumbImmOffsetTransfer<Access::Half, true>(); }
u32 ThumbStrSp() { return ThumbSpTransfer<false>(); }
u32 ThumbLdrSp() { return ThumbSpTransfer<true>(); }

u32 ThumbAddPc() {
    const u32 op = ThumbOpcode;
    CurBank[(op >> 8) & 7] = (CurBank[15] & ~2u) + (op & 0xFF) * 4;
    ThumbFetchNext();
    return SeqFetchCost;
}
u32 ThumbAddSp() {
    const u32 op = ThumbOpcode;
    CurBank[(op >> 8) & 7] = CurBank[13] + (op & 0xFF) * 4;
    ThumbFetchNext();
    return SeqFetchCost;
}
u32 ThumbAddSpImm() {
    CurBank[13] += (ThumbOpcode & 0x7F) * 4;
    ThumbFetchNext();
    return SeqFetchCost;
}
u32 ThumbSubSpImm() {
    CurBank[13] -= (ThumbOpcode & 0x7F) * 4;
    ThumbFetchNext();
    return SeqFetchCost;
}

u32 ThumbPush() { return ThumbPushList<false>(); }
u32 ThumbPushLr() { return ThumbPushList<true>(); }
u32 ThumbPop() { return ThumbPopList<false>(); }
u32 ThumbPopPc() { return ThumbPopList<true>(); }

// STMIA stores the base's original value when it is the lowest listed
// register, else its written-back value.
u32 ThumbStmia() {
    const u32 op = ThumbOpcode;
    const u32 rb = (op >> 8) & 7;
    const u32 list = op & 0xFF;
    if (list == 0) [[unlikely]]
        return ThumbEmptyListTransfer(false, false, rb);
    const u32 count = RegisterCount(list);
    const u32 base = CurBank[rb];
    const u32 finalBase = base + 4 * count;
    const bool baseFirst = static_cast<u32>(std::countr_zero(list)) == rb;
    u32 address = base;
    ForEachListedUp(list, [&](u32 i) {
        Write32(address, i == rb ? (baseFirst ? base : finalBase) : CurBank[i]);
        address += 4;
    });
    CurBank[rb] = finalBase;
    ThumbFetchNext();
    return MultipleStoreCycles(finalBase, count);
}

// LDMIA reads word-aligned addresses; the base moves by four per word and
// keeps its low bits, unless it is in the list: then it keeps the loaded
// value.
u32 ThumbLdmia() {
    const u32 op = ThumbOpcode;
    const u32 rb = (op >> 8) & 7;
    const u32 list = op & 0xFF;
    if (list == 0) [[unlikely]]
        return ThumbEmptyListTransfer(true, false, rb);
    const u32 start = CurBank[rb];
    const u32 count = LoadLowRegisters(list, start);
    if (!(list & (1u << rb))) CurBank[rb] = start + 4 * count;
    ThumbFetchNext();
    return MultiTransferCycles(0, start + 4 * count, count);
}
