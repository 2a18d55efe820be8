// Whole behaviours of the BIOS: the test cartridges that call every served
// BIOS call, the VBlank wait over 60 frames, the boot through the BIOS and
// a BIOS image file in the headless runner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cpu/cpu_state.h"
#include "core/machine/bios.h"
#include "core/machine/io.h"
#include "core/machine/memory.h"
#include "core/machine/scheduler.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"

namespace {

using testing_support::CartPath;
using testing_support::RunHeadless;
using testing_support::RunResult;
using testing_support::ShellQuote;
using testing_support::Words;

class BiosCartTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        BiosImage.InstallBuiltinBios();
    }
    void TearDown() override {
        MachineTest::TearDown();
        BiosImage.Clear();
        BootFromBIOS = 0;
    }
    void InsertCart(const std::string& name) {
        const std::vector<u8> bytes = testing_support::ReadBytes(CartPath(name));
        ASSERT_FALSE(bytes.empty()) << CartPath(name);
        Insert(bytes);
    }
};

TEST_F(BiosCartTest, EveryServedCallFromArmAndThumbKeepsTheProtocol) {
    InsertCart("bios_swi_calls.gba");
    u32 frames = 0;
    while (Scheduler.PowerState != PowerStop && frames < 120) {
        Scheduler.RunFrameFn();
        ++frames;
    }
    const u32 verdict = PeekMemory32(0x0203FF00);
    const u32 failures = PeekMemory32(0x0203FF04);
    const u32 first = PeekMemory32(0x0203FF08);
    const u32 checks = PeekMemory32(0x0203FF0C);
    EXPECT_EQ(verdict, 0x600DC0DEu) << "phase " << PeekMemory32(0x0203FF10) << " after " << frames << " frames";
    EXPECT_EQ(failures, 0u) << "first failure: swi_calls.c line " << (first >> 1) << ((first & 1) ? " (THUMB)" : " (ARM)")
                            << ", " << checks << " checks";
    EXPECT_EQ(Scheduler.PowerState, PowerStop);  // the last call
}

TEST_F(BiosCartTest, SixtyVBlankWaitsTakeSixtyFrames) {
    InsertCart("bios_vblank_wait.gba");
    // The first frame after a reset ends at once at line 0; from then on each
    // frame holds one VBlank.
    ASSERT_EQ(Scheduler.RunFrameFn(), 0u);
    u32 frames = 0;
    while (PeekMemory32(0x0203FF00) == 0 && frames < 100) {
        Scheduler.RunFrameFn();
        ++frames;
    }
    EXPECT_EQ(frames, 60u);
    EXPECT_EQ(PeekMemory32(0x0203FF00), 0x600D0000u + 60);
}

TEST_F(BiosCartTest, BootThroughTheBiosReachesTheCartridgeInSystemMode) {
    BootFromBIOS = 1;
    InsertCart("counter.gba");
    EXPECT_EQ(CurrentInstructionAddress(), 0u);
    EXPECT_EQ(Cpsr, 0xD3u);
    // Leftovers in the top of IWRAM must not reach the cartridge.
    for (u32 a = 0x03007E00; a < 0x03008000; a += 4) StoreLe32(HostPtr(a), 0xFFFFFFFF);
    StoreLe32(HostPtr(0x03007FF8), 0);  // byte 0x03007FFA: start in the cartridge
    u32 steps = 0;
    while (CurrentInstructionAddress() != 0x08000000 && steps < 10000) {
        Scheduler.CpuStepFn();
        ++steps;
    }
    ASSERT_EQ(CurrentInstructionAddress(), 0x08000000u);
    EXPECT_EQ(Cpsr, 0x1Fu);
    for (u32 r = 0; r <= 12; ++r) EXPECT_EQ(CurBank[r], 0u) << "r" << r;
    EXPECT_EQ(CurBank[13], 0x03007F00u);
    EXPECT_EQ(CurBank[14], 0x08000000u);
    EXPECT_EQ(RegBanks[BankIrq][13], 0x03007FA0u);
    EXPECT_EQ(RegBanks[BankSupervisor][13], 0x03007FE0u);
    EXPECT_EQ(IoGet16(kRegRCnt), 0x8000);
    EXPECT_EQ(IoGet16(kRegIme), 0);
    for (u32 a = 0x03007E00; a < 0x03008000; a += 4) ASSERT_EQ(PeekMemory32(a), 0u) << std::hex << a;
    // And the cartridge runs from there.
    for (u32 frame = 0; frame < 3; ++frame) Scheduler.RunFrameFn();
    EXPECT_EQ(PeekMemory32(0x03000000), 500500u);
}

TEST(BiosHeadlessTest, BiosFileReplacesTheBuiltinImage) {
    const testing_support::TempDir dir;
    // A BIOS whose reset code marks r7 and starts the cartridge.
    const std::vector<u8> image = Words({
        0xE3A07CB1,  // mov r7, #0xB100
        0xE3877005,  // orr r7, r7, #5
        0xE3A0E302,  // mov lr, #0x08000000
        0xE329F01F,  // msr cpsr_fc, #0x1F
        0xE12FFF1E,  // bx lr
    });
    const std::string file = dir.Path("marker.bios");
    testing_support::WriteBytes(file, image);
    const std::string large = dir.Path("large.bios");
    testing_support::WriteBytes(large, std::vector<u8>(16385, 0));
    const std::string cart = ShellQuote(CartPath("counter.gba"));

    const RunResult withFile = RunHeadless(cart + " --bios " + ShellQuote(file) + " --boot-bios --frames 3 --regs");
    EXPECT_EQ(withFile.exitCode, 0) << withFile.out;
    EXPECT_NE(withFile.out.find("r7=0000B105"), std::string::npos) << withFile.out;
    const RunResult builtin = RunHeadless(cart + " --boot-bios --frames 3 --regs");
    EXPECT_EQ(builtin.exitCode, 0) << builtin.out;
    EXPECT_NE(builtin.out.find("r7=00000000"), std::string::npos) << builtin.out;
    const RunResult tooLarge = RunHeadless(cart + " --bios " + ShellQuote(large) + " --frames 1");
    EXPECT_EQ(tooLarge.exitCode, 2);
    EXPECT_NE(tooLarge.out.find("cannot use BIOS file"), std::string::npos) << tooLarge.out;
}

}  // namespace
