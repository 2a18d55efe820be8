// Busy-wait loops skipped exactly. A program that waits for the LCD, an
// interrupt or a key often spins in a short loop that only reads memory or
// I/O, compares and branches back: until the next event (an LCD or timer
// event, where interrupts, DMA and the LCD's registers change) every
// iteration reads the same values and leaves the same registers, so the
// fast run loop may add whole iterations' cycles at once instead of
// running them.
//
// The fast loop offers each taken branch back over a short body
// (kWaitLoopMaxArm, kWaitLoopMaxThumb) to TryWaitLoopSkip, unless the loop
// was found to be no wait in this frame. TryWaitLoopSkip runs iterations of
// the loop one instruction at a time, as the plain step does, and checks
// each before it runs: only data processing, loads and branches, r15 written by none
// but the branches, every load from memory that nothing but the CPU and
// the events change (work RAM, palette, VRAM, OAM, ROM, and I/O registers
// without a read hook, or KEYINPUT, which the front ends change only
// between frames). When an iteration ends back at the loop's first
// instruction with every register and the status as they were when it
// began, the next iteration does exactly the same (the same instructions
// on the same values, nothing written) and so does every one after it
// until an event: the loop adds the cycles of as many whole iterations as
// fit before the count passes the event limit, and the fast loop goes on
// with the next one, which runs normally, so the event pass comes at the
// same cycle and after the same instruction as without the skip. Nothing
// but the cycle count changes; no state is kept that a savestate would
// need.
#pragma once

#include <cstdint>

#include "core/types.h"

// A loop body (the branch back and the instructions from its target up to
// it) of at most this many instructions is tried. Waits are short (three to
// seven instructions as compilers build them, up to about ten without
// optimisation); the bound keeps the longer loops of real work from paying
// even the check of whether they are known to be no wait.
constexpr u32 kWaitLoopMaxArm = 8;
constexpr u32 kWaitLoopMaxThumb = 12;

// Loops are told apart by the host address of their branch's code, which
// the fast loop has at hand (the fetch pointer); mirrors of the same bytes
// share it.
using WaitLoopKey = uintptr_t;
inline WaitLoopKey WaitLoopKeyOf(const u8* fetchAfterBranch, u32 back) {
    return reinterpret_cast<WaitLoopKey>(fetchAfterBranch) + back;
}

struct WaitLoopUnit {
    // Off: the fast loop runs every iteration (the tests compare the two).
    bool Enabled = true;
    // Whole iterations added without running them, since start-up.
    u64 IterationsSkipped = 0;
    // The loops found not to be waits in this frame: the last one, then
    // 512 sets of two, the last found first. Emptied at the start of each
    // frame, so a loop whose code was replaced or whose values changed is
    // tried again.
    WaitLoopKey LastRejected = 0;
    WaitLoopKey Rejected[512][2] = {};
    bool AnyRejected = false;
};
extern WaitLoopUnit WaitLoops;

// The loop is worth trying (the skipping is on and the loop was not found
// to be no wait in this frame); else it becomes the last one rejected (so
// that with the skipping off a short loop costs what one that is no wait
// costs).
inline bool WaitLoopWorthTrying(WaitLoopKey key) {
    const WaitLoopKey* set = WaitLoops.Rejected[(key >> 1) & 511];
    if (WaitLoops.Enabled && set[0] != key && set[1] != key) return true;
    WaitLoops.LastRejected = key;
    WaitLoops.AnyRejected = true;
    return false;
}

// With the CPU state in the globals, just after the branch whose r15 was
// branchPc went back to the loop's first instruction, and `total` the
// fast loop's cycle count against `limit`: learns the loop and skips what
// it can (above). Returns the new count. The CPU may have run some
// instructions (each exactly as the step runs it), stopping after the one
// that passed the limit or changed the event limit, or before one that
// leaves the loop or that a wait does not run. When an instruction
// restarted the cycle count (CpuCyclesRestarted), CpuCycles holds the
// restarted count and the fast loop must end.
u32 TryWaitLoopSkipArm(u32 branchPc, WaitLoopKey key, u32 total, u32 limit);
u32 TryWaitLoopSkipThumb(u32 branchPc, WaitLoopKey key, u32 total, u32 limit);

// Empties the table of loops that are not waits (the start of a frame).
inline void ForgetRejectedWaitLoops() {
    if (!WaitLoops.AnyRejected) return;
    for (auto& set : WaitLoops.Rejected) set[0] = set[1] = 0;
    WaitLoops.LastRejected = 0;
    WaitLoops.AnyRejected = false;
}
