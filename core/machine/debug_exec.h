// Debug execution: the debug step function, debug SWIs, the PC breakpoint,
// profilers and stepping.
#pragma once

#include "core/types.h"

extern u8 DebugSwiEnabled;
extern u32 BreakpointAddr;
// Set to 1 by the ARM BL handlers and the second half of THUMB BL; step over
// clears and tests it.
extern u8 BranchLinkSeen;

u32 CpuStepDebug();
void LoopStatTick();
void ResetDebugState();
