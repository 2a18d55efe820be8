// The LCD timing as a program measures it: the lcd_timing cartridge polls
// DISPSTAT and VCOUNT and leaves its counts in external work RAM.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "core/cpu/cpu_state.h"
#include "core/machine/memory.h"
#include "core/machine/scheduler.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr u32 kResults = 0x02000000;
constexpr double kFrames = 16;
constexpr double kPadDifference = 72 - 8;

class LcdCartTest : public MachineTest {
protected:
    // Loads the cartridge and runs it to its idle loop; false when it never
    // gets there.
    bool RunCart() {
        std::ifstream file(testing_support::CartPath("lcd_timing.gba"), std::ios::binary);
        if (!file) return false;
        const std::vector<u8> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        Insert(bytes);
        for (int frame = 0; frame < 60; ++frame) {
            if (PeekMemory32(kResults + 0x40) == 0x600D) return true;
            RunFrame();
        }
        return false;
    }
    static u32 Word(u32 offset) { return PeekMemory32(kResults + offset); }
};

TEST_F(LcdCartTest, ProgramSees228LinesOf1232Cycles) {
    ASSERT_TRUE(RunCart()) << "the cartridge did not finish";

    EXPECT_EQ(Word(0x00), 228u) << "line changes in one frame";
    EXPECT_EQ(Word(0x04), 0u) << "lines out of order";
    EXPECT_EQ(Word(0x08), 227u) << "highest line";
    EXPECT_EQ(Word(0x0C), 1u) << "lines with the V-counter match flag";
    EXPECT_EQ(Word(0x10), 0u) << "match flag against the line";
    EXPECT_EQ(Word(0x24), 228u * 16) << "sixteen frames, short loop";
    EXPECT_EQ(Word(0x34), 228u * 16) << "sixteen frames, long loop";

    // Each loop iteration costs the same, c + pad cycles, so the two counts
    // give the frame's length. A count is at most one iteration off at each
    // end of the sixteen frames.
    const double n1 = Word(0x20), n2 = Word(0x30);
    ASSERT_GT(n1, n2);
    const double frame = kPadDifference * n1 * n2 / (n1 - n2) / kFrames;
    const double line = frame / 228;
    EXPECT_NEAR(frame, 280896, 30) << "n1 " << n1 << " n2 " << n2;
    EXPECT_NEAR(line, 1232, 0.13);

    // The share of iterations that saw each flag, in cycles per frame.
    const double cyclesPerIteration = frame * kFrames / n1;
    const double hblank = Word(0x28) * cyclesPerIteration / kFrames;
    const double vblank = Word(0x2C) * cyclesPerIteration / kFrames;
    EXPECT_NEAR(hblank, 160 * 272, 160 * 272 * 0.005) << "HBlank flagged 272 cycles in each visible line";
    EXPECT_NEAR(vblank, 68 * 1232, 68 * 1232 * 0.002) << "VBlank flagged for lines 160 to 227";
}

}  // namespace
