// ARM branches (B, BL, BX) and SWI.
#include "core/cpu/arm_decode.h"
#include "core/cpu/arm_inline.h"
#include "core/cpu/cycle_rules.h"
#include "core/machine/bios.h"
#include "core/machine/debug_exec.h"
#include "core/machine/log.h"

namespace {

template <bool link, bool back>
u32 ArmBranchTo() {
    const u32 pc = CurBank[15];
    if (link) {
        BranchLinkSeen = 1;
        CurBank[14] = pc - 4;
    }
    return BranchRefill<false>(arm_ops::BranchTarget<back>(ArmOpcode, pc), arm_ops::BranchCostAt(link ? pc - 4 : pc));
}

}  // namespace

u32 ArmBranch() { return ArmBranchTo<false, false>(); }
u32 ArmBranchBack() { return ArmBranchTo<false, true>(); }
u32 ArmBranchLink() { return ArmBranchTo<true, false>(); }
u32 ArmBranchLinkBack() { return ArmBranchTo<true, true>(); }

u32 ArmBranchExchange() {
    const u32 target = CurBank[ArmOpcode & 0xF];
    const u32 cycles = arm_ops::BranchExchangeCost(CurBank[15]);
    // Bit 0 chooses the state; the refill aligns the address to it. A return
    // that stays in ARM state refills as B does.
    if (!(target & 1)) {
        Cpsr &= ~kFlagT;
        return BranchRefill<false>(target, cycles);
    }
    CurBank[15] = target;
    Cpsr |= kFlagT;
    RefillPipeline();
    return cycles;
}

// SWI 0x50-0xFF is the emulator's debug interface: carried out by the debug
// step when debug SWIs are on, a no-op otherwise. Lower numbers enter the
// BIOS; a number the BIOS in place does not serve is logged and skipped so
// the program goes on.
u32 ArmSwi() {
    const u32 number = (ArmOpcode >> 16) & 0xFF;
    if (number >= 0x50) {
        if (DebugSwisEnabled()) return 0;
        ArmFetchNext();
        return 1;
    }
    if (BiosImage.IsSwiSupported(number)) {
        CallBiosSwi(number);
    } else {
        CoreLog(LogSwi, "SWI 0x%X (%s) not supported by this BIOS", number, BiosImageArea::SwiName(number));
        ArmFetchNext();
    }
    return CostAt<Cost::ArmSwi>(CurBank[15]);
}
