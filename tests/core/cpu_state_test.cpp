// Register banks, mode switches, exception entry, reset, the prefetch and the
// CPU block of the savestate.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/cpu/cpu_state.h"
#include "core/cpu/cpu_step.h"
#include "core/machine/bios.h"
#include "core/machine/emulator.h"
#include "core/machine/io.h"
#include "core/machine/log.h"
#include "core/machine/machine.h"
#include "core/machine/memory.h"
#include "core/machine/scheduler.h"
#include "tests/support/machine_fixture.h"

using testing_support::Words;

namespace {

class CpuStateTest : public MachineTest {};

void SetReg(u32 n, u32 v) { CurBank[n] = v; }

TEST_F(CpuStateTest, UserToFiqAndBackKeepsUserHighRegistersAndSharesLowOnes) {
    SetCpuMode(ModeUser);
    for (u32 r = 0; r < 15; ++r) SetReg(r, 0x100 + r);
    SetCpuMode(ModeFiq);
    EXPECT_EQ(BankIndex, BankFiq);
    for (u32 r = 0; r < 8; ++r) EXPECT_EQ(CurBank[r], 0x100 + r) << "r" << r;
    for (u32 r = 0; r < 15; ++r) SetReg(r, 0x200 + r);
    SetCpuMode(ModeUser);
    for (u32 r = 0; r < 8; ++r) EXPECT_EQ(CurBank[r], 0x200 + r) << "r" << r << " written in FIQ mode";
    for (u32 r = 8; r < 15; ++r) EXPECT_EQ(CurBank[r], 0x100 + r) << "user r" << r;
}

TEST_F(CpuStateTest, SupervisorToIrqCarriesR0ToR12AndR15ButNotSpLr) {
    SetCpuMode(ModeSupervisor);
    for (u32 r = 0; r < 16; ++r) SetReg(r, 0x300 + r);
    RegBanks[BankIrq][13] = 0xAAAA;
    RegBanks[BankIrq][14] = 0xBBBB;
    SetCpuMode(ModeIrq);
    for (u32 r = 0; r < 13; ++r) EXPECT_EQ(CurBank[r], 0x300 + r);
    EXPECT_EQ(CurBank[15], 0x30Fu);
    EXPECT_EQ(CurBank[13], 0xAAAAu);
    EXPECT_EQ(CurBank[14], 0xBBBBu);
    EXPECT_EQ(RegBanks[BankSupervisor][13], 0x30Du);
}

TEST_F(CpuStateTest, SameBankModeChangeOnlyReplacesCpsr) {
    SetCpuMode(ModeUser);
    u32* bank = CurBank;
    SetReg(13, 0x1234);
    SetCpuMode(0xF000001F);
    EXPECT_EQ(CurBank, bank);
    EXPECT_EQ(CurBank[13], 0x1234u);
    EXPECT_EQ(Cpsr, 0xF000001Fu);
}

TEST_F(CpuStateTest, ModeTableAndNames) {
    struct Row {
        u32 mode;
        u32 bank;
        const char* name;
    };
    const Row rows[] = {{0x10, 0, "USR"}, {0x11, 1, "FIQ"}, {0x12, 4, "IRQ"}, {0x13, 2, "SVC"},
                        {0x17, 3, "ABT"}, {0x1B, 5, "UND"}, {0x1F, 0, "SYS"}, {0x00, 5, ""},
                        {0x15, 5, ""}};
    for (const Row& row : rows) {
        SetCpuMode(row.mode);
        EXPECT_EQ(BankIndex, row.bank) << std::hex << row.mode;
        char name[8] = "xxxx";
        CpuModeName(name);
        EXPECT_STREQ(name, row.name) << std::hex << row.mode;
        // Every mode, valid or not, has a bank and an SPSR slot.
        EXPECT_LT(BankIndex, 6u);
        EXPECT_EQ(CurBank, RegBanks[BankIndex]);
    }
}

TEST_F(CpuStateTest, ResetWithoutBiosBootStartsTheCartridgeInSystemMode) {
    EXPECT_EQ(Cpsr, 0x1Fu);
    EXPECT_EQ(BankIndex, BankUser);
    EXPECT_EQ(CurBank[15], 0x08000008u);
    EXPECT_EQ(CurBank[14], 0x08000000u);
    EXPECT_EQ(RegBanks[BankUser][13], 0x03007F00u);
    EXPECT_EQ(RegBanks[BankIrq][13], 0x03007FA0u);
    EXPECT_EQ(RegBanks[BankSupervisor][13], 0x03007FE0u);
    EXPECT_EQ(IoGet16(kRegRCnt), 0x8000);
    EXPECT_EQ(ArmOpcode, 0xEAFFFFFEu);
    EXPECT_EQ(Scheduler.PowerState, PowerNormal);
}

// The savestate keeps both opcode registers: after a reset the one of the
// other state must not still hold the last program's instruction, or two
// machines reset alike would save different states.
TEST_F(CpuStateTest, ResetClearsTheOpcodeOfTheOtherState) {
    ThumbOpcode = 0x4770;  // as THUMB code run before the reset leaves it
    GbaReset();
    EXPECT_EQ(ThumbOpcode, 0u);
    EXPECT_EQ(ArmOpcode, 0xEAFFFFFEu);
    BootFromBIOS = 1;
    ArmOpcode = 0xE12FFF1E;
    ThumbOpcode = 0x4770;
    GbaReset();
    EXPECT_EQ(ThumbOpcode, 0u);
    BootFromBIOS = 0;
}

TEST_F(CpuStateTest, ResetWithBiosBootStartsAtZeroInSupervisorMode) {
    BootFromBIOS = 1;
    GbaReset();
    EXPECT_EQ(Cpsr, 0xD3u);
    EXPECT_EQ(BankIndex, BankSupervisor);
    EXPECT_EQ(CurBank[15], 8u);
    EXPECT_EQ(CurrentInstructionAddress(), 0u);
    EXPECT_EQ(IoGet16(kRegRCnt), 0);
    BootFromBIOS = 0;
}

TEST_F(CpuStateTest, ResetWithoutCartridgeLeavesTheFetchOnValidMemory) {
    CoreShutdown();
    GbaReset();
    EXPECT_EQ(Cpsr, 0xD3u);
    EXPECT_EQ(ArmOpcode, 0u);
    EXPECT_NE(CodeBlock, nullptr);
}

TEST_F(CpuStateTest, EnterIrqFromThumbSavesStateAndMasksIrqs) {
    Insert(Words({0xE3A00000, 0xE3A00000}));
    // Pretend a THUMB instruction at 0x08000100 is next.
    Cpsr = 0x3F;  // system mode, THUMB
    CurBank[15] = 0x08000104;
    EnterIrq();
    EXPECT_EQ(RegBanks[BankIrq][14], 0x08000104u);
    EXPECT_EQ(Spsr[BankIrq], 0x3Fu);
    EXPECT_EQ(Cpsr & 0x3F, 0x12u);
    EXPECT_TRUE(Cpsr & kFlagI);
    EXPECT_EQ(CurrentInstructionAddress(), 0x18u);
}

TEST_F(CpuStateTest, EnterSwiReturnAddressIsTheFollowingInstruction) {
    struct Row {
        bool thumb;
        u32 address;
        u32 lr;
    };
    for (const Row row : {Row{false, 0x08000040, 0x08000044}, Row{true, 0x08000040, 0x08000042}}) {
        SetCpuMode(row.thumb ? 0x3F : 0x1F);
        CurBank[15] = row.address + (row.thumb ? 4 : 8);
        EnterSwi();
        EXPECT_EQ(RegBanks[BankSupervisor][14], row.lr) << "thumb=" << row.thumb;
        EXPECT_EQ(Cpsr & 0xFF, 0x93u) << "supervisor, ARM state, I set";
        EXPECT_EQ(CurrentInstructionAddress(), 0x08u);
        SetCpuMode(0x1F);
    }
}

TEST_F(CpuStateTest, RefillToAddressWithoutMemoryRestartsAtBiosZero) {
    for (const u32 target : {0x01000000u, 0x0E000000u, 0x20000000u, 0x08100000u}) {
        for (const bool thumb : {false, true}) {
            SetCpuMode(thumb ? 0x3F : 0x1F);
            CurBank[15] = target;
            RefillPipeline();
            EXPECT_EQ(CurBank[15], thumb ? 4u : 8u) << std::hex << target;
            EXPECT_EQ(CodeBlock, BiosImage.Image);
        }
    }
}

TEST_F(CpuStateTest, RefillFetchesTheTargetAndNextFetchIsSequential) {
    Insert(Words({0x11111111, 0x22222222, 0x33333333}));
    CurBank[15] = 0x08000004;
    RefillPipeline();
    EXPECT_EQ(ArmOpcode, 0x22222222u);
    EXPECT_EQ(CurBank[15], 0x0800000Cu);
    ArmFetchNext();
    EXPECT_EQ(ArmOpcode, 0x33333333u);
    EXPECT_EQ(CurBank[15], 0x08000010u);
    SetCpuMode(0x3F);
    CurBank[15] = 0x08000002;
    RefillPipeline();
    EXPECT_EQ(ThumbOpcode, 0x1111);
    EXPECT_EQ(CurBank[15], 0x08000006u);
    ThumbFetchNext();
    EXPECT_EQ(ThumbOpcode, 0x2222);
}

TEST_F(CpuStateTest, JumpToAlignsAndMakesR15ReadTheValue) {
    Insert(Words({0, 0, 0, 0, 0, 0, 0, 0}));
    JumpTo(0x08000011);  // ARM: target (V - 8) aligned to 4
    EXPECT_EQ(CurBank[15], 0x08000010u);
    EXPECT_EQ(CurrentInstructionAddress(), 0x08000008u);
    SetCpuMode(0x3F);
    JumpTo(0x08000013);
    EXPECT_EQ(CurBank[15], 0x08000012u);
    EXPECT_EQ(CurrentInstructionAddress(), 0x0800000Eu);
}

TEST_F(CpuStateTest, PowerStateTransitions) {
    SetPowerState(PowerHalt);
    EXPECT_EQ(Scheduler.PowerState, PowerHalt);
    SetPowerState(PowerStop);
    EXPECT_EQ(Scheduler.PowerState, PowerStop);
    SetPowerState(PowerDma);
    EXPECT_EQ(Scheduler.PowerState, PowerDma);
    EXPECT_EQ(Scheduler.PrevPowerState, PowerStop);
    SetPowerState(PowerDma);  // same state: nothing
    EXPECT_EQ(Scheduler.PrevPowerState, PowerStop);
    SetPowerState(PowerNormal);  // no channel active: back to the saved state
    EXPECT_EQ(Scheduler.PowerState, PowerStop);
    SetPowerState(PowerNormal);
    EXPECT_EQ(Scheduler.PowerState, PowerNormal);
}

TEST_F(CpuStateTest, PowerLogLinesFollowTheLoggingRule) {
    SetLogFlags(0, 0, 0, 0, 0, 1, 0);
    SelectDebugMode();
    SetPowerState(PowerHalt);
    SetPowerState(PowerHalt);
    SetPowerState(PowerNormal);
    SelectFastMode();
    SetPowerState(PowerHalt);  // LogEnabled is off in fast mode
    EXPECT_EQ(testing_support::RecordedLog(), (std::vector<std::string>{"CPU: pwr halt", "CPU: pwr normal"}));
}

// The CPU's registers and, right after them in the state image, the power
// state.
TEST_F(CpuStateTest, CpuAndPowerBlockLayout) {
    for (u32 b = 0; b < 6; ++b)
        for (u32 r = 0; r < 16; ++r) RegBanks[b][r] = b * 0x100 + r;
    Cpsr = 0x6000001F;
    for (u32 i = 1; i < 6; ++i) Spsr[i] = 0xA0 + i;
    ArmOpcode = 0xE1A00000;
    ThumbOpcode = 0x46C0;
    Scheduler.PowerState = PowerHalt;
    Scheduler.PrevPowerState = PowerStop;
    std::array<u8, kCpuStateSize + kPowerStateSize> block{};
    SaveCpuState(block.data());
    SavePowerState(block.data() + kCpuStateSize);
    EXPECT_EQ(LoadLe32(&block[0]), 0u);
    EXPECT_EQ(LoadLe32(&block[4 * 17]), 0x101u);  // bank 1 r1
    EXPECT_EQ(LoadLe32(&block[4 * 95]), 0x50Fu);  // bank 5 r15
    EXPECT_EQ(LoadLe32(&block[384]), 0x6000001Fu);
    EXPECT_EQ(LoadLe32(&block[388]), 0xA1u);
    EXPECT_EQ(LoadLe32(&block[404]), 0xA5u);
    EXPECT_EQ(LoadLe32(&block[408]), 0xE1A00000u);
    EXPECT_EQ(LoadLe16(&block[412]), 0x46C0);
    EXPECT_EQ(LoadLe32(&block[414]), PowerHalt);
    EXPECT_EQ(LoadLe32(&block[418]), PowerStop);
}

TEST_F(CpuStateTest, LoadedThumbStateResumesAtTheSavedInstruction) {
    Insert(Words({0x22221111, 0x44443333, 0x66665555}));
    SetCpuMode(0x3F);
    CurBank[15] = 0x08000002;
    RefillPipeline();  // executing 0x08000002 (0x2222) next
    std::array<u8, kCpuStateSize> block{};
    SaveCpuState(block.data());
    // Execution moves elsewhere before the load.
    SetCpuMode(0x1F);
    CurBank[15] = 0x08000008;
    RefillPipeline();
    ASSERT_TRUE(LoadCpuState(block.data()));
    EXPECT_EQ(ThumbOpcode, 0x2222);
    ThumbFetchNext();
    EXPECT_EQ(ThumbOpcode, 0x3333) << "the instruction after the loaded one comes from the loaded position";
}

TEST_F(CpuStateTest, LoadRejectsWhatNoRunningMachineHolds) {
    std::array<u8, kCpuStateSize> good{};
    SaveCpuState(good.data());
    const u32 savedPc = CurBank[15];
    struct Patch {
        u32 offset;
        u32 value;
    };
    // Reserved bits of the CPSR or an SPSR, and an odd r15 in THUMB state
    // (system mode: r15 of bank 0).
    const std::vector<std::vector<Patch>> refused = {
        {{384, 0x0000011F}}, {{384, 0x0080001F}}, {{388 + 4 * 3, 0x00001000}}, {{384, 0x3F}, {60, 0x08000003}}};
    for (const std::vector<Patch>& patches : refused) {
        std::array<u8, kCpuStateSize> bad = good;
        for (const Patch& p : patches) StoreLe32(&bad[p.offset], p.value);
        EXPECT_FALSE(LoadCpuState(bad.data())) << patches[0].offset << "=" << patches[0].value;
        EXPECT_EQ(CurBank[15], savedPc);
    }
    EXPECT_TRUE(LoadCpuState(good.data()));

    // Power states 0-3; the state to return to after DMA is never DMA.
    std::array<u8, kPowerStateSize> power{};
    SavePowerState(power.data());
    EXPECT_TRUE(CheckPowerState(power.data()));
    for (const Patch p : {Patch{0, 4}, Patch{4, PowerDma}, Patch{4, 7}}) {
        std::array<u8, kPowerStateSize> bad = power;
        StoreLe32(&bad[p.offset], p.value);
        EXPECT_FALSE(CheckPowerState(bad.data())) << p.offset << "=" << p.value;
    }
}

// Programs reach these: MSR writes any mode bits (the values outside the
// seven modes use the undefined mode's bank), and an ARM write-back into r15
// leaves low bits there. r15 keeps them; the fetch goes on from the aligned
// address.
TEST_F(CpuStateTest, LoadTakesAnyModeBitsAndLowBitsInArmR15) {
    Insert(Words({0x11111111, 0x22222222, 0x33333333, 0x44444444}));
    std::array<u8, kCpuStateSize> block{};
    SaveCpuState(block.data());
    for (u32 mode : {0x00u, 0x15u, 0x1Bu}) {
        StoreLe32(&block[384], mode);
        ASSERT_TRUE(LoadCpuState(block.data())) << mode;
        EXPECT_EQ(BankIndex, u32{BankUndefined});
        EXPECT_EQ(CurBank, RegBanks[BankUndefined]);
    }
    StoreLe32(&block[384], 0x1F);
    StoreLe32(&block[408], 0xE1A00000);
    StoreLe32(&block[15 * 4], 0x0800000B);  // the held instruction at 0x08000000 + 3
    ASSERT_TRUE(LoadCpuState(block.data()));
    EXPECT_EQ(CurBank[15], 0x0800000Bu);
    ArmFetchNext();
    EXPECT_EQ(ArmOpcode, 0x22222222u) << "the fetch goes on from 0x08000004";
    EXPECT_EQ(CurBank[15], 0x0800000Fu);
}

// A write from outside the machine over the held instruction reads it again
// from where it was fetched: the aligned address, also while r15 holds low
// bits.
TEST_F(CpuStateTest, WriteOverTheHeldInstructionWithLowBitsInR15) {
    // ldr r0, [pc], #1; two nops
    for (u32 i = 0; i < 3; ++i) StoreLe32(HostPtr(0x03000100 + 4 * i), i == 0 ? 0xE49F0001 : 0xE1A00000);
    CurBank[15] = 0x03000100;
    RefillPipeline();
    CpuStepFast();
    ASSERT_EQ(CurBank[15], 0x0300010Du);
    ASSERT_TRUE(emu::Poke32(0x03000104, 0xE3A01007));  // mov r1, #7
    EXPECT_EQ(ArmOpcode, 0xE3A01007u);
    CpuStepFast();
    EXPECT_EQ(CurBank[1], 7u);
}

TEST_F(CpuStateTest, StateLoadedAtAnAddressWithoutMemoryRestartsAtBiosZero) {
    std::array<u8, kCpuStateSize> block{};
    SaveCpuState(block.data());
    StoreLe32(&block[15 * 4], 0x01000008);  // bank 0 r15 in unmapped space
    ASSERT_TRUE(LoadCpuState(block.data()));
    EXPECT_EQ(CurBank[15], 8u);
}

}  // namespace
