// Debug execution: the debug step function, the debug SWIs 0x50-0xFF that
// programs running under the emulator can call (text print, main-loop
// counter, four cycle profilers, numbered breakpoints), the PC breakpoint
// and the debugger's step commands.
#pragma once

#include "core/types.h"

extern u8 DebugSwiEnabled;
constexpr u32 kNoBreakpoint = 0xFFFFFFFF;
extern u32 BreakpointAddr;  // survives resets and cartridge changes
// Set to 1 by the ARM BL handlers and the second half of THUMB BL; step over
// clears and tests it.
extern u8 BranchLinkSeen;

// A stop leaves the machine before the instruction that stopped it. Only the
// next step, when it resumes right there, passes that instruction: the PC
// breakpoint after a stop of either kind, a numbered-breakpoint SWI after its
// own stop. Any other next step drops the latches, so a new breakpoint's first
// hit always stops.
extern u8 BreakLatch;     // the PC breakpoint lets the next step pass at BreakLatchAddr
extern u8 SwiBreakLatch;  // the numbered breakpoint at BreakLatchAddr lets it pass
extern u32 BreakLatchAddr;

extern u8 ProfilerMask;          // bit n: profiler n runs
extern u32 ProfilerCycles[4];    // cycles since each profiler's start
extern u16 LoopCallCount;        // SWI 0x55 calls since the last loop statistic
extern u8 LoopStatFrames;        // frames since the last loop statistic

// Executes one instruction (and any debug SWIs before it) and returns its
// cycles; 0 requests a stop, and then nothing has executed.
u32 CpuStepDebug();
// Carries out the debug SWI held in the opcode register: 1 done and skipped,
// 0 stop with the SWI not executed.
u8 DebugSwi();
// 1: stop now at the PC breakpoint.
u8 CheckBreakpoint();
// Once per frame, when VBlank begins (debug mode only).
void LoopStatTick();
void ResetDebugState();

// Results of the step commands.
enum : u32 {
    kStepDone = 0,     // the step completed
    kStepStopped = 1,  // a breakpoint or numbered breakpoint stopped it first
    kStepLimit = 2,    // a frame's worth of cycles passed first (a sleeping CPU, a call that does not return)
};
// Runs the machine until exactly one instruction has executed.
u32 StepInstruction();
// As StepInstruction, but a BL is followed until it returns.
u32 StepOver();
// Steps until the LCD begins a new line.
u32 RunToNextLine();
