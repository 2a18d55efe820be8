#include "core/machine/wait_loop.h"

#include <cstring>

#include "core/cpu/arm_decode.h"
#include "core/cpu/arm_transfer_ops.h"
#include "core/cpu/cpu_state.h"
#include "core/cpu/cpu_step.h"
#include "core/cpu/thumb_decode.h"
#include "core/cpu/thumb_inline.h"
#include "core/machine/io.h"
#include "core/machine/scheduler.h"

WaitLoopUnit WaitLoops;

namespace {

// Iterations run to find the loop's fixed point before it counts as no
// wait: a register that one iteration copies from another which the one
// before loaded settles only after two.
constexpr u32 kLearningIterations = 3;

// A read of `size` bytes at address gives the same value, and changes
// nothing, until the next event. Work RAM, palette, VRAM and OAM change
// only by the CPU's writes and by DMA (which runs at events); ROM not at
// all, except for the EEPROM's data line, which moves on with every read.
// Of the I/O registers, those without a read hook change only at events
// (the LCD's flags and counter, IF, DMA and sound state) or by writes.
// The read hooks compute a value at the read (the timer counters) or
// change state (the DMA address registers), except KEYINPUT's, which asks
// the front end for the keys: every front end changes them between frames
// only (the machine runs a frame under the emulation lock, and the keypad
// test on the sound thread takes the lock too).
bool StableRead(u32 address, u32 size) {
    switch (address >> 24) {
        case 0x02: case 0x03: case 0x05: case 0x06: case 0x07:
        case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C:
            return true;
        case 0x0D:
            return (address & ~3u) != 0x0D000000;
        case 0x04: {
            const IoHook hook = IoReadHook[address & (kIoSize - 1) & ~(size - 1)];
            return hook == NoOp || hook == ReadKeyInputHook;
        }
        default:
            return false;  // BIOS (its reads depend on the PC), open bus, SRAM
    }
}

constexpr bool Between(ArmForm f, ArmForm first, ArmForm last) { return f >= first && f <= last; }
constexpr bool Between(ThumbForm f, ThumbForm first, ThumbForm last) { return f >= first && f <= last; }

// The held ARM instruction may run in a wait loop: a failed condition,
// data processing and loads that do not write r15 (a load of a stable
// address), B. Multiplies, status transfers, stores, swaps, block
// transfers, BL, BX and SWI do not.
bool ArmRunsInWait(u32 op, const u32* regs, u32 cpsr) {
    if (!ArmConditionTest(op >> 28, cpsr)) return true;
    const ArmForm form = ArmDecodeForm[ArmDecodeIndex(op)];
    const u32 rd = (op >> 12) & 0xF;
    if (Between(form, ArmForm::AndShImm, ArmForm::MvnSImm)) return rd != 15;
    if (form == ArmForm::Branch || form == ArmForm::BranchBack) return true;
    if (!Between(form, ArmForm::StrRegPreUp, ArmForm::LdrshImmPostDown) || !(op & (1u << 20))) return false;
    // A load: LDR, LDRB with an immediate or a shifted register offset;
    // LDRH, LDRSB, LDRSH with an immediate or a register offset.
    const bool pre = (op & (1u << 24)) != 0, up = (op & (1u << 23)) != 0;
    const bool writeBack = !pre || (op & (1u << 21));
    const u32 rn = (op >> 16) & 0xF;
    if (rd == 15 || (writeBack && rn == 15)) return false;
    u32 offset, size;
    if ((op & 0x0C000000) == 0x04000000) {
        offset = (op & (1u << 25)) ? arm_ops::WordOffset<true>(op, regs, cpsr) : arm_ops::WordOffset<false>(op, regs, cpsr);
        size = (op & (1u << 22)) ? 1 : 4;
    } else {
        offset = (op & (1u << 22)) ? arm_ops::HalfOffset<true>(op, regs) : arm_ops::HalfOffset<false>(op, regs);
        size = ((op >> 5) & 3) == 2 ? 1 : 2;  // LDRSB, else LDRH and LDRSH
    }
    const u32 base = regs[rn];
    const u32 moved = up ? base + offset : base - offset;
    return StableRead(pre ? moved : base, size);
}

// The held THUMB instruction may run in a wait loop: the register
// operations (no hi-register ADD or MOV into r15), the loads, ADD to PC or
// SP, B<cond> and B. Stores, block transfers, BX, BL and SWI do not.
bool ThumbRunsInWait(u32 op, const u32* regs) {
    using F = ThumbForm;
    const F form = ThumbDecodeForm[op >> 6];
    if (Between(form, F::LslImm, F::Mvn)) return true;
    if (Between(form, F::AddLoLo, F::AddHiHi) || Between(form, F::MovLoLo, F::MovHiHi))
        return !thumb_ops::WritesPc(op);
    if (Between(form, F::CmpLoLo, F::CmpHiHi) || Between(form, F::AddPc, F::SubSpImm)) return true;
    if (Between(form, F::Beq, F::Ble) || form == F::Branch) return true;
    switch (form) {
        case F::LdrPc: return StableRead(thumb_ops::LiteralAddress(op, regs[15]), 4);
        case F::LdrSp: return StableRead(thumb_ops::SpAddress(op, regs), 4);
        case F::LdsbReg: case F::LdrbReg: return StableRead(thumb_ops::RegOffsetAddress(op, regs), 1);
        case F::LdrhReg: case F::LdshReg: return StableRead(thumb_ops::RegOffsetAddress(op, regs), 2);
        case F::LdrReg: return StableRead(thumb_ops::RegOffsetAddress(op, regs), 4);
        case F::LdrImm: return StableRead(thumb_ops::ImmOffsetAddress<Access::Word>(op, regs), 4);
        case F::LdrhImm: return StableRead(thumb_ops::ImmOffsetAddress<Access::Half>(op, regs), 2);
        case F::LdrbImm: return StableRead(thumb_ops::ImmOffsetAddress<Access::Byte>(op, regs), 1);
        default: return false;
    }
}

void Reject(WaitLoopKey key) {
    WaitLoopKey* set = WaitLoops.Rejected[(key >> 1) & 511];
    set[1] = set[0];
    set[0] = key;
    WaitLoops.LastRejected = key;
    WaitLoops.AnyRejected = true;
}

template <bool thumb>
u32 TryWaitLoopSkip(u32 branchPc, WaitLoopKey key, u32 total, u32 limit) {
    constexpr u32 size = thumb ? 2 : 4;
    if (total > limit) return total;  // the branch itself passed the limit
    u32* const regs = CurBank;        // no instruction that runs here changes the mode
    const u32 head = regs[15];        // r15 at the loop's first instruction
    const u32 first = head - 2 * size, span = branchPc - head;
    for (u32 attempt = 0; attempt < kLearningIterations; ++attempt) {
        u32 before[16];
        std::memcpy(before, regs, sizeof before);
        const u32 cpsrBefore = Cpsr;
        const u32 start = total;
        do {
            const u32 at = regs[15] - 2 * size;
            if (at - first > span) return total;  // the loop was left: nothing to learn now
            const bool runs = thumb ? ThumbRunsInWait(ThumbOpcode, regs) : ArmRunsInWait(ArmOpcode, regs, Cpsr);
            if (!runs) {
                Reject(key);
                return total;
            }
            const u32 cycles = ExecuteOne();
            total += cycles;
            if (Scheduler.CpuCyclesRestarted) [[unlikely]] {
                Scheduler.CpuCycles += cycles;  // as the fast loop keeps a restart
                return total;
            }
            if (total > limit || Scheduler.EventLimit != limit) return total;
        } while (regs[15] != head);
        if (Cpsr == cpsrBefore && std::memcmp(before, regs, sizeof before) == 0) {
            // A fixed point: every further iteration until the event is this one.
            const u32 cycles = total - start;
            const u32 whole = (limit - total) / cycles;
            WaitLoops.IterationsSkipped += whole;
            return total + whole * cycles;
        }
    }
    Reject(key);
    return total;
}

}  // namespace

u32 TryWaitLoopSkipArm(u32 branchPc, WaitLoopKey key, u32 total, u32 limit) {
    return TryWaitLoopSkip<false>(branchPc, key, total, limit);
}
u32 TryWaitLoopSkipThumb(u32 branchPc, WaitLoopKey key, u32 total, u32 limit) {
    return TryWaitLoopSkip<true>(branchPc, key, total, limit);
}
