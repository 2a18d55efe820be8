#include "core/cpu/cpu_step.h"

#include "core/machine/log.h"

InsnHandler ThumbDecodeTable[1024];

u32 CpuStepFast() { return ExecuteOne(); }

// An undecodable word holds the PC: it is attempted again at the next step
// while the devices keep running, and an interrupt can still leave it.
u32 ArmUnknown() {
    CoreLog(LogDbg, "Unknown arm instruction");
    return 4;
}
