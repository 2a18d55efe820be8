#include "tests/cpu/random_blocks.h"

#include "core/machine/lcd.h"
#include "core/machine/renderer.h"
#include "core/machine/scheduler.h"

namespace random_blocks {

u32 Pick(Rng& rng, u32 count) { return std::uniform_int_distribution<u32>(0, count - 1)(rng); }
u32 Between(Rng& rng, u32 low, u32 high) { return std::uniform_int_distribution<u32>(low, high)(rng); }

bool Chance(Rng& rng, u32 percent) { return Pick(rng, 100) < percent; }

u32 StartValue(Rng& rng) {
    static constexpr u32 kEdges[] = {0, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 1, 0x80000001, 0xFFFFFFFE, 0x7FFFFFFE};
    static constexpr u32 kAmounts[] = {0, 1, 31, 32, 33, 255, 0x100, 0x120, 0xFFFFFF01, 0x8000001F};
    const u32 kind = Pick(rng, 20);
    if (kind < 7) return kEdges[Pick(rng, std::size(kEdges))];
    if (kind < 10) return kAmounts[Pick(rng, std::size(kAmounts))];
    return static_cast<u32>(rng());
}

u32 CodeBytes(const Code& code) {
    u32 bytes = 0;
    for (const Insn& i : code) bytes += i.thumb ? 2 : 4;
    return bytes;
}
void PutArm(Code& code, u32 word) { code.push_back({word, false}); }
void PutThumb(Code& code, u32 half) { code.push_back({half, true}); }

namespace {

// A shift amount for a shift by register: 0, 1-31, 32, 33 and more, 255.
u32 ShiftAmount(Rng& rng) {
    switch (Pick(rng, 5)) {
        case 0: return 0;
        case 1: return Between(rng, 1, 31);
        case 2: return 32;
        case 3: return Between(rng, 33, 254);
        default: return 255;
    }
}

// ---- Generation context ----

// Where the block runs (stores into its own code need the address), the
// registers a subroutine body must keep (its return address), and whether
// calls may nest (they may not: a call inside a body would lose the
// return address).
struct Context {
    u32 address = 0;
    u32 keep = 0;  // bit n: rn must not be written
    bool inSubroutine = false;
};
Context Ctx;

// ---- Memory the blocks reach ----

// An address for an access of `extent` bytes: in work RAM most of the time,
// often through a mirror (up to the last ones, 0x03FFxxxx and 0x02FFxxxx),
// else in another region's window, or in the cartridge for loads; the low
// bits are random, so word and halfword accesses are often unaligned. Block
// transfers stay in the windows of memory (none in I/O).
u32 Target(Rng& rng, u32 extent, bool load, bool blockTransfer) {
    const u32 kind = Pick(rng, 100);
    if (load && !blockTransfer && kind < 8) return 0x08000000 + Pick(rng, 0x400);
    u32 w;
    if (kind < 70)
        w = Pick(rng, kWorkRamWindows);
    else
        w = kWorkRamWindows + Pick(rng, blockTransfer ? 3 : 4);
    const Window& window = kWindows[w];
    const u32 size = window.size < extent ? extent : window.size;
    u32 address = window.start + Pick(rng, size - extent + 1);
    if (w >= kWorkRamWindows) return address;
    const bool iwram = address >> 24 == 0x03;
    const u32 mirrors = iwram ? 0x200 : 0x40;  // copies in the 16 MB region
    const u32 stride = iwram ? 0x8000 : 0x40000;
    switch (Pick(rng, 4)) {
        case 0: return address;
        case 1: return address + (mirrors - 1) * stride;
        default: return address + Pick(rng, mirrors) * stride;
    }
}

// ---- ARM ----

u32 ArmCondition(Rng& rng) { return Chance(rng, 40) ? 14 : Pick(rng, 15); }
u32 LowRegister(Rng& rng) { return Pick(rng, 15); }                            // r0-r14
u32 SourceRegister(Rng& rng) { return Chance(rng, 12) ? 15 : Pick(rng, 15); }  // r15 too
// A register the code may write: r0-r14 less the kept ones.
u32 Dest(Rng& rng) {
    for (;;) {
        const u32 r = Pick(rng, 15);
        if (!(Ctx.keep >> r & 1)) return r;
    }
}

// LDR r, [pc]; B over the word; the word.
void ArmLiteral(Code& code, u32 r, u32 value) {
    PutArm(code, 0xE59F0000u | (r << 12));
    PutArm(code, 0xEA000000u);
    PutArm(code, value);
}

// One data-processing instruction (after a MOV that sets the shift amount,
// sometimes, when operand 2 is shifted by a register).
void ArmDataProcessing(Rng& rng, Code& code) {
    const u32 cond = ArmCondition(rng);
    const u32 op = Pick(rng, 16);
    const bool compare = op >= 8 && op <= 11;  // TST TEQ CMP CMN: always S, no Rd
    const bool move = op == 13 || op == 15;    // MOV MVN: no Rn
    const u32 s = compare || Chance(rng, 50) ? 1 : 0;
    const u32 rd = compare ? 0 : Dest(rng);
    const u32 rn = move ? 0 : SourceRegister(rng);
    u32 operand;
    switch (Pick(rng, 3)) {
        case 0: {  // rotated immediate
            operand = (1u << 25) | (Pick(rng, 16) << 8) | Pick(rng, 256);
            break;
        }
        case 1: {  // shift by immediate; #0 is LSL #0, LSR #32, ASR #32, RRX
            const u32 amount = Chance(rng, 30) ? 0 : Between(rng, 1, 31);
            operand = (amount << 7) | (Pick(rng, 4) << 5) | SourceRegister(rng);
            break;
        }
        default: {  // shift by register
            const u32 rs = Dest(rng);
            if (Chance(rng, 50)) PutArm(code, 0xE3A00000u | (rs << 12) | ShiftAmount(rng));  // MOV rs, #amount
            operand = (rs << 8) | (Pick(rng, 4) << 5) | (1u << 4) | SourceRegister(rng);
            break;
        }
    }
    PutArm(code, (cond << 28) | (op << 21) | (s << 20) | (rn << 16) | (rd << 12) | operand);
}

// MUL, MLA and the four long multiplies, with and without S; the destination
// differs from Rm (and RdHi from RdLo), as the processor requires.
void ArmMultiply(Rng& rng, Code& code) {
    const u32 cond = ArmCondition(rng);
    const u32 s = Pick(rng, 2);
    const u32 rm = LowRegister(rng), rs = LowRegister(rng);
    u32 rd = Dest(rng);
    while (rd == rm) rd = Dest(rng);
    if (Chance(rng, 40)) {
        const u32 accumulate = Pick(rng, 2);
        PutArm(code, (cond << 28) | (accumulate << 21) | (s << 20) | (rd << 16) | (LowRegister(rng) << 12) | (rs << 8) |
                         0x90u | rm);
        return;
    }
    u32 rdLo = Dest(rng);
    while (rdLo == rm || rdLo == rd) rdLo = Dest(rng);
    const u32 signedAccumulate = Pick(rng, 4);  // UMULL UMLAL SMULL SMLAL
    PutArm(code, (cond << 28) | 0x00800000u | (signedAccumulate << 21) | (s << 20) | (rd << 16) | (rdLo << 12) |
                     (rs << 8) | 0x90u | rm);
}

// MRS rd, CPSR, or MSR CPSR_f from a register or a rotated immediate.
void ArmStatus(Rng& rng, Code& code) {
    const u32 cond = ArmCondition(rng);
    switch (Pick(rng, 3)) {
        case 0: PutArm(code, (cond << 28) | 0x010F0000u | (Dest(rng) << 12)); break;
        case 1: PutArm(code, (cond << 28) | 0x0128F000u | LowRegister(rng)); break;
        default: PutArm(code, (cond << 28) | 0x0328F000u | (Pick(rng, 16) << 8) | Pick(rng, 256)); break;
    }
}

// MSR CPSR_c, #imm: any mode bits (the values outside the seven modes use
// the undefined mode's bank), ARM state, interrupts still masked. User mode
// may not write the control byte: there it changes nothing. Not in a
// subroutine, whose return address is in the bank's lr.
void ArmModeChange(Rng& rng, Code& code) {
    PutArm(code, (ArmCondition(rng) << 28) | 0x0321F000u | kFlagI | kFlagF | Pick(rng, 32));
}

// LDR rd, [pc], #1 to 3: the write-back moves r15 on by the offset without
// a branch, so the data-processing instructions after it read r15 with its
// low bits set, while the fetch goes on from the aligned address; then a B
// to the next instruction, whose target is aligned again. Nothing in between
// loads through r15 (its literals would come rotated).
void ArmPcLowBits(Rng& rng, Code& code) {
    PutArm(code, (ArmCondition(rng) << 28) | 0x049F0000u | (Dest(rng) << 12) | Between(rng, 1, 3));
    const u32 between = Between(rng, 1, 3);
    for (u32 i = 0; i < between; ++i) ArmDataProcessing(rng, code);
    PutArm(code, 0xEAFFFFFFu);
}

// Operand 2 of a register-offset transfer as the shifter forms it, the
// carry taken as clear for RRX (with the carry set the address moves by
// 0x80000000, out of the memory map, which both sides must also agree on).
u32 ShiftedIndex(u32 value, u32 type, u32 amount) {
    switch (type) {
        case 0: return value << amount;
        case 1: return amount ? value >> amount : 0;
        case 2: return amount ? static_cast<u32>(static_cast<int32_t>(value) >> amount) : (value >> 31 ? ~0u : 0);
        default: return amount ? (value >> amount) | (value << (32 - amount)) : value >> 1;
    }
}

// A value for an index register: small, an edge, or anything.
u32 IndexValue(Rng& rng) { return Chance(rng, 50) ? Pick(rng, 0x100) : StartValue(rng); }

// One load or store: LDR STR LDRB STRB with an immediate or a register
// offset under any shift, LDRH STRH LDRSB LDRSH with an immediate or a
// register offset, pre- or post-indexed, up or down, with or without
// write-back, the base set just before so the address lands on a target.
// Rd is never r15 for loads (that would be a branch); a store of r15 now
// and then. Sometimes the base is r15 itself (no write-back), reading the
// code nearby, or Rn is Rd.
void ArmSingleTransfer(Rng& rng, Code& code) {
    const u32 cond = ArmCondition(rng);
    const bool halfwordForm = Chance(rng, 40);
    u32 sh = 0;  // halfword form: 1 H, 2 SB, 3 SH
    bool load = Chance(rng, 55);
    bool byte = false;
    if (halfwordForm) {
        sh = load ? Between(rng, 1, 3) : 1;
    } else {
        byte = Chance(rng, 40);
    }
    const u32 width = halfwordForm ? (sh == 2 ? 1 : 2) : (byte ? 1 : 4);
    const u32 rd = load ? Dest(rng) : (Chance(rng, 6) ? 15 : LowRegister(rng));

    if (load && Chance(rng, 10)) {  // PC-relative: the code nearby
        const u32 up = Pick(rng, 2), offset = Pick(rng, 0x40);
        if (halfwordForm)
            PutArm(code, (cond << 28) | 0x015F0090u | (up << 23) | (rd << 12) | ((offset >> 4) << 8) | (sh << 5) |
                             (offset & 15));
        else
            PutArm(code, (cond << 28) | 0x051F0000u | (up << 23) | (byte ? 1u << 22 : 0) | (rd << 12) | offset);
        return;
    }

    const bool pre = Chance(rng, 65);
    const u32 writeBack = pre && Chance(rng, 45) ? 1 : 0;
    const u32 up = Pick(rng, 2);
    u32 rn = Chance(rng, 15) ? rd : Dest(rng);
    if (rn == 15 || (Ctx.keep >> rn & 1)) rn = Dest(rng);
    const bool registerOffset = Chance(rng, 50);
    u32 rm = 0, offsetBits = 0, offset = 0;
    if (registerOffset) {
        do rm = Dest(rng);
        while (rm == rn);
        const u32 value = IndexValue(rng);
        if (halfwordForm) {
            offset = value;
            offsetBits = rm;
        } else {
            const u32 type = Pick(rng, 4);
            const u32 amount = Chance(rng, 30) ? 0 : Between(rng, 1, 31);
            offset = ShiftedIndex(value, type, amount);
            offsetBits = (1u << 25) | (amount << 7) | (type << 5) | rm;
        }
        ArmLiteral(code, rm, value);
    } else if (halfwordForm) {
        offset = Pick(rng, 256);
        offsetBits = (1u << 22) | ((offset >> 4) << 8) | (offset & 15);
    } else {
        offset = Chance(rng, 70) ? Pick(rng, 0x100) : Pick(rng, 0x1000);
        offsetBits = offset;
    }
    const u32 target = Target(rng, width, load, false);
    const u32 base = !pre ? target : up ? target - offset : target + offset;
    if (rd != rn && rd != rm && rd != 15 && !(Ctx.keep >> rd & 1) && !load && Chance(rng, 50))
        ArmLiteral(code, rd, static_cast<u32>(rng()));
    ArmLiteral(code, rn, base);
    const u32 fields = (cond << 28) | ((pre ? 1u : 0) << 24) | (up << 23) | (writeBack << 21) |
                       ((load ? 1u : 0) << 20) | (rn << 16) | (rd << 12);
    if (halfwordForm)
        PutArm(code, fields | 0x90u | (sh << 5) | offsetBits);
    else
        PutArm(code, fields | 0x04000000u | (byte ? 1u << 22 : 0) | offsetBits);
}

// LDM or STM in any of the four directions, with or without write-back,
// within one window; r15 only in the stored lists.
void ArmBlockTransfer(Rng& rng, Code& code) {
    const bool load = Chance(rng, 50);
    const u32 rn = Dest(rng);
    u32 list = 0;
    while (list == 0)
        for (u32 r = 0; r < 16; ++r)
            if (r != rn && Chance(rng, 30) && !(load && (r == 15 || (Ctx.keep >> r & 1)))) list |= 1u << r;
    const u32 count = static_cast<u32>(__builtin_popcount(list));
    const u32 lowest = Target(rng, 4 * count, false, true);
    const u32 pre = Pick(rng, 2), up = Pick(rng, 2);
    const u32 base = up ? lowest - (pre ? 4 : 0) : lowest + 4 * count - (pre ? 0 : 4);
    ArmLiteral(code, rn, base);
    PutArm(code, (ArmCondition(rng) << 28) | 0x08000000u | (pre << 24) | (up << 23) | (Pick(rng, 2) << 21) |
                     ((load ? 1u : 0) << 20) | (rn << 16) | list);
}

// Branches that skip the next few units of code, their offsets filled in
// when the code they skip is there.
struct ForwardBranches {
    struct Pending {
        size_t index;
        u32 at;     // byte offset of the branch
        u32 units;  // units still to skip
    };
    std::vector<Pending> pending;

