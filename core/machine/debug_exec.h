// Debug execution: the debug step function, the debug SWIs 0x50-0xFF that
// programs running under the emulator can call (text print, main-loop
// counter, four cycle profilers, numbered breakpoints), the PC breakpoint
// and the debugger's step commands.
#pragma once

#include "core/machine/scheduler.h"
#include "core/types.h"

constexpr u32 kNoBreakpoint = 0xFFFFFFFF;

// The debug execution's own state. Other units reach it through the
// functions below; tests read and set it directly.
struct DebugExecUnit {
    u8 SwisEnabled = 0;                // debug mode: SWI 0x50-0xFF are the debug interface
    u32 BreakpointAddr = kNoBreakpoint;  // survives resets and cartridge changes
    // A stop leaves the machine before the instruction that stopped it. Only
    // the next step, when it resumes right there, passes that instruction:
    // the PC breakpoint after a stop of either kind, a numbered-breakpoint
    // SWI after its own stop. Any other next step drops the latches, so a new
    // breakpoint's first hit always stops.
    u8 BreakLatch = 0;     // the PC breakpoint lets the next step pass at BreakLatchAddr
    u8 SwiBreakLatch = 0;  // the numbered breakpoint at BreakLatchAddr lets it pass
    u32 BreakLatchAddr = 0;
    // Set for the first instruction of a step that resumes at a numbered
    // breakpoint's stop; the first debug SWI of the step consumes it.
    u8 SwiResumeArmed = 0;
    u8 ProfilerMask = 0;          // bit n: profiler n runs
    u32 ProfilerCycles[4] = {};   // cycles since each profiler's start
    u16 LoopCallCount = 0;        // SWI 0x55 calls since the last loop statistic
    u8 LoopStatFrames = 0;        // frames since the last loop statistic
};
extern DebugExecUnit DebugExec;

// Debug SWIs on (debug mode) or off; the SWI handlers leave them to the
// debug step when on.
void SetDebugSwis(bool on);
bool DebugSwisEnabled();
void SetBreakpoint(u32 address);  // kNoBreakpoint clears it
u32 Breakpoint();

// Executes one instruction (and any debug SWIs before it) and returns its
// cycles; 0 requests a stop, and then nothing has executed. The step results
// (kStepDone, kStepStopped, kStepLimit) are the scheduler's.
u32 CpuStepDebug();
// Carries out the debug SWI held in the opcode register: 1 done and skipped,
// 0 stop with the SWI not executed.
u8 DebugSwi();
// 1: stop now at the PC breakpoint.
u8 CheckBreakpoint();
// Once per frame, when VBlank begins (debug mode only).
void LoopStatTick();
void ResetDebugState();

// Runs the machine until exactly one instruction has executed.
u32 StepInstruction();
// As StepInstruction, but a BL is followed until it returns.
u32 StepOver();
// Steps until the LCD begins a new line.
u32 RunToNextLine();
