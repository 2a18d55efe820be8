// Debug execution: the debug step function, debug SWIs, the PC breakpoint,
// profilers and stepping.
#pragma once

#include "core/types.h"

extern u8 DebugSwiEnabled;
extern u32 BreakpointAddr;

u32 CpuStepDebug();
void LoopStatTick();
void ResetDebugState();
