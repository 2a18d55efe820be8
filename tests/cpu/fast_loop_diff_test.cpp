// The fast run loop against single steps, and its skipping of busy-wait
// loops against running every iteration.
//
// FastLoopDiffTest: the seeded random blocks of random_blocks.h run once
// through RunFrame and once one instruction at a time from the same start.
// The frame is ended after a few random cycles again and again, so the fast
// loop leaves and re-enters the block in the middle; at every such stop the
// registers, the CPSR, the held instruction, the cycles run and the bytes of
// every area the blocks store to must equal those single steps reach at the
// same instruction. A failure names the seed, the differing values and the
// instructions run since the last stop that agreed.
//
// WaitLoopDiffTest: random busy-wait loops built here (on the blocks'
// start, windows and fixture) run through the fast loop twice, skipping
// whole iterations and running every one, and must stop in the same state
// every time; loops that are no wait must not be skipped at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/disasm/disasm.h"
#include "core/machine/lcd.h"
#include "core/machine/scheduler.h"
#include "core/machine/wait_loop.h"
#include "tests/cpu/random_blocks.h"

namespace {

using namespace random_blocks;

const char* const kRegisterNames[16] = {"r0", "r1", "r2",  "r3",  "r4",  "r5", "r6", "r7",
                                        "r8", "r9", "r10", "r11", "r12", "sp", "lr", "pc"};

// The CPU between two instructions: registers, status, the instruction
// held for execution next, the cycles run since the block started, and the
// bytes of every window.
struct CpuSnapshot {
    u32 regs[16];
    u32 cpsr;
    u32 held;
    u32 cycles;
    std::vector<u8> memory;
};

class FastLoopDiffTest : public RandomBlockTest {
protected:
    static CpuSnapshot Snapshot(u32 cycles) {
        CpuSnapshot s;
        for (u32 i = 0; i < 16; ++i) s.regs[i] = CurBank[i];
        s.cpsr = Cpsr;
        s.held = HeldOpcode();
        s.cycles = cycles;
        s.memory.reserve(kWindowBytes);
        for (const Window& w : kWindows) {
            if (w.start >> 24 == 0x04) {
                for (u32 i = 0; i < w.size; i += 2) {
                    const u16 half = PeekMemory16(w.start + i);
                    s.memory.push_back(static_cast<u8>(half));
                    s.memory.push_back(static_cast<u8>(half >> 8));
                }
            } else {
                const u8* host = HostPtr(w.start);
                s.memory.insert(s.memory.end(), host, host + w.size);
            }
        }
        return s;
    }