    void Add(const Code& code, u32 units) {
        pending.push_back({code.size() - 1, CodeBytes(code) - (code.back().thumb ? 2u : 4u), units});
    }
    // The unit just made: the branches whose last skipped unit it was land here.
    void UnitDone(Code& code) {
        for (Pending& p : pending)
            if (p.units > 0 && --p.units == 0) Land(code, p);
        std::erase_if(pending, [](const Pending& p) { return p.units == 0; });
    }
    void LandAll(Code& code) {
        for (Pending& p : pending) Land(code, p);
        pending.clear();
    }
    static void Land(Code& code, Pending& p) {
        Insn& branch = code[p.index];
        const u32 target = CodeBytes(code);
        if (branch.thumb) {
            const u32 offset = (target - p.at - 4) / 2;
            branch.value |= (branch.value >> 12) == 0xD ? offset & 0xFF : offset & 0x7FF;
        } else {
            branch.value |= ((target - p.at - 8) / 4) & 0xFFFFFF;
        }
        p.units = 0;
    }
};

void ArmSegment(Rng& rng, Code& code, u32 length);
void ThumbSegment(Rng& rng, Code& code, u32 length);

// What follows a call: the B over the subroutine, where it returns to; the
// subroutine, a few random units that keep lr; its return, BX LR or MOV PC,
// LR.
void Subroutine(Rng& rng, Code& code, bool thumb) {
    const size_t over = code.size();
    const u32 overAt = CodeBytes(code);
    if (thumb)
        PutThumb(code, 0xE000);
    else
        PutArm(code, 0xEA000000u);
    const Context saved = Ctx;
    Ctx.keep |= 1u << 14;
    Ctx.inSubroutine = true;
    if (thumb)
        ThumbSegment(rng, code, Between(rng, 1, 8));
    else
        ArmSegment(rng, code, Between(rng, 1, 8));
    Ctx = saved;
    const bool exchange = Chance(rng, 50);
    if (thumb)
        PutThumb(code, exchange ? 0x4770u : 0x46F7u);
    else
        PutArm(code, exchange ? 0xE12FFF1Eu : 0xE1A0F00Eu);
    const u32 after = CodeBytes(code);
    code[over].value |= thumb ? ((after - overAt - 4) / 2) & 0x7FF : ((after - overAt - 8) / 4) & 0xFFFFFF;
}

// BL<cond> to a subroutine just after the B over it.
void ArmCall(Rng& rng, Code& code) {
    PutArm(code, (ArmCondition(rng) << 28) | 0x0B000000u);  // to the word after the next
    Subroutine(rng, code, false);
}

// ADD r, pc, #4n; BX r: to the word after n branches to themselves, in
// ARM state still.
void ArmJumpArm(Rng& rng, Code& code) {
    const u32 r = Dest(rng), skipped = Pick(rng, 3);
    PutArm(code, 0xE28F0000u | (r << 12) | (4 * skipped));
    PutArm(code, 0xE12FFF10u | r);  // always taken: the words skipped are branches to themselves
    for (u32 i = 0; i < skipped; ++i) PutArm(code, 0xEAFFFFFE);
}

// LDR pc from the word after it (through r15 or a base register), which
// holds the address of the instruction after the word: a branch, which the
// handlers take even where the address is in work RAM.
void ArmLoadPc(Rng& rng, Code& code) {
    if (Chance(rng, 50)) {
        PutArm(code, 0xE51FF004u);  // LDR pc, [pc, #-4]
    } else {
        const u32 rb = Dest(rng);
        ArmLiteral(code, rb, Ctx.address + CodeBytes(code) + 12 + 4);
        PutArm(code, 0xE590F000u | (rb << 16));  // LDR pc, [rb]
    }
    PutArm(code, Ctx.address + CodeBytes(code) + 4);
}

// A STR or STRB a few instructions ahead into the block's own code (in work
// RAM), which turns a MOV ri, #a into a MOV rj, #b (or, by its low byte, a
// MOV ri, #b) before it runs.
void ArmRewriteAhead(Rng& rng, Code& code) {
    const u32 rb = Dest(rng);
    u32 rv = Dest(rng);
    while (rv == rb) rv = Dest(rng);
    const u32 replacement = 0xE3A00000u | (Dest(rng) << 12) | Pick(rng, 256);
    const size_t baseWord = code.size() + 2;
    ArmLiteral(code, rb, 0);
    ArmLiteral(code, rv, replacement);
    PutArm(code, (ArmCondition(rng) << 28) | 0x05800000u | (Chance(rng, 30) ? 1u << 22 : 0) | (rb << 16) | (rv << 12));
    const u32 between = Between(rng, 2, 4);
    for (u32 i = 0; i < between; ++i) ArmDataProcessing(rng, code);
    code[baseWord].value = Ctx.address + CodeBytes(code);
    PutArm(code, 0xE3A00000u | (Dest(rng) << 12) | Pick(rng, 256));
}

// length instructions of ARM code in units; the branches stay inside.
void ArmSegment(Rng& rng, Code& code, u32 length) {
    const size_t first = code.size();
    ForwardBranches branches;
    const bool rewritable = Ctx.address >> 24 < 0x08;
    while (code.size() - first < length) {
        const u32 kind = Pick(rng, 100);
        if (kind < 8) {  // B<cond> over 1-3 units
            PutArm(code, (ArmCondition(rng) << 28) | 0x0A000000u);
            branches.Add(code, Between(rng, 1, 3));
            continue;
        }
        if (kind < 16) {
            ArmMultiply(rng, code);
        } else if (kind < 22) {
            ArmStatus(rng, code);
        } else if (kind < 44) {
            ArmSingleTransfer(rng, code);
        } else if (kind < 48) {
            ArmBlockTransfer(rng, code);
        } else if (kind < 52 && !Ctx.inSubroutine) {
            branches.LandAll(code);
            ArmCall(rng, code);
        } else if (kind < 55) {
            ArmJumpArm(rng, code);
        } else if (kind < 57 && rewritable && !Ctx.inSubroutine) {
            ArmRewriteAhead(rng, code);
        } else if (kind < 59) {
            ArmLoadPc(rng, code);
        } else if (kind < 61 && !Ctx.inSubroutine) {
            ArmModeChange(rng, code);
        } else if (kind < 64) {
            ArmPcLowBits(rng, code);
        } else {
            ArmDataProcessing(rng, code);
        }
        branches.UnitDone(code);
    }
    branches.LandAll(code);
}

// ---- THUMB ----

u32 ThumbLow(Rng& rng) { return Pick(rng, 8); }

void ThumbMoveAmount(Rng& rng, Code& code, u32 rs) {
    PutThumb(code, 0x2000u | (rs << 8) | ShiftAmount(rng));  // MOVS rs, #amount
}

// LDR r, [pc, #n]; B over the word; the word (after a halfword of padding
// where the word would be unaligned).
void ThumbLiteral(Code& code, u32 r, u32 value) {
    const u32 at = CodeBytes(code);  // the code starts on a word boundary
    const u32 word = (at + 4 + 3) & ~3u;
    PutThumb(code, 0x4800u | (r << 8) | ((word - ((at + 4) & ~3u)) / 4));
    PutThumb(code, 0xE000u | ((word + 4 - (at + 2) - 4) / 2));
    while (CodeBytes(code) < word) PutThumb(code, 0xE7FE);
    PutThumb(code, value & 0xFFFF);
    PutThumb(code, value >> 16);
}

// Hi-register ADD, CMP and MOV on any registers, reading r15 but never
// writing it (nor a kept register).
u32 ThumbHiRegister(Rng& rng) {
    const u32 op = Pick(rng, 3);
    const u32 rd = op == 1 ? Pick(rng, 16) : Dest(rng);
    const u32 rs = Chance(rng, 20) ? 15 : Pick(rng, 15);
    return 0x4400u | (op << 8) | ((rd >> 3) << 7) | ((rs >> 3) << 6) | ((rs & 7) << 3) | (rd & 7);
}

// One load or store: the eight register-offset forms, the immediate-offset
// word, byte and halfword forms, SP-relative (SP set first) and PC-relative
// (the code nearby); the base set just before so the address lands on a
// target.
void ThumbSingleTransfer(Rng& rng, Code& code) {
    const u32 rd = ThumbLow(rng);
    const u32 form = Pick(rng, 100);
    if (form < 10) {  // LDR rd, [pc, #imm8 * 4]
        PutThumb(code, 0x4800u | (rd << 8) | Pick(rng, 32));
        return;
    }
    if (form < 50) {  // STR STRH STRB LDRSB LDR LDRH LDRB LDRSH rd, [rb, ro]
        const u32 op = Pick(rng, 8);
        const bool load = op >= 3;
        const u32 width = op == 0 || op == 4 ? 4 : op == 1 || op == 5 || op == 7 ? 2 : 1;
        const u32 rb = Chance(rng, 15) ? rd : ThumbLow(rng);
        u32 ro = ThumbLow(rng);
        while (ro == rb) ro = ThumbLow(rng);
        const u32 index = IndexValue(rng);
        ThumbLiteral(code, ro, index);
        ThumbLiteral(code, rb, Target(rng, width, load, false) - index);
        PutThumb(code, 0x5000u | (op << 9) | (ro << 6) | (rb << 3) | rd);
        return;
    }
    // STR LDR STRB LDRB STRH LDRH rd, [rb, #imm5 * width]
    if (form < 85) {
        const u32 kind = Pick(rng, 3);  // word, byte, halfword
        const bool load = Chance(rng, 55);
        const u32 width = kind == 0 ? 4 : kind == 1 ? 1 : 2;
        const u32 imm = Pick(rng, 32);
        const u32 rb = Chance(rng, 15) ? rd : ThumbLow(rng);
        ThumbLiteral(code, rb, Target(rng, width, load, false) - imm * width);
        const u32 opcode = kind == 2 ? 0x8000u : 0x6000u | (kind << 12);
        PutThumb(code, opcode | ((load ? 1u : 0) << 11) | (imm << 6) | (rb << 3) | rd);
        return;
    }
    // STR LDR rd, [sp, #imm8 * 4]; SP set through a low register
    const bool load = Chance(rng, 55);
    const u32 imm = Pick(rng, 256);
    u32 r = ThumbLow(rng);
    ThumbLiteral(code, r, Target(rng, 4, load, false) - imm * 4);
    PutThumb(code, 0x4685u | (r << 3));  // MOV sp, r
    PutThumb(code, 0x9000u | ((load ? 1u : 0) << 11) | (rd << 8) | imm);
}

// PUSH (with lr sometimes), POP (low registers), LDMIA and STMIA, within
// one window.
void ThumbBlockTransfer(Rng& rng, Code& code) {
    const u32 kind = Pick(rng, 4);  // PUSH POP STMIA LDMIA
    const u32 rb = ThumbLow(rng);
    u32 list = 0;
    while (list == 0)
        for (u32 r = 0; r < 8; ++r)
            if ((kind < 2 || r != rb) && Chance(rng, 35)) list |= 1u << r;
    const bool withLr = kind == 0 && Chance(rng, 40);
    const u32 count = static_cast<u32>(__builtin_popcount(list)) + (withLr ? 1 : 0);
    const u32 lowest = Target(rng, 4 * count, false, true);
    if (kind < 2) {
        const u32 r = ThumbLow(rng);
        ThumbLiteral(code, r, kind == 0 ? lowest + 4 * count : lowest);
        PutThumb(code, 0x4685u | (r << 3));  // MOV sp, r
        PutThumb(code, (kind == 0 ? 0xB400u : 0xBC00u) | (withLr ? 0x100u : 0) | list);
    } else {
        ThumbLiteral(code, rb, lowest);
        PutThumb(code, (kind == 2 ? 0xC000u : 0xC800u) | (rb << 8) | list);
    }
}

// BL (both halves) to a subroutine just after the B over it.
void ThumbCall(Rng& rng, Code& code) {
    PutThumb(code, 0xF000);
    PutThumb(code, 0xF801);  // to the halfword after the next
    Subroutine(rng, code, true);
}

// MOV r, pc; ADDS r, #(odd); BX r: to the halfword after n branches to
// themselves, in THUMB state still.
void ThumbJumpThumb(Rng& rng, Code& code) {
    const u32 r = ThumbLow(rng), skipped = Pick(rng, 3);
    PutThumb(code, 0x4678u | r);
    PutThumb(code, 0x3000u | (r << 8) | (3 + 2 * skipped));
    PutThumb(code, 0x4700u | (r << 3));
    for (u32 i = 0; i < skipped; ++i) PutThumb(code, 0xE7FE);
}

// A STRH or STRB a few instructions ahead into the block's own code (in
// work RAM), which turns a MOVS ri, #a into a MOVS rj, #b (or, by its low
// byte, a MOVS ri, #b) before it runs.
void ThumbRewriteAhead(Rng& rng, Code& code) {
    const u32 rb = ThumbLow(rng);
    u32 rv = ThumbLow(rng);
    while (rv == rb) rv = ThumbLow(rng);
    const u32 replacement = 0x2000u | (ThumbLow(rng) << 8) | Pick(rng, 256);
    ThumbLiteral(code, rb, 0);
    const size_t baseLow = code.size() - 2;
    ThumbLiteral(code, rv, replacement);
    PutThumb(code, (Chance(rng, 30) ? 0x7000u : 0x8000u) | (rb << 3) | rv);
    const u32 between = Between(rng, 3, 5);
    for (u32 i = 0; i < between; ++i)  // ADD SUB register or #imm3
        PutThumb(code, 0x1800u | (Pick(rng, 4) << 9) | (Pick(rng, 8) << 6) | (ThumbLow(rng) << 3) | ThumbLow(rng));
    const u32 address = Ctx.address + CodeBytes(code);
    code[baseLow].value = address & 0xFFFF;
    code[baseLow + 1].value = address >> 16;
    PutThumb(code, 0x2000u | (ThumbLow(rng) << 8) | Pick(rng, 256));
}

// length instructions of THUMB code in units; the branches stay inside.
void ThumbSegment(Rng& rng, Code& code, u32 length) {
    const size_t first = code.size();
    ForwardBranches branches;
    const bool rewritable = Ctx.address >> 24 < 0x08;
    while (code.size() - first < length) {
        const u32 kind = Pick(rng, 100);
        if (kind < 9) {  // B<cond> or B over 1-3 units
            PutThumb(code, Chance(rng, 80) ? 0xD000u | (Pick(rng, 14) << 8) : 0xE000u);
            branches.Add(code, Between(rng, 1, 3));
            continue;
        }
        if (kind < 17) {  // LSL LSR ASR #imm5
            PutThumb(code, (Pick(rng, 3) << 11) | (Pick(rng, 32) << 6) | (ThumbLow(rng) << 3) | ThumbLow(rng));
        } else if (kind < 25) {  // ADD SUB register or #imm3
            PutThumb(code, 0x1800u | (Pick(rng, 4) << 9) | (Pick(rng, 8) << 6) | (ThumbLow(rng) << 3) | ThumbLow(rng));
        } else if (kind < 33) {  // MOV CMP ADD SUB #imm8
            PutThumb(code, 0x2000u | (Pick(rng, 4) << 11) | (ThumbLow(rng) << 8) | Pick(rng, 256));
        } else if (kind < 55) {  // the sixteen ALU operations
            const u32 op = Pick(rng, 16);
            const u32 rs = ThumbLow(rng);
            u32 rd = ThumbLow(rng);
            if (op == 13)  // MUL: Rd differs from Rm
                while (rd == rs) rd = ThumbLow(rng);
            const bool shiftByRegister = op == 2 || op == 3 || op == 4 || op == 7;
            if (shiftByRegister && Chance(rng, 50)) ThumbMoveAmount(rng, code, rs);
            PutThumb(code, 0x4000u | (op << 6) | (rs << 3) | rd);
        } else if (kind < 62) {
            PutThumb(code, ThumbHiRegister(rng));
        } else if (kind < 65) {  // ADD rd, PC or SP, #imm8 * 4
            PutThumb(code, 0xA000u | (Pick(rng, 2) << 11) | (ThumbLow(rng) << 8) | Pick(rng, 256));
        } else if (kind < 67) {  // ADD SP, #+-imm7 * 4
            PutThumb(code, 0xB000u | Pick(rng, 256));
        } else if (kind < 87) {
            ThumbSingleTransfer(rng, code);
        } else if (kind < 91) {
            ThumbBlockTransfer(rng, code);
        } else if (kind < 95 && !Ctx.inSubroutine) {
            branches.LandAll(code);
            ThumbCall(rng, code);
        } else if (kind < 97) {
            ThumbJumpThumb(rng, code);
        } else if (rewritable && !Ctx.inSubroutine) {
            branches.LandAll(code);
            ThumbRewriteAhead(rng, code);
        } else {
            PutThumb(code, ThumbHiRegister(rng));
        }
        branches.UnitDone(code);
    }
    branches.LandAll(code);
}

// ---- Blocks ----

// ARM to THUMB: ADD r, pc, #1 (the next word but one, bit 0 set); BX r.
void SwitchToThumb(Rng& rng, Code& code) {
    const u32 r = LowRegister(rng);
    PutArm(code, 0xE28F0001u | (r << 12));
    PutArm(code, 0xE12FFF10u | r);
}

// THUMB to ARM: ADD r, pc, #4 (a word address past the BX); BX r; then
// branches to themselves up to that word, which never run.
void SwitchToArm(Rng& rng, Code& code) {
    const u32 r = ThumbLow(rng);
    const u32 at = CodeBytes(code);  // the code starts on a word boundary
    PutThumb(code, 0xA001u | (r << 8));
    PutThumb(code, 0x4700u | (r << 3));
    const u32 target = ((at + 4) & ~3u) + 4;
    while (CodeBytes(code) < target) PutThumb(code, 0xE7FE);
}

}  // namespace

Block MakeBlock(BlockKind kind, u32 seed, u32 address) {
    Rng rng(seed);
    Ctx = Context{address};
    Block b;
    b.seed = seed;
    if (kind == BlockKind::Mixed) {
        bool thumb = Chance(rng, 50);
        const u32 pieces = Between(rng, 2, 6);
        for (u32 piece = 0; piece < pieces; ++piece) {
            if (piece > 0) {
                if (thumb)
                    SwitchToArm(rng, b.code);
                else
                    SwitchToThumb(rng, b.code);
                thumb = !thumb;
            }
            if (thumb)
                ThumbSegment(rng, b.code, Between(rng, 10, 40));
            else
                ArmSegment(rng, b.code, Between(rng, 10, 40));
        }
    } else if (kind == BlockKind::Thumb) {
        ThumbSegment(rng, b.code, Between(rng, 40, 200));
    } else {
        ArmSegment(rng, b.code, Between(rng, 40, 200));
    }
    if (b.code.back().thumb)
        PutThumb(b.code, 0xE7FE);  // B .
    else
        PutArm(b.code, 0xEAFFFFFE);
    for (u32& r : b.regs) r = StartValue(rng);
    b.nzcv = Pick(rng, 16);
    // Banked r8-r14 in FIQ mode, banked r13-r14 in the others.
    static constexpr u32 kModes[] = {ModeUser, ModeFiq, ModeIrq, ModeSupervisor, ModeSystem};
    b.mode = kModes[Pick(rng, std::size(kModes))];
    return b;
}

u32 WindowAddress(size_t i) {
    for (const Window& w : kWindows) {
        if (i < w.size) return w.start + static_cast<u32>(i);
        i -= w.size;
    }
    return 0;
}

FrameEnds Ends;

u32 EndFrameSoon() {
    Lcd.FrameDone = 1;
    const u32 next = Between(Ends.rng, 1, 40);
    Ends.issued += next;
    return next;
}

u32 RandomBlockTest::Place(const Block& b, u32 address) {
    std::vector<u8> bytes;
    for (const Insn& insn : b.code)
        for (u32 i = 0; i < (insn.thumb ? 2u : 4u); ++i) bytes.push_back(static_cast<u8>(insn.value >> (8 * i)));
    if (address >> 24 >= 0x08)
        Insert(bytes);
    else
        for (size_t i = 0; i < bytes.size(); ++i) HostPtr(address)[i] = bytes[i];
    return address + static_cast<u32>(bytes.size()) - (b.code.back().thumb ? 2 : 4);
}

void RandomBlockTest::Start(const Block& b, u32 address) {
    SetCpuMode(b.mode | kFlagI | kFlagF | (b.StartsInThumb() ? kFlagT : 0) | (b.nzcv << 28));
    // Every bank holds the block's registers (the banked ones told apart by
    // the bank), so a mode change finds the same values in every run.
    for (u32 bank = 0; bank < 6; ++bank) {
        for (u32 i = 0; i < 15; ++i) RegBanks[bank][i] = b.regs[i] ^ (i >= 8 ? bank * 0x11111111u : 0);
        Spsr[bank] = bank == 0 ? 0u : u32{ModeSystem};
    }
    for (u32 i = 0; i < 15; ++i) CurBank[i] = b.regs[i];
    CurBank[15] = address;
    RefillPipeline();
}

void RandomBlockTest::FillWindows(u32 seed) {
    Rng rng(seed ^ 0x3E3E3E3Eu);
    auto word = [&rng] {
        static constexpr u32 kRegions[] = {0x02, 0x03, 0x05, 0x06, 0x07, 0x08};
        if (!Chance(rng, 25)) return static_cast<u32>(rng());
        return (kRegions[Pick(rng, std::size(kRegions))] << 24) | Pick(rng, 0x1000);
    };
    for (const Window& w : kWindows) {
        if (w.start >> 24 == 0x04) {
            for (u32 i = 0; i < w.size; i += 2) Write16(w.start + i, static_cast<u16>(rng()));
        } else {
            u8* host = HostPtr(w.start);
            for (u32 i = 0; i < w.size; i += 4) StoreLe32(host + i, word());
        }
    }
    RebuildPaletteCopy();  // the renderer's copy follows palette RAM
}

void RandomBlockTest::StartFrameEnds(const Block& b) {
    Ends.rng.seed(b.seed ^ 0x5EED5EEDu);  // a stream apart from the block's
    Ends.issued = Between(Ends.rng, 1, 40);
    testing_support::ArmRecordingLcdEvent(Ends.issued);
    Lcd.EventFn = EndFrameSoon;
}

}  // namespace random_blocks
