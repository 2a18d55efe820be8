// A test cartridge that counts timer interrupts in its own handler.
#include <gtest/gtest.h>

#include <vector>

#include "core/machine/bios.h"
#include "core/machine/memory.h"
#include "core/machine/scheduler.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"

namespace {

class TimerCartTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        savedBios_ = BiosImage;
        BiosImage.InstallBuiltinBios();
    }
    void TearDown() override {
        BiosImage = savedBios_;
        MachineTest::TearDown();
    }
    BiosImageArea savedBios_;
};

TEST_F(TimerCartTest, TimerInterruptsOverHundredFramesMatchTheOverflows) {
    const std::vector<u8> cart = testing_support::ReadBytes(testing_support::CartPath("timer_irq.gba"));
    ASSERT_FALSE(cart.empty());
    Insert(cart);
    RunFrame();  // the reset frame
    RunFrame();  // the program starts its timers
    const u32 irqsBefore = Read32(0x03000000);
    ASSERT_GT(irqsBefore, 0u);
    for (int frame = 0; frame < 100; ++frame) RunFrame();
    const u32 irqs = Read32(0x03000000);
    // Every overflow raised one interrupt that the handler took.
    EXPECT_EQ(irqs, Read16(0x04000104));
    // 100 frames of 280896 cycles hold 1714.45 periods of 16384 cycles.
    EXPECT_GE(irqs - irqsBefore, 1714u);
    EXPECT_LE(irqs - irqsBefore, 1715u);
}

}  // namespace
