#include "core/cpu/cpu_step.h"
#include "core/machine/log.h"

// First version: every THUMB encoding is undecodable; the THUMB instruction
// set fills the table.
void ThumbInitTable() {
    for (InsnHandler& h : ThumbDecodeTable) h = ThumbUnknown;
}

u32 ThumbUnknown() {
    CoreLog(LogDbg, "Unknown thumb instruction");
    return 2;
}
