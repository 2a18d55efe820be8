// ARM single data transfers: LDR, LDRB, STR, STRB, the halfword and signed
// transfers, and SWP/SWPB.
#include "core/cpu/arm_decode.h"
#include "core/cpu/arm_transfer_ops.h"
#include "core/cpu/cycle_rules.h"
#include "core/cpu/shifter.h"

// A load's cycles by the data address's wait states, priced by the PC.
u32 ArmLoadCycles(u32 address, u32 narrow) { return arm_ops::LoadCyclesAt(address, narrow, CurBank[15]); }

namespace {

using namespace arm_ops;

// The transfers that TransferInPlace leaves: other regions, r15 as the data
// register. A stored r15 is the instruction's address + 12; a loaded word
// r15 branches.
template <Access access, bool load>
[[gnu::noinline]] u32 ArmTransferAny(Addressing a) {
    if (!load) {
        // r15 reads as the instruction's address + 8 while it executes, so a stored r15 needs 4
        // more: an STR at 0x08000100 sees 0x08000108 and stores 0x0800010C.
        StoreValue(access, a.address, CurBank[a.rd] + (a.rd == 15 ? 4 : 0));
        // Written back only after the store has read Rd, so a store whose Rd is also its base
        // writes the old base value.
        if (a.writeBack) CurBank[a.rn] = a.moved;
        // Priced before ArmFetchNext, because the cost depends on the r15 this instruction ran
        // with.
        const u32 cycles = StoreCyclesAt(a.finalBase, IsNarrow(access), CurBank[15]);
        ArmFetchNext();
        return cycles;
    }
    const u32 value = LoadValue(access, a.address);
    if (a.writeBack) CurBank[a.rn] = a.moved;
    CurBank[a.rd] = value;
    // Both registers are read after the load has landed: with Rd = r15 the PC that sets the price
    // is the loaded value.
    const u32 cycles = LoadCyclesAt(CurBank[a.rn], IsNarrow(access), CurBank[15]);
    // Only a word load branches. The refill aligns the target by the current T bit, so bit 0 of
    // the loaded word does not switch to THUMB. A narrower load into r15 just leaves its value
    // there and fetches on.
    if (access == Access::Word && a.rd == 15)
        RefillPipeline();
    else
        ArmFetchNext();
    return cycles;
}

template <Access access, bool load>
inline u32 ArmTransfer(const Addressing& a) {
    const u32 cycles = TransferInPlace<access, load>(a, CurBank);
    // 0 means "not done here" and comes with registers and memory untouched, so the general path
    // can start over from the same Addressing.
    if (cycles == 0) [[unlikely]]
        return ArmTransferAny<access, load>(a);
    ArmFetchNext();
    return cycles;
}

// The addressing mode is fixed per instantiation; only the W bit is still read from the opcode.
// For 0xE5B10004 (LDR r0, [r1, #4]!) with r1 = 0x03000000, address and moved are both 0x03000004;
// the post-indexed form would load from 0x03000000 and write back the same moved value.
template <WordOp op, bool regOffset, bool pre, bool up>
u32 ArmSingleTransfer() {
    const u32 opcode = ArmOpcode;
    return ArmTransfer<AccessOf(op), IsLoad(op)>(
        AddressingOf<pre, up>(opcode, CurBank, WordOffset<regOffset>(opcode, CurBank, Cpsr)));
}

// The second flag has the opposite sense to ArmSingleTransfer's: true selects the immediate, whose
// 8 bits are split in the opcode. 0xE1D102B4 gives 0x20 | 0x4 = 0x24.
template <HalfOp op, bool immOffset, bool pre, bool up>
u32 ArmHalfwordTransfer() {
    const u32 opcode = ArmOpcode;
    return ArmTransfer<AccessOf(op), op != HalfOp::Strh>(
        AddressingOf<pre, up>(opcode, CurBank, HalfOffset<immOffset>(opcode, CurBank)));
}

template <bool byte>
u32 ArmSwap() {
    const u32 opcode = ArmOpcode;
    const u32 address = CurBank[(opcode >> 16) & 0xF];
    // Address and source are both taken before any write, so Rd may be the same register as Rm or
    // Rn: SWP r0, r0, [r1] stores the old r0 and then receives the old memory word.
    const u32 source = CurBank[opcode & 0xF];
    u32 value;
    constexpr Access access = byte ? Access::Byte : Access::Word;
    value = LoadValue(access, address);
    StoreValue(access, address, source);
    CurBank[(opcode >> 12) & 0xF] = value;
    // Rn is read again after Rd was written, so when the two are the same register the waits are
    // those of the loaded value, as for a load into its own base.
    const u32 d = WaitStateOf(CurBank[(opcode >> 16) & 0xF]);
    // Doubled for the two data accesses, the read and the write.
    const u32 n2 = 2 * WaitN(d);
    const u32 cycles = WaitBus16(d) ? n2 + 2 * WaitS(d) + CostAt<Cost::ArmSwap16>(CurBank[15])
                                    : n2 + CostAt<Cost::ArmSwap32>(CurBank[15]);
    ArmFetchNext();
    return cycles;
}

}  // namespace

