// A state file kept in the tree, taken in the middle of a THUMB interrupt
// handler (IRQ mode, THUMB state, the BIOS dispatcher and an ARM stub below
// it on the stack), loads and runs on exactly as the machine that wrote it
// ran on: the format and the units' blocks have not moved.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/machine/callbacks.h"
#include "core/machine/emulator.h"
#include "tests/support/machine_fixture.h"

namespace {

// The machine that wrote the state ran 30 more frames and then held these.
constexpr std::array<u32, 16> kRegistersAfter = {
    0x00020186, 0x00000001, 0x03000018, 0x04000200, 0x03000000, 0x68290E83, 0, 0,
    0,          0,          0,          0,          0,          0x03007F00, 0x08000114, 0x08000236,
};
constexpr u32 kCpsrAfter = 0x0000003F;
struct Word {
    u32 address, value;
};
constexpr Word kWordsAfter[] = {
    {0x03000000, 0x00000022},  // VBlanks
    {0x03000004, 0x00001540},  // HBlanks
    {0x03000008, 0x00000247},  // timer 0 overflows
    {0x0300000C, 0x00020185},  // main-loop passes
    {0x03000010, 0x4B1039F9},  // the handler's hash
    {0x03000014, 0x68290E83},  // the main loop's
};

TEST(StateFixtureTest, StateTakenInAThumbInterruptHandlerResumesAsRecorded) {
    emu::CoreInit();
    EmuCallbacks = {};
    std::string why;
    ASSERT_TRUE(emu::LoadBiosFile(testing_support::CartPath("state_bios.gba"), &why)) << why;
    emu::SetBootFromBios(false);
    emu::SelectFastMode();
    emu::RomPtr rom = emu::LoadCartridge(testing_support::CartPath("state_thumb_irq.gba"), &why);
    ASSERT_TRUE(rom) << why;
    emu::InsertRom(rom.get());
    ASSERT_EQ(emu::LoadState(std::string(MIRELO_SOURCE_DIR) + "/tests/state/fixtures/thumb_irq.sta", &why),
              emu::StateLoad::Loaded)
        << why;

    const emu::CpuView at = emu::ReadCpu();
    EXPECT_TRUE(at.thumb);
    EXPECT_EQ(at.modeName, "IRQ");
    EXPECT_EQ(at.currentInstruction, 0x08000204u) << "in the handler's hashing loop";

    for (int frame = 0; frame < 30; ++frame) ASSERT_EQ(emu::RunFrameFn(), emu::FrameResult::Finished);
    const emu::CpuView after = emu::ReadCpu();
    for (u32 r = 0; r < 16; ++r) EXPECT_EQ(after.r[r], kRegistersAfter[r]) << "r" << r;
    EXPECT_EQ(after.cpsr, kCpsrAfter);
    for (const Word& w : kWordsAfter) EXPECT_EQ(emu::Peek32(w.address), w.value) << std::hex << w.address;

    emu::RemoveRom();
    rom.reset();
    emu::InstallBuiltinBios();
}

}  // namespace
