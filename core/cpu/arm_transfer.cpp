// ARM single data transfers: LDR, LDRB, STR, STRB, the halfword and signed
// transfers, and SWP/SWPB.
#include <bit>

#include "core/cpu/arm_decode.h"
#include "core/cpu/shifter.h"
#include "core/cpu/cycle_rules.h"
#include "core/machine/memory.h"

// A load's cycles by the data address's wait states and the PC's class.
u32 ArmLoadCycles(u32 address, u32 narrow) {
    const u32 d = WaitStateOf(address);
    const u32 word16 = (!narrow && WaitBus16(d)) ? WaitS(d) + 1 : 0;
    return WaitN(d) + word16 + ByPcClass(CurBank[15], 3, 8, 8, 4);
}

namespace {

u32 ArmStoreCycles(u32 address, bool narrow) {
    const u32 d = WaitStateOf(address);
    const u32 word16 = (!narrow && WaitBus16(d)) ? WaitS(d) + 1 : 0;
    return WaitN(d) + word16 + ByPcClass(CurBank[15], 2, 7, 7, 3);
}

// A word read from an unaligned address comes back rotated so the addressed
// byte is in bits 7-0.
inline u32 ReadWordRotated(u32 address) {
    const u32 v = Read32(address);
    return std::rotr(v, static_cast<int>((address & 3) * 8));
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
        if (op == WordOp::Str)
            Write32(address, value);
        else
            Write8(address, static_cast<u8>(value));
        if (writeBack) CurBank[rn] = moved;
        const u32 cycles = ArmStoreCycles(finalBase, op == WordOp::Strb);
        ArmFetchNext();
        return cycles;
    }

    const u32 value = op == WordOp::Ldr ? ReadWordRotated(address) : Read8(address);
    if (writeBack) CurBank[rn] = moved;
    CurBank[rd] = value;
    const u32 cycles = ArmLoadCycles(finalBase, op == WordOp::Ldrb);
    if (op == WordOp::Ldr && rd == 15) {
        CurBank[15] &= ~3u;
        RefillPipeline();
    } else {
        ArmFetchNext();
    }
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
        Write16(address, static_cast<u16>(CurBank[rd] + (rd == 15 ? 4 : 0)));
        if (writeBack) CurBank[rn] = moved;
        const u32 cycles = ArmStoreCycles(finalBase, true);
        ArmFetchNext();
        return cycles;
    }

    u32 value;
    if (op == HalfOp::Ldrsb) {
        value = static_cast<u32>(static_cast<s32>(static_cast<s8>(Read8(address))));
    } else {
        const u32 half = Read16(address);
        if (op == HalfOp::Ldrh)
            // An odd address rotates the halfword: its low byte lands in bits 31-24.
            value = std::rotr(half, static_cast<int>((address & 1) * 8));
        else if (address & 1)
            // LDRSH from an odd address loads the addressed byte, sign-extended.
            value = static_cast<u32>(static_cast<s32>(static_cast<s8>(half >> 8)));
        else
            value = static_cast<u32>(static_cast<s32>(static_cast<s16>(half)));
    }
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
    if (byte) {
        value = Read8(address);
        Write8(address, static_cast<u8>(source));
    } else {
        value = ReadWordRotated(address);
        Write32(address, source);
    }
    CurBank[(opcode >> 12) & 0xF] = value;
    const u32 d = WaitStateOf(CurBank[(opcode >> 16) & 0xF]);
    const u32 n2 = 2 * WaitN(d);
    const u32 cycles = WaitBus16(d) ? n2 + 2 * WaitS(d) + ByPcClass(CurBank[15], 6, 11, 11, 7)
                                    : n2 + ByPcClass(CurBank[15], 4, 9, 9, 5);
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