// Reg or Imm, Pre or Post and Up or Down in a handler's name map to the three flags in that order.
// The eight names must match those MIRELO_ARM_TRANSFER_FORMS lists, since the declarations come
// from there.
#define MIRELO_WORD_TRANSFER(name, op)                                                       \
    u32 Arm##name##RegPreUp() { return ArmSingleTransfer<WordOp::op, true, true, true>(); }     \
    u32 Arm##name##RegPreDown() { return ArmSingleTransfer<WordOp::op, true, true, false>(); }  \
    u32 Arm##name##RegPostUp() { return ArmSingleTransfer<WordOp::op, true, false, true>(); }   \
    u32 Arm##name##RegPostDown() { return ArmSingleTransfer<WordOp::op, true, false, false>(); }\
    u32 Arm##name##ImmPreUp() { return ArmSingleTransfer<WordOp::op, false, true, true>(); }    \
    u32 Arm##name##ImmPreDown() { return ArmSingleTransfer<WordOp::op, false, true, false>(); } \
    u32 Arm##name##ImmPostUp() { return ArmSingleTransfer<WordOp::op, false, false, true>(); }  \
    u32 Arm##name##ImmPostDown() { return ArmSingleTransfer<WordOp::op, false, false, false>(); }
MIRELO_WORD_TRANSFER(Ldr, Ldr)
MIRELO_WORD_TRANSFER(Ldrb, Ldrb)
MIRELO_WORD_TRANSFER(Str, Str)
MIRELO_WORD_TRANSFER(Strb, Strb)
#undef MIRELO_WORD_TRANSFER

#define MIRELO_HALF_TRANSFER(name, op)                                                         \
    u32 Arm##name##RegPreUp() { return ArmHalfwordTransfer<HalfOp::op, false, true, true>(); }    \
    u32 Arm##name##RegPreDown() { return ArmHalfwordTransfer<HalfOp::op, false, true, false>(); } \
    u32 Arm##name##RegPostUp() { return ArmHalfwordTransfer<HalfOp::op, false, false, true>(); }  \
    u32 Arm##name##RegPostDown() { return ArmHalfwordTransfer<HalfOp::op, false, false, false>(); }\
    u32 Arm##name##ImmPreUp() { return ArmHalfwordTransfer<HalfOp::op, true, true, true>(); }     \
    u32 Arm##name##ImmPreDown() { return ArmHalfwordTransfer<HalfOp::op, true, true, false>(); }  \
    u32 Arm##name##ImmPostUp() { return ArmHalfwordTransfer<HalfOp::op, true, false, true>(); }   \
    u32 Arm##name##ImmPostDown() { return ArmHalfwordTransfer<HalfOp::op, true, false, false>(); }
MIRELO_HALF_TRANSFER(Strh, Strh)
MIRELO_HALF_TRANSFER(Ldrh, Ldrh)
MIRELO_HALF_TRANSFER(Ldrsb, Ldrsb)
MIRELO_HALF_TRANSFER(Ldrsh, Ldrsh)
#undef MIRELO_HALF_TRANSFER

u32 ArmSwp() { return ArmSwap<false>(); }
u32 ArmSwpb() { return ArmSwap<true>(); }
