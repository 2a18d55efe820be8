// The CPU state the fast run loop keeps in host registers while it runs
// instructions inline (the held instruction, the fetch pointer, the status,
// the register file's address, the sequential fetch cost) and its cycle
// count and limit; written back to the globals before a handler runs and
// read again after.
#pragma once

#include "core/cpu/cpu_state.h"

template <bool thumb>
struct FastState {
    static constexpr u32 kSize = thumb ? 2 : 4;

    u32 op;
    u32 cpsr;
    u32 seq;
    u32 total;
    u32 limit;
    const u8* fetch;
    u32* regs;

    // From the globals; the count and the limit are the caller's.
    void Load() {
        op = thumb ? ThumbOpcode : ArmOpcode;
        fetch = FetchPtr;
        cpsr = Cpsr;
        regs = CurBank;
        seq = SeqFetchCost;
    }
    void Store() const {
        if constexpr (thumb)
            ThumbOpcode = static_cast<u16>(op);
        else
            ArmOpcode = op;
        FetchPtr = fetch;
        Cpsr = cpsr;
    }

    // The sequential fetch that ends an instruction that does not branch,
    // without and with its cycles.
    void Advance() {
        op = thumb ? LoadLe16(fetch) : LoadLe32(fetch);
        fetch += kSize;
        regs[15] += kSize;
    }
    void Next() {
        Advance();
        total += seq;
    }

    // A branch that keeps the instruction set, as BranchRefill: false, with
    // nothing changed, when the target is outside the region of the last
    // refill (the handler then takes the general refill).
    bool Jump(u32 target, u32 cycles) {
        target &= ~(kSize - 1);
        const u8* block = RefillRegionBlock(target);
        if (!block) [[unlikely]]
            return false;
        CodeBlock = block;
        op = thumb ? LoadLe16(block) : LoadLe32(block);
        fetch = block + kSize;
        regs[15] = target + 2 * kSize;
        total += cycles;
        return true;
    }
};
