// One-instruction step, the decode tables and the cycle vocabulary shared by
// every instruction handler.
#pragma once

#include "core/cpu/cpu_state.h"
#include "core/cpu/cycle_costs.h"
#include "core/types.h"

// An instruction handler executes the instruction held in ArmOpcode or
// ThumbOpcode, advances the prefetch and returns the cycles it used. It
// returns 0 only when it did not execute the instruction (a debug SWI while
// debug SWIs are enabled) and left the PC where it was.
using InsnHandler = u32 (*)();

extern InsnHandler ArmDecodeTable[4096];
extern InsnHandler ThumbDecodeTable[1024];

inline u32 ArmDecodeIndex(u32 opcode) { return ((opcode >> 16) & 0xFF0) | ((opcode >> 4) & 0xF); }

// Condition pass table: bit f of ConditionPass[cond] is set when cond holds
// for the flag nibble f = Cpsr >> 28 (N, Z, C, V from bit 3 down).
extern const u16 ConditionPass[16];
inline bool ArmConditionTest(u32 cond, u32 cpsr) { return (ConditionPass[cond] >> (cpsr >> 28)) & 1; }

u32 CpuStepFast();
void BuildArmDecodeTable();
void ThumbInitTable();
u32 ArmUnknown();
u32 ThumbUnknown();

// Executes one instruction in the current state, fast-mode dispatch. Inline
// so the fast run loop carries the dispatch without a call.
inline u32 ExecuteOne() {
    if (Cpsr & kFlagT) return ThumbDecodeTable[ThumbOpcode >> 6]();
    const u32 op = ArmOpcode;
    if (ArmConditionTest(op >> 28, Cpsr)) return ArmDecodeTable[ArmDecodeIndex(op)]();
    ArmFetchNext();
    return SeqFetchCost;
}
