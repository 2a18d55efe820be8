// ARM single data transfers: LDR, LDRB, STR, STRB, the halfword and signed
// transfers, and SWP/SWPB.
#include "core/cpu/arm_decode.h"
#include "core/cpu/cycle_rules.h"
#include "core/cpu/shifter.h"

// A load's cycles by the data address's wait states, priced by the PC.
u32 ArmLoadCycles(u32 address, u32 narrow) { return DataAccessWaits(address, narrow) + CostAt<Cost::ArmLoad>(CurBank[15]); }

namespace {

u32 ArmStoreCycles(u32 address, bool narrow) {
    return DataAccessWaits(address, narrow) + CostAt<Cost::ArmStore>(CurBank[15]);
}

enum class WordOp : u8 { Ldr, Ldrb, Str, Strb };
enum class HalfOp : u8 { Strh, Ldrh, Ldrsb, Ldrsh };

// Write-back happens before a loaded value is written, so a load into its
// own base keeps the loaded value. In the post-indexed forms a set W bit
// (LDRT and friends) changes nothing.
template <WordOp op, bool regOffset, bool pre, bool up>
u32 ArmSingleTransfer() {
    const u32 opcode = ArmOpcode;
    const u32 rn = (opcode >> 16) & 0xF;
    const u32 rd = (opcode >> 12) & 0xF;
    u32 offset;
    if (regOffset) {
        u32 unusedCarry = CarryIn();
        offset = ShiftImmOperand(opcode, unusedCarry);
    } else {
        offset = opcode & 0xFFF;
    }
    const u32 base = CurBank[rn];
    const u32 moved = up ? base + offset : base - offset;
    const u32 address = pre ? moved : base;
    const bool writeBack = !pre || (opcode & (1u << 21));
    const u32 finalBase = writeBack ? moved : base;

    if (op == WordOp::Str || op == WordOp::Strb) {
        // A stored r15 is the instruction's address + 12.
        const u32 value = CurBank[rd] + (rd == 15 ? 4 : 0);
        StoreValue(op == WordOp::Str ? Access::Word : Access::Byte, address, value);
        if (writeBack) CurBank[rn] = moved;
        const u32 cycles = ArmStoreCycles(finalBase, op == WordOp::Strb);
        ArmFetchNext();
        return cycles;
    }

    const u32 value = LoadValue(op == WordOp::Ldr ? Access::Word : Access::Byte, address);
    if (writeBack) CurBank[rn] = moved;
    CurBank[rd] = value;
    const u32 cycles = ArmLoadCycles(finalBase, op == WordOp::Ldrb);
    if (op == WordOp::Ldr && rd == 15)
        RefillPipeline();
    else
        ArmFetchNext();
    return cycles;
}

template <HalfOp op, bool immOffset, bool pre, bool up>
u32 ArmHalfwordTransfer() {
    const u32 opcode = ArmOpcode;
    const u32 rn = (opcode >> 16) & 0xF;
    const u32 rd = (opcode >> 12) & 0xF;
    const u32 offset = immOffset ? ((opcode >> 4) & 0xF0) | (opcode & 0xF) : CurBank[opcode & 0xF];
    const u32 base = CurBank[rn];
    const u32 moved = up ? base + offset : base - offset;
    const u32 address = pre ? moved : base;
    const bool writeBack = !pre || (opcode & (1u << 21));
    const u32 finalBase = writeBack ? moved : base;

    if (op == HalfOp::Strh) {
        StoreValue(Access::Half, address, CurBank[rd] + (rd == 15 ? 4 : 0));
        if (writeBack) CurBank[rn] = moved;
        const u32 cycles = ArmStoreCycles(finalBase, true);
        ArmFetchNext();
        return cycles;
    }

    constexpr Access access =
        op == HalfOp::Ldrh ? Access::Half : op == HalfOp::Ldrsb ? Access::SignedByte : Access::SignedHalf;
    const u32 value = LoadValue(access, address);
    if (writeBack) CurBank[rn] = moved;
    CurBank[rd] = value;
    const u32 cycles = ArmLoadCycles(finalBase, 1);
    ArmFetchNext();
    return cycles;
}

template <bool byte>
u32 ArmSwap() {
    const u32 opcode = ArmOpcode;
    const u32 address = CurBank[(opcode >> 16) & 0xF];
    const u32 source = CurBank[opcode & 0xF];
    u32 value;
    constexpr Access access = byte ? Access::Byte : Access::Word;
    value = LoadValue(access, address);
    StoreValue(access, address, source);
    CurBank[(opcode >> 12) & 0xF] = value;
    const u32 d = WaitStateOf(CurBank[(opcode >> 16) & 0xF]);
    const u32 n2 = 2 * WaitN(d);
    const u32 cycles = WaitBus16(d) ? n2 + 2 * WaitS(d) + CostAt<Cost::ArmSwap16>(CurBank[15])
                                    : n2 + CostAt<Cost::ArmSwap32>(CurBank[15]);
    ArmFetchNext();
    return cycles;
}

}  // namespace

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
