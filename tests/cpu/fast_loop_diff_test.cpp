// The fast run loop against single steps: seeded random blocks of straight
// ARM and THUMB code (every data-processing form, multiplies, status moves,
// short forward branches) run once through RunFrame and once one instruction
// at a time from the same start. The frame is ended after a few random
// cycles again and again, so the fast loop leaves and re-enters the block in
// the middle; at every such stop the registers, the CPSR, the held
// instruction and the cycles run must equal those single steps reach at the
// same instruction. A failure names the seed, the differing values and the
// instructions run since the last stop that agreed.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/disasm/disasm.h"
#include "core/machine/lcd.h"
#include "core/machine/scheduler.h"
#include "tests/cpu/cpu_fixture.h"

namespace {

using Rng = std::mt19937;

u32 Pick(Rng& rng, u32 count) { return std::uniform_int_distribution<u32>(0, count - 1)(rng); }
u32 Between(Rng& rng, u32 low, u32 high) { return std::uniform_int_distribution<u32>(low, high)(rng); }
bool Chance(Rng& rng, u32 percent) { return Pick(rng, 100) < percent; }

// A start value for a register: an edge of the carry and overflow rules, a
// shift amount around 32 in the low byte (with or without higher bits), or
// anything.
u32 StartValue(Rng& rng) {
    static constexpr u32 kEdges[] = {0, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 1, 0x80000001, 0xFFFFFFFE, 0x7FFFFFFE};
    static constexpr u32 kAmounts[] = {0, 1, 31, 32, 33, 255, 0x100, 0x120, 0xFFFFFF01, 0x8000001F};
    const u32 kind = Pick(rng, 20);
    if (kind < 7) return kEdges[Pick(rng, std::size(kEdges))];
    if (kind < 10) return kAmounts[Pick(rng, std::size(kAmounts))];
    return static_cast<u32>(rng());
}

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

// Instructions in order, each in its own state (the state changes only
// through the BX sequences a mixed block holds).
struct Insn {
    u32 value;
    bool thumb;
};
using Code = std::vector<Insn>;
void PutArm(Code& code, u32 word) { code.push_back({word, false}); }
void PutThumb(Code& code, u32 half) { code.push_back({half, true}); }

struct Block {
    u32 seed = 0;
    Code code;  // the last instruction is a branch to itself
    u32 regs[15] = {};
    u32 nzcv = 0;
    u32 mode = ModeSystem;
    bool StartsInThumb() const { return code.front().thumb; }
};

// ---- ARM ----

u32 ArmCondition(Rng& rng) { return Chance(rng, 40) ? 14 : Pick(rng, 15); }
u32 LowRegister(Rng& rng) { return Pick(rng, 15); }                            // r0-r14
u32 SourceRegister(Rng& rng) { return Chance(rng, 12) ? 15 : Pick(rng, 15); }  // r15 too

// One data-processing instruction (after a MOV that sets the shift amount,
// sometimes, when operand 2 is shifted by a register).
void ArmDataProcessing(Rng& rng, Code& code) {
    const u32 cond = ArmCondition(rng);
    const u32 op = Pick(rng, 16);
    const bool compare = op >= 8 && op <= 11;  // TST TEQ CMP CMN: always S, no Rd
    const bool move = op == 13 || op == 15;    // MOV MVN: no Rn
    const u32 s = compare || Chance(rng, 50) ? 1 : 0;
    const u32 rd = compare ? 0 : LowRegister(rng);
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
            const u32 rs = LowRegister(rng);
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
    u32 rd = LowRegister(rng);
    while (rd == rm) rd = LowRegister(rng);
    if (Chance(rng, 40)) {
        const u32 accumulate = Pick(rng, 2);
        PutArm(code, (cond << 28) | (accumulate << 21) | (s << 20) | (rd << 16) | (LowRegister(rng) << 12) | (rs << 8) |
                         0x90u | rm);
        return;
    }
    u32 rdLo = LowRegister(rng);
    while (rdLo == rm || rdLo == rd) rdLo = LowRegister(rng);
    const u32 signedAccumulate = Pick(rng, 4);  // UMULL UMLAL SMULL SMLAL
    PutArm(code, (cond << 28) | 0x00800000u | (signedAccumulate << 21) | (s << 20) | (rd << 16) | (rdLo << 12) |
                     (rs << 8) | 0x90u | rm);
}

// MRS rd, CPSR, or MSR CPSR_f from a register or a rotated immediate.
void ArmStatus(Rng& rng, Code& code) {
    const u32 cond = ArmCondition(rng);
    switch (Pick(rng, 3)) {
        case 0: PutArm(code, (cond << 28) | 0x010F0000u | (LowRegister(rng) << 12)); break;
        case 1: PutArm(code, (cond << 28) | 0x0128F000u | LowRegister(rng)); break;
        default: PutArm(code, (cond << 28) | 0x0328F000u | (Pick(rng, 16) << 8) | Pick(rng, 256)); break;
    }
}

// length instructions of ARM code; the branches stay inside.
void ArmSegment(Rng& rng, Code& code, u32 length) {
    const size_t first = code.size();
    while (code.size() - first < length) {
        const u32 kind = Pick(rng, 100);
        const u32 left = length - static_cast<u32>(code.size() - first) - 1;  // instructions a branch may skip
        if (kind < 8 && left >= 1) {
            // B<cond> over 1-3 instructions: offset = skipped - 1
            const u32 skip = Between(rng, 1, left < 3 ? left : 3);
            PutArm(code, (ArmCondition(rng) << 28) | 0x0A000000u | (skip - 1));
        } else if (kind < 20) {
            ArmMultiply(rng, code);
        } else if (kind < 28) {
            ArmStatus(rng, code);
        } else {
            ArmDataProcessing(rng, code);
        }
    }
}

// ---- THUMB ----

u32 ThumbLow(Rng& rng) { return Pick(rng, 8); }

void ThumbMoveAmount(Rng& rng, Code& code, u32 rs) {
    PutThumb(code, 0x2000u | (rs << 8) | ShiftAmount(rng));  // MOVS rs, #amount
}

// Hi-register ADD, CMP and MOV on any registers, reading r15 but never
// writing it.
u32 ThumbHiRegister(Rng& rng) {
    const u32 op = Pick(rng, 3);
    const u32 rd = op == 1 ? Pick(rng, 16) : Pick(rng, 15);
    const u32 rs = Chance(rng, 20) ? 15 : Pick(rng, 15);
    return 0x4400u | (op << 8) | ((rd >> 3) << 7) | ((rs >> 3) << 6) | ((rs & 7) << 3) | (rd & 7);
}

// length instructions of THUMB code; the branches stay inside.
void ThumbSegment(Rng& rng, Code& code, u32 length) {
    const size_t first = code.size();
    while (code.size() - first < length) {
        const u32 left = length - static_cast<u32>(code.size() - first) - 1;
        const u32 kind = Pick(rng, 100);
        if (kind < 10 && left >= 1) {
            // B<cond> or B over 1-3 instructions: offset = skipped - 1
            const u32 skip = Between(rng, 1, left < 3 ? left : 3);
            if (Chance(rng, 80))
                PutThumb(code, 0xD000u | (Pick(rng, 14) << 8) | (skip - 1));
            else
                PutThumb(code, 0xE000u | (skip - 1));
        } else if (kind < 22) {  // LSL LSR ASR #imm5
            PutThumb(code, (Pick(rng, 3) << 11) | (Pick(rng, 32) << 6) | (ThumbLow(rng) << 3) | ThumbLow(rng));
        } else if (kind < 34) {  // ADD SUB register or #imm3
            PutThumb(code, 0x1800u | (Pick(rng, 4) << 9) | (Pick(rng, 8) << 6) | (ThumbLow(rng) << 3) | ThumbLow(rng));
        } else if (kind < 46) {  // MOV CMP ADD SUB #imm8
            PutThumb(code, 0x2000u | (Pick(rng, 4) << 11) | (ThumbLow(rng) << 8) | Pick(rng, 256));
        } else if (kind < 80) {  // the sixteen ALU operations
            const u32 op = Pick(rng, 16);
            const u32 rs = ThumbLow(rng);
            u32 rd = ThumbLow(rng);
            if (op == 13)  // MUL: Rd differs from Rm
                while (rd == rs) rd = ThumbLow(rng);
            const bool shiftByRegister = op == 2 || op == 3 || op == 4 || op == 7;
            if (shiftByRegister && Chance(rng, 50)) ThumbMoveAmount(rng, code, rs);
            PutThumb(code, 0x4000u | (op << 6) | (rs << 3) | rd);
        } else if (kind < 92) {
            PutThumb(code, ThumbHiRegister(rng));
        } else if (kind < 96) {  // ADD rd, PC or SP, #imm8 * 4
            PutThumb(code, 0xA000u | (Pick(rng, 2) << 11) | (ThumbLow(rng) << 8) | Pick(rng, 256));
        } else {  // ADD SP, #+-imm7 * 4
            PutThumb(code, 0xB000u | Pick(rng, 256));
        }
    }
}

// ---- Blocks ----

u32 CodeBytes(const Code& code) {
    u32 bytes = 0;
    for (const Insn& i : code) bytes += i.thumb ? 2 : 4;
    return bytes;
}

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

enum class BlockKind { Arm, Thumb, Mixed };

// A block of 40-200 instructions, the mixed kind in 2-6 pieces that switch
// between the two states, ending in a branch to itself.
Block MakeBlock(BlockKind kind, u32 seed) {
    Rng rng(seed);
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

// ---- Running ----

// The LCD event that ends the frame after a random number of cycles, so the
// fast loop stops at random points in the block. CyclesIssued adds up the
// countdowns handed to the scheduler: the cycles the CPU has run are then
// CyclesIssued - LcdCountdown + CpuCycles.
Rng EventRng;
u32 CyclesIssued;
u32 EndFrameSoon() {
    Lcd.FrameDone = 1;
    const u32 next = Between(EventRng, 1, 40);
    CyclesIssued += next;
    return next;
}

const char* const kRegisterNames[16] = {"r0", "r1", "r2",  "r3",  "r4",  "r5", "r6", "r7",
                                        "r8", "r9", "r10", "r11", "r12", "sp", "lr", "pc"};

// The CPU between two instructions: registers, status, the instruction
// held for execution next, and the cycles run since the block started.
struct CpuSnapshot {
    u32 regs[16];
    u32 cpsr;
    u32 held;
    u32 cycles;
};

class FastLoopDiffTest : public CpuTest {
protected:
    // Places the block (a ROM block replaces the cartridge) and returns the
    // address of its branch to itself.
    u32 Place(const Block& b, u32 address) {
        std::vector<u8> bytes;
        for (const Insn& insn : b.code)
            for (u32 i = 0; i < (insn.thumb ? 2u : 4u); ++i) bytes.push_back(static_cast<u8>(insn.value >> (8 * i)));
        if (address >> 24 >= 0x08)
            Insert(bytes);
        else
            for (size_t i = 0; i < bytes.size(); ++i) HostPtr(address)[i] = bytes[i];
        return address + static_cast<u32>(bytes.size()) - (b.code.back().thumb ? 2 : 4);
    }

    // The block's start state: its mode, registers and flags, interrupts
    // masked, the PC at the first instruction.
    void Start(const Block& b, u32 address) {
        SetCpuMode(b.mode | kFlagI | kFlagF | (b.StartsInThumb() ? kFlagT : 0) | (b.nzcv << 28));
        for (u32 i = 0; i < 15; ++i) R(i) = b.regs[i];
        R(15) = address;
        RefillPipeline();
    }

    static CpuSnapshot Snapshot(u32 cycles) {
        CpuSnapshot s;
        for (u32 i = 0; i < 16; ++i) s.regs[i] = CurBank[i];
        s.cpsr = Cpsr;
        s.held = HeldOpcode();
        s.cycles = cycles;
        return s;
    }

    // The block disassembled, the instructions in [from, to) marked.
    std::string Listing(const Block& b, u32 address, u32 from, u32 to) {
        std::string out, line;
        char head[16];
        u32 at = address;
        for (const Insn& insn : b.code) {
            if (insn.thumb)
                DisasmThumb(at, line);
            else
                DisasmArm(at, line);
            std::snprintf(head, sizeof head, "%s%08X  ", at >= from && at < to ? "> " : "  ", at);
            out += head + line + "\n";
            at += insn.thumb ? 2 : 4;
        }
        return out;
    }

    // The cycles are left out at the end of the block, where the fast loop
    // may have run the final branch more than once.
    static std::string Differences(const CpuSnapshot& fast, const CpuSnapshot& stepped, bool withCycles) {
        std::string out;
        auto compare = [&out](const char* name, u32 f, u32 s) {
            if (f == s) return;
            char line[96];
            std::snprintf(line, sizeof line, "  %s: fast loop %08X, single steps %08X\n", name, f, s);
            out += line;
        };
        for (u32 i = 0; i < 16; ++i) compare(kRegisterNames[i], fast.regs[i], stepped.regs[i]);
        compare("cpsr", fast.cpsr, stepped.cpsr);
        compare("held opcode", fast.held, stepped.held);
        if (withCycles) compare("cycles", fast.cycles, stepped.cycles);
        return out;
    }

    // Runs the block through the fast loop, keeping the state at every
    // stop, then one instruction at a time, comparing at the same points. No
    // address runs twice (the branches go forward), so the address of the
    // next instruction names the point. False at the first difference.
    bool RunBoth(const Block& b, u32 address) {
        const u32 end = Place(b, address);

        struct Stop {
            u32 at;
            CpuSnapshot state;
        };
        std::vector<Stop> stops;
        Start(b, address);
        EventRng.seed(b.seed ^ 0x5EED5EEDu);  // a stream apart from the block's
        CyclesIssued = Between(EventRng, 1, 40);
        testing_support::ArmRecordingLcdEvent(CyclesIssued);
        Lcd.EventFn = EndFrameSoon;
        for (int frame = 0; frame < 5000 && CurrentInstructionAddress() != end; ++frame) {
            RunFrame();
            const u32 cycles = CyclesIssued - Scheduler.LcdCountdown + Scheduler.CpuCycles;
            stops.push_back({CurrentInstructionAddress(), Snapshot(cycles)});
        }
        EXPECT_EQ(CurrentInstructionAddress(), end) << "the fast loop did not reach the end of the block";
        stopsInside_ += static_cast<u32>(stops.size()) - 1;

        Start(b, address);
        u32 from = address, cycles = 0;
        size_t next = 0;
        for (int step = 0; step < 1000; ++step) {
            const u32 at = CurrentInstructionAddress();
            for (; next < stops.size() && stops[next].at == at; ++next) {
                const std::string differences = Differences(stops[next].state, Snapshot(cycles), at != end);
                if (differences.empty()) continue;
                ADD_FAILURE() << kKindNames[static_cast<int>(kind_)] << " block of seed " << b.seed << ": after the "
                              << "instructions marked, the fast loop stopped at " << std::hex << at << ":\n"
                              << differences << "start registers:" << StartText(b) << "\nblock:\n"
                              << Listing(b, address, from, at);
                return false;
            }
            if (at == end) break;
            if (next < stops.size() && stops[next].at <= at) {
                ADD_FAILURE() << "seed " << b.seed << ": the fast loop stopped at " << std::hex << stops[next].at
                              << ", which single steps passed by";
                return false;
            }
            if (next > 0 && stops[next - 1].at == at) from = at;
            cycles += Step();
        }
        EXPECT_EQ(CurrentInstructionAddress(), end) << "single steps did not reach the end of the block";
        EXPECT_EQ(next, stops.size()) << "single steps did not reach every stop of the fast loop";
        return next == stops.size();
    }

    static std::string StartText(const Block& b) {
        std::string out;
        char item[24];
        for (u32 i = 0; i < 15; ++i) {
            std::snprintf(item, sizeof item, " %s=%08X", kRegisterNames[i], b.regs[i]);
            out += item;
        }
        std::snprintf(item, sizeof item, " nzcv=%X mode=%02X", b.nzcv, b.mode);
        return out + item;
    }

    u32 stopsInside_ = 0;  // frames that ended before the block did

    BlockKind kind_ = BlockKind::Arm;
    static constexpr const char* kKindNames[] = {"ARM", "THUMB", "mixed"};

    // count blocks from seeds firstSeed on; stops after a few failures. A
    // failing seed replays alone as firstSeed with a count of 1.
    void RunBlocks(BlockKind kind, u32 address, u32 firstSeed, u32 count) {
        kind_ = kind;
        stopsInside_ = 0;
        int failures = 0;
        for (u32 seed = firstSeed; seed < firstSeed + count && failures < 3; ++seed) {
            SCOPED_TRACE(testing::Message() << "seed " << seed);
            if (!RunBoth(MakeBlock(kind, seed), address)) ++failures;
        }
        // The fast loop was stopped inside blocks, not only at their ends.
        if (failures == 0) {
            EXPECT_GT(stopsInside_, 2 * count);
        }
    }
};

TEST_F(FastLoopDiffTest, ArmBlocksInWorkRam) { RunBlocks(BlockKind::Arm, kIwramCode, 1000, 1500); }
TEST_F(FastLoopDiffTest, ThumbBlocksInWorkRam) { RunBlocks(BlockKind::Thumb, kIwramCode, 10000, 1500); }
TEST_F(FastLoopDiffTest, MixedBlocksInWorkRam) { RunBlocks(BlockKind::Mixed, kIwramCode, 40000, 1000); }
TEST_F(FastLoopDiffTest, ArmBlocksInCartridge) { RunBlocks(BlockKind::Arm, kRomCode, 20000, 300); }
TEST_F(FastLoopDiffTest, ThumbBlocksInCartridge) { RunBlocks(BlockKind::Thumb, kRomCode, 30000, 300); }
TEST_F(FastLoopDiffTest, MixedBlocksInCartridge) { RunBlocks(BlockKind::Mixed, kRomCode, 50000, 300); }

}  // namespace