    // The block disassembled, the instructions at `marked` marked.
    std::string Listing(const Block& b, u32 address, const std::set<u32>& marked) {
        std::string out, line;
        char head[16];
        u32 at = address;
        for (const Insn& insn : b.code) {
            if (insn.thumb)
                DisasmThumb(at, line);
            else
                DisasmArm(at, line);
            std::snprintf(head, sizeof head, "%s%08X  ", marked.contains(at) ? "> " : "  ", at);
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
        int shown = 0;
        for (size_t i = 0; fast.memory != stepped.memory && i < fast.memory.size() && shown < 8; ++i) {
            if (fast.memory[i] == stepped.memory[i]) continue;
            char line[96];
            std::snprintf(line, sizeof line, "  byte at %08X: fast loop %02X, single steps %02X\n", WindowAddress(i),
                          fast.memory[i], stepped.memory[i]);
            out += line;
            ++shown;
        }
        return out;
    }

    // Runs the block through the fast loop, keeping the state at every
    // stop, then one instruction at a time, comparing at the same points. No
    // address runs twice (the branches go forward; a subroutine returns to
    // the branch over itself), so the address of the next instruction names
    // the point. False at the first difference.
    bool RunBoth(const Block& b, u32 address) {
        const bool inRom = address >> 24 >= 0x08;
        const u32 end = Place(b, address);
        FillWindows(b.seed);

        struct Stop {
            u32 at;
            CpuSnapshot state;
        };
        std::vector<Stop> stops;
        Start(b, address);
        StartFrameEnds(b);
        for (int frame = 0; frame < 20000 && CurrentInstructionAddress() != end; ++frame) {
            RunFrame();
            const u32 cycles = Ends.issued - Scheduler.LcdCountdown + Scheduler.CpuCycles;
            stops.push_back({CurrentInstructionAddress(), Snapshot(cycles)});
        }
        EXPECT_EQ(CurrentInstructionAddress(), end) << "the fast loop did not reach the end of the block";
        stopsInside_ += static_cast<u32>(stops.size()) - 1;

        if (!inRom) Place(b, address);  // the block may have rewritten itself
        FillWindows(b.seed);
        Start(b, address);
        u32 cycles = 0;
        size_t next = 0;
        const u32 bytes = CodeBytes(b.code);
        auto inside = [&](u32 at) { return at - address < bytes; };
        std::vector<bool> passed(bytes / 2);
        std::set<u32> ranSinceStop;
        for (int step = 0; step < 20000; ++step) {
            const u32 at = CurrentInstructionAddress();
            for (; next < stops.size() && stops[next].at == at; ++next) {
                const std::string differences = Differences(stops[next].state, Snapshot(cycles), at != end);
                if (differences.empty()) continue;
                ADD_FAILURE() << kKindNames[static_cast<int>(kind_)] << " block of seed " << b.seed << ": after the "
                              << "instructions marked, the fast loop stopped at " << std::hex << at << ":\n"
                              << differences << "start registers:" << StartText(b) << "\nblock:\n"
                              << Listing(b, address, ranSinceStop);
                return false;
            }
            if (at == end) break;
            if (!inside(at) || (next < stops.size() && !inside(stops[next].at))) {
                ADD_FAILURE() << "seed " << b.seed << ": execution left the block at " << std::hex
                              << (inside(at) ? stops[next].at : at);
                return false;
            }
            if (next < stops.size() && passed[(stops[next].at - address) / 2]) {
                ADD_FAILURE() << "seed " << b.seed << ": the fast loop stopped at " << std::hex << stops[next].at
                              << ", which single steps passed by";
                return false;
            }
            if (next > 0 && stops[next - 1].at == at) ranSinceStop.clear();
            passed[(at - address) / 2] = true;
            ranSinceStop.insert(at & (InThumbState() ? ~1u : ~3u));  // r15 may hold low bits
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
            if (!RunBoth(MakeBlock(kind, seed, address), address)) ++failures;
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

// ---- Wait loops ----
//
// Blocks (random_blocks.h) holding a loop that waits for a flag word: a
// random body of loads from the windows (work RAM, palette, VRAM, OAM,
// plain I/O registers, the cartridge) and register operations on what they
// loaded, some under conditions, then the flag loaded, compared and a
// branch back; an undefined instruction after it holds the PC at the end.
// The first load's base may be set again at the top of every iteration,
// and the load then write its base back, post-index or load into its own
// base: in ARM its data access is priced by the base as the load leaves
// it, the loaded value for a load into its own base, and a skipped
// iteration must cost what one run costs. The LCD event that ends each
// frame raises the flag after a random number of frames, the frames
// lasting a few cycles or up to a line. The block runs once with the
// wait-loop skipping on and once off; at every stop the state must be the
// same. Some loops hold an element that makes them no wait (a store, a
// read of timer 0's counter, a register counted up): those must not be
// skipped at all.

constexpr u32 kFlag = 0x03007000;  // outside the windows
constexpr u32 kTimer0Counter = 0x04000100;

struct WaitBlock {
    Block block;
    bool noWait = false;
};

u32 FlagRaisedAt;  // the stop at which the LCD event raises the flag
u32 Stops;
u32 EndFrameAndRaiseFlag() {
    Lcd.FrameDone = 1;
    if (++Stops == FlagRaisedAt) StoreLe32(HostPtr(kFlag), 1);
    const u32 next = Chance(Ends.rng, 80) ? Between(Ends.rng, 1, 40) : Between(Ends.rng, 41, 1232);
    Ends.issued += next;
    return next;
}

// A window address for a load of `size` bytes (aligned, so the loops read
// the same bytes whatever the form): work RAM, the other windows or the
// cartridge.
u32 LoadAddress(Rng& rng, u32 size) {
    if (Chance(rng, 15)) return 0x08000000 + Pick(rng, 0x100) * 4;
    const Window& w = kWindows[Pick(rng, std::size(kWindows))];
    return (w.start + Pick(rng, w.size - 3)) & ~(size - 1);
}

// ARM: r0 the flag's address, r1 and r2 the bases of two loads' windows
// (set per load through the start registers), r3 timer 0's counter, r4-r9
// what the body computes, r10 a register only the no-wait count writes,
// r13 r1's base for MOV r1, r13.
WaitBlock MakeArmWaitLoop(u32 seed) {
    Rng rng(seed);
    WaitBlock w;
    Block& b = w.block;
    b.seed = seed;
    for (u32& r : b.regs) r = StartValue(rng);
    b.regs[0] = kFlag;
    b.regs[3] = kTimer0Counter;
    b.nzcv = Pick(rng, 16);
    b.mode = ModeSystem;
    PutArm(b.code, 0xE3A0B000);  // MOV r11, #0: the loop starts after one instruction
    const u32 loop = 1;
    const u32 length = Between(rng, 0, 4);  // with the rest, at most the 8 instructions offered
    u32 bases = 0;
    for (u32 i = 0; i < length; ++i) {
        const u32 cond = Chance(rng, 75) ? 14 : Pick(rng, 14);
        const u32 rd = 4 + Pick(rng, 6);
        const u32 kind = Pick(rng, 100);
        if (kind < 40 && bases < 2) {  // LDR, LDRB, LDRH from a window through r1 or r2
            const u32 base = 1 + bases++;
            const u32 form = Pick(rng, 3);
            const u32 size = form == 0 ? 4 : form == 1 ? 1 : 2;
            const u32 offset = Pick(rng, 16) * 4;
            u32 indexing = 1u << 24;  // pre-indexed, no write-back
            u32 target = rd;
            if (base == 1 && i + 1 < length && Chance(rng, 40)) {  // r1 set again, two instructions
                ++i;
                PutArm(b.code, 0xE1A0100Du);  // MOV r1, r13
                const u32 addressing = Pick(rng, 3);
                indexing = addressing == 0 ? 1u << 24 : addressing == 1 ? (1u << 24) | (1u << 21) : 0;
                if (Chance(rng, 50)) target = 1;  // into its own base
            }
            const u32 address = LoadAddress(rng, size);
            b.regs[base] = indexing ? address - offset : address;
            if (base == 1) b.regs[13] = b.regs[1];
            const u32 fields = (cond << 28) | indexing | (1u << 23) | (1u << 20) | (base << 16) | (target << 12);
            if (form == 2)
                PutArm(b.code, fields | (1u << 22) | ((offset >> 4) << 8) | 0xB0u | (offset & 15));
            else
                PutArm(b.code, fields | 0x04000000u | (form == 1 ? 1u << 22 : 0) | offset);
        } else {  // data processing on r4-r9, the shifts by an immediate
            const u32 op = Pick(rng, 16);
            const u32 s = (op >= 8 && op <= 11) || Chance(rng, 30) ? 1 : 0;
            const u32 rn = 4 + Pick(rng, 6), rm = 4 + Pick(rng, 6);
            const u32 operand = Chance(rng, 40) ? (1u << 25) | Pick(rng, 256)
                                                : (Pick(rng, 32) << 7) | (Pick(rng, 4) << 5) | rm;
            PutArm(b.code, (cond << 28) | (op << 21) | (s << 20) | (rn << 16) | (rd << 12) | operand);
        }
    }
    if (Chance(rng, 25)) {  // something that makes it no wait, unconditional
        w.noWait = true;
        switch (Pick(rng, 3)) {
            case 0: {
                const u32 address = LoadAddress(rng, 4) & ~3u;
                b.regs[2] = address >= 0x08000000 ? 0x03006000 : address;
                PutArm(b.code, 0xE5820000u | (4 + Pick(rng, 6)) << 12);  // STR rX, [r2]
                break;
            }
            case 1: PutArm(b.code, 0xE1D340B0u | (Pick(rng, 6) << 12)); break;  // LDRH rX, [r3]
            default: PutArm(b.code, 0xE28AA001u); break;                      // ADD r10, r10, #1
        }
    }
    switch (Pick(rng, 3)) {  // the flag: LDR, LDRH or LDRB r11, [r0]
        case 0: PutArm(b.code, 0xE590B000); break;
        case 1: PutArm(b.code, 0xE1D0B0B0); break;
        default: PutArm(b.code, 0xE5D0B000); break;
    }
    PutArm(b.code, Chance(rng, 50) ? 0xE35B0000u : 0xE31B00FFu);  // CMP r11, #0 or TST r11, #0xFF
    const u32 at = CodeBytes(b.code);
    PutArm(b.code, 0x0A000000u | (((loop * 4 - (at + 8)) / 4) & 0xFFFFFF));  // BEQ loop
    PutArm(b.code, 0xE1A0C00B);                                              // MOV r12, r11
    PutArm(b.code, 0xE7F000F0);                                              // undefined: the end
    return w;
}

// THUMB: r0 the flag's address, r1 and r2 the bases of two loads, r3-r5
// what the body computes, r6 a register only the no-wait count writes, r7
// the flag, r8 r1's base for MOV r1, r8.
WaitBlock MakeThumbWaitLoop(u32 seed) {
    Rng rng(seed);
    WaitBlock w;
    Block& b = w.block;
    b.seed = seed;
    for (u32& r : b.regs) r = StartValue(rng);
    b.regs[0] = kFlag;
    b.nzcv = Pick(rng, 16);
    b.mode = ModeSystem;
    PutThumb(b.code, 0x2700);  // MOVS r7, #0: the loop starts after one instruction
    const u32 loop = 2;
    const u32 length = Between(rng, 0, 7);
    u32 bases = 0;
    for (u32 i = 0; i < length; ++i) {
        const u32 rd = 3 + Pick(rng, 3), rs = 3 + Pick(rng, 3);
        const u32 kind = Pick(rng, 100);
        if (kind < 35 && bases < 2) {  // LDR, LDRB, LDRH rd, [r1 or r2, #imm]
            const u32 base = 1 + bases++;
            const u32 form = Pick(rng, 3);
            const u32 size = form == 0 ? 4 : form == 1 ? 1 : 2;
            const u32 imm = Pick(rng, 8);
            b.regs[base] = LoadAddress(rng, size) - imm * size;
            if (base == 1) b.regs[8] = b.regs[1];
            u32 target = rd;
            if (base == 1 && i + 1 < length && Chance(rng, 30)) {  // into its own base, r1 set again first
                ++i;
                PutThumb(b.code, 0x4641);  // MOV r1, r8
                target = 1;
            }
            const u32 opcode = form == 0 ? 0x6800u : form == 1 ? 0x7800u : 0x8800u;
            PutThumb(b.code, opcode | (imm << 6) | (base << 3) | target);
        } else if (kind < 55) {  // LSL LSR ASR #imm5
            PutThumb(b.code, (Pick(rng, 3) << 11) | (Pick(rng, 32) << 6) | (rs << 3) | rd);
        } else if (kind < 65) {  // ADD SUB register or #imm3
            PutThumb(b.code, 0x1800u | (Pick(rng, 4) << 9) | ((3 + Pick(rng, 3)) << 6) | (rs << 3) | rd);
        } else if (kind < 75) {  // MOV CMP #imm8
            PutThumb(b.code, (Chance(rng, 50) ? 0x2000u : 0x2800u) | (rd << 8) | Pick(rng, 256));
        } else if (kind < 90) {  // the ALU operations but MUL
            u32 op = Pick(rng, 16);
            if (op == 13) op = 0;
            PutThumb(b.code, 0x4000u | (op << 6) | (rs << 3) | rd);
        } else {  // B<cond> over the next instruction
            PutThumb(b.code, 0xD000u | (Pick(rng, 14) << 8));
            PutThumb(b.code, 0x1C00u | (rs << 3) | rd);  // ADDS rd, rs, #0
        }
    }
    if (Chance(rng, 25)) {
        w.noWait = true;
        switch (Pick(rng, 3)) {
            case 0: {
                const u32 address = LoadAddress(rng, 4);
                b.regs[2] = address >= 0x08000000 ? 0x03006000 : address;
                PutThumb(b.code, 0x6010u | (3 + Pick(rng, 3)));  // STR rX, [r2]
                break;
            }
            case 1:
                b.regs[2] = kTimer0Counter;
                PutThumb(b.code, 0x8810u | (3 + Pick(rng, 3)));  // LDRH rX, [r2]
                break;
            default: PutThumb(b.code, 0x3601); break;  // ADDS r6, #1
        }
    }
    switch (Pick(rng, 3)) {  // the flag: LDR, LDRH or LDRB r7, [r0]
        case 0: PutThumb(b.code, 0x6807); break;
        case 1: PutThumb(b.code, 0x8807); break;
        default: PutThumb(b.code, 0x7807); break;
    }
    PutThumb(b.code, 0x2F00);  // CMP r7, #0
    const u32 at = CodeBytes(b.code);
    PutThumb(b.code, 0xD000u | (((loop - (at + 4)) / 2) & 0xFF));  // BEQ loop
    PutThumb(b.code, 0x1C3C);                                     // ADDS r4, r7, #0
    PutThumb(b.code, 0xDEFE);                                     // undefined: the end
    return w;
}

class WaitLoopDiffTest : public FastLoopDiffTest {
protected:
    void TearDown() override {
        WaitLoops.Enabled = true;
        FastLoopDiffTest::TearDown();
    }

    // The block's run from its start to its end, skipping or not: the state
    // at every stop, and the iterations skipped.
    std::vector<CpuSnapshot> Run(const WaitBlock& w, u32 address, bool skip, u64* skipped) {
        WaitLoops.Enabled = skip;
        const u32 end = Place(w.block, address);
        FillWindows(w.block.seed);
        StoreLe32(HostPtr(kFlag), 0);
        Start(w.block, address);
        StartFrameEnds(w.block);
        Lcd.EventFn = EndFrameAndRaiseFlag;
        FlagRaisedAt = Between(Ends.rng, 3, 40);
        Stops = 0;
        const u64 before = WaitLoops.IterationsSkipped;
        std::vector<CpuSnapshot> stops;
        for (int frame = 0; frame < 1000 && CurrentInstructionAddress() != end; ++frame) {
            RunFrame();
            stops.push_back(Snapshot(Ends.issued - Scheduler.LcdCountdown + Scheduler.CpuCycles));
        }
        EXPECT_EQ(CurrentInstructionAddress(), end) << "seed " << w.block.seed << ": the block did not end";
        *skipped = WaitLoops.IterationsSkipped - before;
        return stops;
    }

    void RunLoops(bool thumb, u32 address, u32 firstSeed, u32 count) {
        u64 skippedInWaits = 0;
        u32 waitsSkipped = 0, waits = 0;
        for (u32 seed = firstSeed; seed < firstSeed + count; ++seed) {
            const WaitBlock w = thumb ? MakeThumbWaitLoop(seed) : MakeArmWaitLoop(seed);
            u64 skipped = 0, none = 0;
            const std::vector<CpuSnapshot> withSkips = Run(w, address, true, &skipped);
            const std::vector<CpuSnapshot> every = Run(w, address, false, &none);
            WaitLoops.Enabled = true;
            const std::string listing = Listing(w.block, address, {});
            ASSERT_EQ(withSkips.size(), every.size()) << "seed " << seed << ": stops\n" << listing;
            for (size_t i = 0; i < every.size(); ++i) {
                const std::string differences = Differences(withSkips[i], every[i], true);
                ASSERT_TRUE(differences.empty()) << "seed " << seed << ", stop " << i << " (skipping, every iteration):\n"
                                                 << differences << "start registers:" << StartText(w.block)
                                                 << "\nblock:\n" << listing;
            }
            if (w.noWait) {
                EXPECT_EQ(skipped, 0u) << "seed " << seed << ": a loop that is no wait was skipped\n" << listing;
            } else {
                ++waits;
                skippedInWaits += skipped;
                if (skipped > 0) ++waitsSkipped;
            }
        }
        // Most loops are waits, and most of those are skipped (a body whose
        // registers never settle is not).
        EXPECT_GT(waitsSkipped, waits / 2);
        EXPECT_GT(skippedInWaits, 10u * waits);
    }
};

TEST_F(WaitLoopDiffTest, ArmLoopsInWorkRam) { RunLoops(false, kIwramCode, 70000, 400); }
TEST_F(WaitLoopDiffTest, ThumbLoopsInWorkRam) { RunLoops(true, kIwramCode, 80000, 400); }
TEST_F(WaitLoopDiffTest, ArmLoopsInCartridge) { RunLoops(false, kRomCode, 90000, 200); }
TEST_F(WaitLoopDiffTest, ThumbLoopsInCartridge) { RunLoops(true, kRomCode, 100000, 200); }

}  // namespace
