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
constexpr u16 BuildConditionMask(u32 cond) {
    u16 mask = 0;
    for (u32 f = 0; f < 16; ++f) {
        const bool n = f & 8, z = f & 4, c = f & 2, v = f & 1;
        bool pass = false;
        switch (cond) {
            case 0x0: pass = z; break;
            case 0x1: pass = !z; break;
            case 0x2: pass = c; break;
            case 0x3: pass = !c; break;
            case 0x4: pass = n; break;
            case 0x5: pass = !n; break;
            case 0x6: pass = v; break;
            case 0x7: pass = !v; break;
            case 0x8: pass = c && !z; break;
            case 0x9: pass = !c || z; break;
            case 0xA: pass = n == v; break;
            case 0xB: pass = n != v; break;
            case 0xC: pass = !z && n == v; break;
            case 0xD: pass = z || n != v; break;
            case 0xE: pass = true; break;
            default: pass = false; break;  // NV never executes
        }
        if (pass) mask = static_cast<u16>(mask | (1u << f));
    }
    return mask;
}
inline constexpr u16 ConditionPass[16] = {
    BuildConditionMask(0),  BuildConditionMask(1),  BuildConditionMask(2),  BuildConditionMask(3),
    BuildConditionMask(4),  BuildConditionMask(5),  BuildConditionMask(6),  BuildConditionMask(7),
    BuildConditionMask(8),  BuildConditionMask(9),  BuildConditionMask(10), BuildConditionMask(11),
    BuildConditionMask(12), BuildConditionMask(13), BuildConditionMask(14), BuildConditionMask(15),
};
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
