#include "core/cpu/cpu_step.h"

#include "core/machine/log.h"

InsnHandler ThumbDecodeTable[1024];

namespace {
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
}  // namespace

const u16 ConditionPass[16] = {
    BuildConditionMask(0),  BuildConditionMask(1),  BuildConditionMask(2),  BuildConditionMask(3),
    BuildConditionMask(4),  BuildConditionMask(5),  BuildConditionMask(6),  BuildConditionMask(7),
    BuildConditionMask(8),  BuildConditionMask(9),  BuildConditionMask(10), BuildConditionMask(11),
    BuildConditionMask(12), BuildConditionMask(13), BuildConditionMask(14), BuildConditionMask(15),
};

u32 CpuStepFast() { return ExecuteOne(); }

// An undecodable word holds the PC: it is attempted again at the next step
// while the devices keep running, and an interrupt can still leave it.
u32 ArmUnknown() {
    CoreLog(LogDbg, "Unknown arm instruction");
    return 4;
}
