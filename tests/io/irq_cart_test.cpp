// Interrupt delivery as a program sees it: the irq_wait cartridge polls IF,
// halts with IME off and waits through the built-in BIOS's VBlankIntrWait.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "core/cpu/cpu_state.h"
#include "core/machine/bios.h"
#include "core/machine/memory.h"
#include "core/machine/scheduler.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr u32 kResults = 0x02000000;

class IrqCartTest : public MachineTest {
protected:
    void TearDown() override {
        BiosImage.Clear();
        MachineTest::TearDown();
    }
    static u32 Word(u32 offset) { return PeekMemory32(kResults + offset); }
};

TEST_F(IrqCartTest, PollingHaltingAndWaitingThroughTheBios) {
    BiosImage.InstallBuiltinBios();
    std::ifstream file(testing_support::CartPath("irq_wait.gba"), std::ios::binary);
    ASSERT_TRUE(file) << "cartridge not built";
    Insert(std::vector<u8>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
    for (int frame = 0; frame < 30 && Word(0xF0) != 0x600D; ++frame) RunFrame();
    ASSERT_EQ(Word(0xF0), 0x600Du) << "the cartridge did not finish";

    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(Word(0x00 + 4 * i), 160u) << "polling IF with IME off, round " << i;
        EXPECT_EQ(Word(0x10 + 4 * i), 160u) << "halt with IME off, round " << i;
    }
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(Word(0x20 + 4 * i), 160u) << "VBlankIntrWait, round " << i;

    // Per frame: the V-counter request, the DMA3 request raised inside that
    // handler (taken right after its return), then VBlank.
    std::vector<u32> log;
    for (u32 i = 0; i < Word(0x40); ++i) log.push_back(Word(0x44 + 4 * i));
    std::vector<u32> expected;
    for (int frame = 0; frame < 5; ++frame) expected.insert(expected.end(), {0x0004, 0x0800, 0x0001});
    EXPECT_EQ(log, expected);
}

}  // namespace
