// Seeded random blocks of straight ARM and THUMB code, for the tests that
// drive the CPU through many states a program can reach: every
// data-processing form, multiplies, status moves (changes to every value of
// the mode bits among them), short forward branches, loads and stores of
// every width and addressing form to work RAM, its mirrors and the other
// regions (loads into their own base of words that point anywhere), block
// transfers, calls of short subroutines, BX in and across the states, loads
// into r15, write-backs that leave low bits in r15, stores into the block's
// own code ahead. No address runs twice: the branches go forward, and a
// subroutine returns to the branch over itself.
#pragma once

#include <random>
#include <vector>

#include "core/types.h"
#include "tests/cpu/cpu_fixture.h"

namespace random_blocks {

using Rng = std::mt19937;

u32 Pick(Rng& rng, u32 count);  // 0 to count - 1
u32 Between(Rng& rng, u32 low, u32 high);
bool Chance(Rng& rng, u32 percent);
// A start value for a register: an edge of the carry and overflow rules, a
// shift amount around 32 in the low byte (with or without higher bits), or
// anything.
u32 StartValue(Rng& rng);

// Instructions in order, each in its own state (the state changes only
// through the BX sequences a mixed block holds).
struct Insn {
    u32 value;
    bool thumb;
};
using Code = std::vector<Insn>;
u32 CodeBytes(const Code& code);
void PutArm(Code& code, u32 word);
void PutThumb(Code& code, u32 half);

struct Block {
    u32 seed = 0;
    Code code;  // the last instruction is a branch to itself
    u32 regs[15] = {};
    u32 nzcv = 0;
    u32 mode = ModeSystem;
    bool StartsInThumb() const { return code.front().thumb; }
};

enum class BlockKind { Arm, Thumb, Mixed };

// A block of 40-200 instructions to run at address, the mixed kind in 2-6
// pieces that switch between the two states, ending in a branch to itself.
Block MakeBlock(BlockKind kind, u32 seed, u32 address);

// The areas loads and stores go to: two windows of each work RAM (one at
// the top, where the mirrors wrap), then palette, VRAM, OAM and four
// background control registers (plain read/write I/O without side effects).
struct Window {
    u32 start;
    u32 size;
};
inline constexpr Window kWindows[] = {
    {0x03006000, 0x100}, {0x03007F00, 0x100}, {0x02000000, 0x100}, {0x0203FF00, 0x100},
    {0x05000000, 0x80},  {0x06000000, 0x80},  {0x07000000, 0x80},  {0x04000008, 8},
};
inline constexpr u32 kWorkRamWindows = 4;
inline constexpr u32 kWindowBytes = [] {
    u32 bytes = 0;
    for (const Window& w : kWindows) bytes += w.size;
    return bytes;
}();
// The address of byte i of the windows laid end to end.
u32 WindowAddress(size_t i);

// The LCD event that ends the frame after a random number of cycles (1 to
// 40), so the fast loop stops at random points in a block. issued adds up
// the countdowns handed to the scheduler: the cycles the CPU has run are
// then issued - LcdCountdown + CpuCycles.
struct FrameEnds {
    Rng rng;
    u32 issued = 0;
};
extern FrameEnds Ends;
u32 EndFrameSoon();

// Places blocks in memory and starts them.
class RandomBlockTest : public CpuTest {
protected:
    // Places the block (a ROM block replaces the cartridge) and returns the
    // address of its branch to itself.
    u32 Place(const Block& b, u32 address);
    // The block's start state: its mode, registers (in every bank) and
    // flags, interrupts masked, the PC at the first instruction.
    static void Start(const Block& b, u32 address);
    // The windows filled with bytes of the seed, the same for every run: a
    // quarter of the words point into the windows' regions or the
    // cartridge, the rest are anything.
    static void FillWindows(u32 seed);
    // The frame ends from now on come from Ends, seeded for the block.
    static void StartFrameEnds(const Block& b);
};

}  // namespace random_blocks
