// Placeholder bodies for the ARM handlers until the instruction set lands:
// each behaves like an undecodable word.
#include "core/cpu/arm_decode.h"

#define MIRELO_PENDING_ARM(name) \
    u32 Arm##name() { return ArmUnknown(); }
MIRELO_ARM_FORMS(MIRELO_PENDING_ARM)
#undef MIRELO_PENDING_ARM
