// A stand-in instruction set for the interrupt and LCD tests: every ARM word
// in the cartridge and the BIOS is a plain "mov r0, r0", and every entry of
// the decode table runs one scripted handler. The handler records where it
// ran (with VCOUNT, DISPSTAT and the mode at that moment), performs the
// action that the test set for that address, and moves on with a fixed cost.
// So a test sees exactly which instruction ran before or after an interrupt,
// independent of the real instruction handlers, which TearDown puts back.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "core/types.h"
#include "tests/support/machine_fixture.h"

namespace scripted {

struct Step {
    u32 pc;
    u16 vcount;
    u16 dispstat;
    u32 mode;
    u32 lcdCountdown;  // cycles to the next LCD event when it first ran
    u32 count;  // consecutive runs at this address
};

using Action = std::function<void()>;

extern std::map<u32, Action> Actions;  // by instruction address
extern std::vector<Step> Trace;       // consecutive runs of one address collapse into one step
extern u64 Executed;
extern u32 CyclesPerInstruction;
// Called for every instruction before its action (per-instruction counting).
extern std::function<void()> OnEveryInstruction;

// Inside an action: continue at target instead of the next word.
void BranchTo(u32 target);
// Inside an action: the handler's "subs pc, lr, #4" (mode and status back
// from the SPSR, then on at lr - 4).
void ReturnFromIrq();
// Inside an action: this instruction repeats forever (a branch to itself).
void Spin();

// The addresses of the trace, for compact comparisons.
std::vector<u32> TracePcs();

constexpr u32 kRom = 0x08000000;
constexpr u32 kIrqVector = 0x18;
constexpr u32 kNop = 0xE1A00000;

}  // namespace scripted

class ScriptedCpuTest : public MachineTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Enables IRQs the usual way: IE, IME and the CPSR I bit clear.
    void EnableIrqs(u16 ie);
};
