#include "core/machine/debug_exec.h"

#include "core/cpu/cpu_step.h"

u8 DebugSwiEnabled;
u32 BreakpointAddr = 0xFFFFFFFF;
u8 BranchLinkSeen;

// First version: the debug step runs the instruction like the fast step; the
// debug-execution unit fills this in.
u32 CpuStepDebug() { return CpuStepFast(); }
void LoopStatTick() {}
void ResetDebugState() {}
