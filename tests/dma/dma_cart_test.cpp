// Test cartridges that use DMA from a running program.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/machine/renderer.h"
#include "core/machine/scheduler.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"

namespace {

using DmaCartTest = MachineTest;

TEST_F(DmaCartTest, HBlankDmaToColourZeroGivesEveryRowItsColour) {
    const std::vector<u8> cart = testing_support::ReadBytes(testing_support::CartPath("dma_palette_rows.gba"));
    ASSERT_FALSE(cart.empty());
    Insert(cart);
    for (int frame = 0; frame < 4; ++frame) RunFrame();
    auto colour = [](u32 i) { return static_cast<u16>((i * 0x0421 + 7) & 0x7FFF); };
    std::set<u16> seen;
    for (u32 row = 0; row < kScreenHeight; ++row) {
        // A line is drawn before its own HBlank transfer: row n shows the
        // colour written after row n - 1, row 0 the frame's last colour.
        const u16 expected = colour(row == 0 ? 159 : row - 1);
        for (u32 x : {0u, 120u, 239u}) ASSERT_EQ(FrameBuffer[row][x] & 0x7FFF, expected) << "row " << row;
        seen.insert(FrameBuffer[row][0] & 0x7FFF);
    }
    EXPECT_EQ(seen.size(), kScreenHeight);
}

}  // namespace
