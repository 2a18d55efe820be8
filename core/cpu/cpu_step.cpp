#include "core/cpu/cpu_step.h"

#include <array>
#include <utility>

#include "core/machine/log.h"

InsnHandler ThumbDecodeTable[1024];

InsnHandler ArmDispatchTable[16 * 4096];

namespace {
// An instruction under a condition other than AL: a failed test is the
// sequential fetch alone.
template <u32 cond>
u32 ArmConditional() {
    const u32 op = ArmOpcode;
    if (ArmConditionTest(cond, Cpsr)) return ArmDecodeTable[ArmDecodeIndex(op)]();
    ArmFetchNext();
    return SeqFetchCost;
}
template <u32... conds>
constexpr std::array<InsnHandler, 16> ConditionalHandlers(std::integer_sequence<u32, conds...>) {
    return {&ArmConditional<conds>...};
}
constexpr std::array<InsnHandler, 16> kConditional = ConditionalHandlers(std::make_integer_sequence<u32, 16>());
}  // namespace

void BuildArmDispatchTable() {
    for (u32 cond = 0; cond < 16; ++cond)
        for (u32 index = 0; index < 4096; ++index)
            ArmDispatchTable[(cond << 12) | index] = cond == 0xE ? ArmDecodeTable[index] : kConditional[cond];
}

u32 CpuStepFast() { return ExecuteOne(); }

// An undecodable word holds the PC: it is attempted again at the next step
// while the devices keep running, and an interrupt can still leave it.
u32 ArmUnknown() {
    CoreLog(LogDbg, "Unknown arm instruction");
    return 4;
}
