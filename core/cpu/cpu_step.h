// One-instruction step, the decode tables and the cycle vocabulary shared by
// every instruction handler.
#pragma once

#include "core/cpu/cpu_state.h"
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

// Wait-state descriptor: bit 31 always set, bit 8 16-bit bus, bits 4-7 N
// waits, bits 0-3 S waits. Fixed per region; WAITCNT is not consulted.
constexpr u32 kWaitRom = 0x80000131;
constexpr u32 kWaitEwram = 0x80000122;
constexpr u32 kWaitVideo = 0x80000100;
constexpr u32 kWaitFast = 0x80000000;
extern const u32 WaitStateByRegion[16];
inline u32 WaitStateOf(u32 address) { return WaitStateByRegion[(address >> 24) & 0xF]; }
inline u32 WaitN(u32 desc) { return (desc >> 4) & 0xF; }
inline u32 WaitS(u32 desc) { return desc & 0xF; }
inline bool WaitBus16(u32 desc) { return (desc & 0x100) != 0; }

enum PcClass : u8 { PcFast = 0, PcRom = 1, PcEwram = 2, PcOther = 3 };
extern const u8 PcClassByRegion[16];
inline PcClass PcRegionClass(u32 address) { return static_cast<PcClass>(PcClassByRegion[(address >> 24) & 0xF]); }

// Cost of a sequential fetch by the class of the address, one lookup by
// region: ARM fast 1, ROM 4, EWRAM 6, other 2; THUMB ROM 2, EWRAM 3, else 1.
inline constexpr u8 kArmFetchCostByRegion[16] = {1, 2, 6, 1, 1, 2, 2, 1, 4, 4, 4, 4, 4, 4, 2, 2};
inline constexpr u8 kThumbFetchCostByRegion[16] = {1, 1, 3, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 1, 1};
inline u32 ArmFetchCost(u32 address) { return kArmFetchCostByRegion[(address >> 24) & 0xF]; }
inline u32 ThumbFetchCost(u32 address) { return kThumbFetchCostByRegion[(address >> 24) & 0xF]; }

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
