// The fast run loop against single steps: the seeded random blocks of
// random_blocks.h run once through RunFrame and once one instruction at a
// time from the same start. The frame is ended after a few random cycles
// again and again, so the fast loop leaves and re-enters the block in the
// middle; at every such stop the registers, the CPSR, the held instruction,
// the cycles run and the bytes of every area the blocks store to must equal
// those single steps reach at the same instruction. A failure names the
// seed, the differing values and the instructions run since the last stop
// that agreed.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/disasm/disasm.h"
#include "core/machine/scheduler.h"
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

}  // namespace
