// ARM data processing, multiplies, status transfers, branches and SWI.
#include <gtest/gtest.h>

#include <string>

#include "core/cpu/cycle_rules.h"
#include "core/machine/bios.h"
#include "core/machine/debug_exec.h"
#include "core/machine/log.h"
#include "tests/cpu/cpu_fixture.h"

namespace {

using testing_support::RecordedLog;

class ArmTest : public CpuTest {};

// rd = r0, rn = r1, rm = r2, S set.
constexpr u32 DpS(u32 op) { return 0xE0100002u | (op << 21) | (1u << 16); }
enum : u32 { Sub = 2, Rsb = 3, Add = 4, Adc = 5, Sbc = 6, Rsc = 7, Cmp = 10, Cmn = 11 };

struct FlagCase {
    u32 op, a, b, carryIn, result, nzcv;
};
constexpr FlagCase kFlagCases[] = {
    {Add, 0xFFFFFFFF, 1, 0, 0, 0b0110},
    {Add, 0x7FFFFFFF, 1, 0, 0x80000000, 0b1001},
    {Add, 0x80000000, 0x80000000, 0, 0, 0b0111},
    {Adc, 1, 1, 1, 3, 0b0000},
    {Adc, 0xFFFFFFFF, 0, 1, 0, 0b0110},
    {Adc, 0x7FFFFFFF, 0, 1, 0x80000000, 0b1001},
    {Sub, 0, 1, 0, 0xFFFFFFFF, 0b1000},
    {Sub, 5, 5, 0, 0, 0b0110},
    {Sub, 0x80000000, 1, 0, 0x7FFFFFFF, 0b0011},
    {Sbc, 5, 2, 0, 2, 0b0010},
    {Sbc, 5, 5, 0, 0xFFFFFFFF, 0b1000},
    {Sbc, 5, 5, 1, 0, 0b0110},
    {Rsb, 1, 0, 0, 0xFFFFFFFF, 0b1000},
    {Rsb, 1, 3, 0, 2, 0b0010},
    {Rsc, 2, 5, 0, 2, 0b0010},
    {Rsc, 2, 5, 1, 3, 0b0010},
    {Rsc, 0, 0x80000000, 1, 0x80000000, 0b1010},
    {Cmp, 0x80000000, 1, 0, 0xAAAAAAAA, 0b0011},
    {Cmn, 0xFFFFFFFF, 1, 0, 0xAAAAAAAA, 0b0110},
};

TEST_F(ArmTest, ArithmeticFlags) {
    for (const FlagCase& c : kFlagCases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " a " << std::hex << c.a << " b " << c.b << " c " << c.carryIn);
        LoadArm(kIwramCode, {DpS(c.op)});
        R(0) = 0xAAAAAAAA;
        R(1) = c.a;
        R(2) = c.b;
        SetNZCV(c.carryIn << 1);
        Step();
        EXPECT_EQ(R(0), c.result);
        EXPECT_EQ(Nzcv(), c.nzcv);
    }
}

// The adder's flags against 64-bit arithmetic, over the values where carries
// and overflows change, with the carry in known when compiled (SUB, CMP, ADD)
// and read from CPSR (ADC, SBC): the form the handlers use (the host's own
// flags where it has them) and the plain C++ form alike.
TEST(FlagArithmeticTest, AdderFlagsMatchWideArithmetic) {
    const u32 values[] = {0,          1,          2,          0x7FFFFFFE, 0x7FFFFFFF, 0x80000000,
                          0x80000001, 0xFFFFFFFE, 0xFFFFFFFF, 0x12345678, 0xDEADBEEF};
    auto expected = [](u32 x, u32 y, u32 carryIn, bool subtract, u32* result) {
        const u64 wide = subtract ? u64{x} + u64{~y} + carryIn : u64{x} + u64{y} + carryIn;
        const s64 signedWide = subtract ? s64{static_cast<s32>(x)} - static_cast<s32>(y) - (1 - s64{carryIn})
                                        : s64{static_cast<s32>(x)} + static_cast<s32>(y) + carryIn;
        const u32 r = static_cast<u32>(wide);
        *result = r;
        return (r & kFlagN) | (r == 0 ? kFlagZ : 0u) | ((wide >> 32) ? kFlagC : 0u) |
               (signedWide != static_cast<s32>(r) ? kFlagV : 0u);
    };
    for (u32 x : values) {
        for (u32 y : values) {
            SCOPED_TRACE(testing::Message() << std::hex << x << " " << y);
            u32 want, got;
            // Read through a volatile, so the carry in stays unknown when compiled.
            for (u32 k = 0; k < 2; ++k) {
                volatile u32 carrySource = k;
                const u32 carryIn = carrySource;
                EXPECT_EQ(AddFlags(x, y, carryIn, &got), expected(x, y, carryIn, false, &want)) << carryIn;
                EXPECT_EQ(got, want);
                EXPECT_EQ(SubFlags(x, y, carryIn, &got), expected(x, y, carryIn, true, &want)) << carryIn;
                EXPECT_EQ(got, want);
                EXPECT_EQ(AddFlagsPortable(x, y, carryIn, &got), expected(x, y, carryIn, false, &want)) << carryIn;
                EXPECT_EQ(got, want);
                EXPECT_EQ(SubFlagsPortable(x, y, carryIn, &got), expected(x, y, carryIn, true, &want)) << carryIn;
                EXPECT_EQ(got, want);
            }
            EXPECT_EQ(SubFlags(x, y, 1, &got), expected(x, y, 1, true, &want));
            EXPECT_EQ(got, want);
            EXPECT_EQ(AddFlags(x, y, 0, &got), expected(x, y, 0, false, &want));
            EXPECT_EQ(got, want);
            EXPECT_EQ(SubFlagsPortable(x, y, 1, &got), expected(x, y, 1, true, &want));
            EXPECT_EQ(got, want);
            EXPECT_EQ(AddFlagsPortable(x, y, 0, &got), expected(x, y, 0, false, &want));
            EXPECT_EQ(got, want);
        }
    }
}

TEST_F(ArmTest, LogicalFlagsKeepOverflow) {
    // MOVS r0, #0 with N, C, V set: Z set, N clear, C and V kept.
    LoadArm(kIwramCode, {0xE3B00000, 0xE0110002 /* ANDS r0, r1, r2 */, 0xE1B00FA1 /* MOVS r0, r1, LSR #31 */});
    SetNZCV(0b1011);
    Step();
    EXPECT_EQ(Nzcv(), 0b0111u);
    R(1) = 0xF0;
    R(2) = 0x80;
    Step();
    EXPECT_EQ(R(0), 0x80u);
    EXPECT_EQ(Nzcv(), 0b0011u);
    R(1) = 0xC0000000;
    SetNZCV(0);
    Step();
    EXPECT_EQ(R(0), 1u);
    EXPECT_EQ(Nzcv(), 0b0010u);  // C from bit 30
}

TEST_F(ArmTest, TestOperationsWithoutSBitStillSetFlags) {
    // TST r1, r2 with S = 0 in the encoding (0xE1010002 is TST's row).
    LoadArm(kIwramCode, {0xE1110002});
    R(1) = 1;
    R(2) = 2;
    SetNZCV(0);
    Step();
    EXPECT_TRUE(Flag(kFlagZ));
}

TEST_F(ArmTest, ProgramCounterAsOperand) {
    // ADD r0, pc, #0; MOV r1, pc, LSL r3 (r3 = 0); ADD r2, pc, r4, LSL r3.
    LoadArm(kIwramCode, {0xE28F0000, 0xE1A0131F, 0xE08F2314});
    R(3) = 0;
    R(4) = 0;
    Step();
    EXPECT_EQ(R(0), kIwramCode + 8);
    Step();
    // The register-specified shift reads r15 one cycle later: + 12.
    EXPECT_EQ(R(1), kIwramCode + 4 + 12);
    Step();
    EXPECT_EQ(R(2), kIwramCode + 8 + 12);
}

TEST_F(ArmTest, DataProcessingWriteOfPcBranches) {
    // ORR pc, r0, #0 with bits 0-1 of r0 set continues at r0 & ~3 in ARM.
    LoadArm(kIwramCode, {0xE380F000});
    R(0) = 0x03000203;
    Step();
    EXPECT_EQ(CurrentInstructionAddress(), 0x03000200u);
    EXPECT_FALSE(Flag(kFlagT));
}

TEST_F(ArmTest, MovsPcLrReturnsFromIrqIntoThumb) {
    LoadArm(kIwramCode, {0xE1B0F00E});  // MOVS pc, lr
    SetCpuMode(ModeIrq | kFlagI);
    Spsr[BankIrq] = ModeSystem | kFlagT | kFlagC;
    R(14) = 0x03000201;
    Step();
    EXPECT_EQ(Cpsr, ModeSystem | kFlagT | kFlagC);
    EXPECT_EQ(BankIndex, static_cast<u32>(BankUser));
    EXPECT_EQ(CurrentInstructionAddress(), 0x03000200u);
}

TEST_F(ArmTest, MovsPcLrInSystemModeOnlyJumps) {
    LoadArm(kIwramCode, {0xE1B0F00E});
    SetNZCV(0b0101);
    R(14) = 0x03000203;
    const u32 before = Cpsr;
    Step();
    EXPECT_EQ(Cpsr, before);
    EXPECT_EQ(CurrentInstructionAddress(), 0x03000200u);
}

TEST_F(ArmTest, TestOperationWithPcDestinationRestoresCpsr) {
    // CMP pc, r0 with Rd = 15 in FIQ mode: the SPSR comes back as the CPSR.
    LoadArm(kIwramCode, {0xE15FF000, 0xE1A00000});
    R(8) = 32;
    SetCpuMode(ModeFiq | kFlagI | kFlagF);
    R(8) = 64;
    Spsr[BankFiq] = ModeSystem;
    Step();
    EXPECT_EQ(Cpsr, static_cast<u32>(ModeSystem));
    EXPECT_EQ(R(8), 32u);
    EXPECT_EQ(CurrentInstructionAddress(), kIwramCode + 4);
}

TEST_F(ArmTest, Multiplies) {
    // UMULL r2, r3, r0, r1; SMULL r4, r5, r0, r1; MLA r6, r0, r1, r7.
    LoadArm(kIwramCode, {0xE0832190, 0xE0C54190, 0xE0267190});
    R(0) = 0xFFFFFFFF;
    R(1) = 0xFFFFFFFF;
    R(7) = 5;
    Step();
    EXPECT_EQ(R(2), 1u);
    EXPECT_EQ(R(3), 0xFFFFFFFEu);
    Step();
    EXPECT_EQ(R(4), 1u);
    EXPECT_EQ(R(5), 0u);
    Step();
    EXPECT_EQ(R(6), 6u);
}

TEST_F(ArmTest, LongMultiplyAccumulateFlags) {
    // UMLALS r2, r3, r0, r1 giving a 64-bit zero sets Z and keeps C and V.
    LoadArm(kIwramCode, {0xE0B32190});
    R(0) = 1;
    R(1) = 1;
    R(2) = 0xFFFFFFFF;
    R(3) = 0xFFFFFFFF;
    SetNZCV(0b1011);
    Step();
    EXPECT_EQ(R(2), 0u);
    EXPECT_EQ(R(3), 0u);
    EXPECT_EQ(Nzcv(), 0b0111u);
}

TEST_F(ArmTest, MultiplyCyclesFollowTheMultiplier) {
    struct Case {
        u32 rs, cycles;
    };
    // MUL r0, r1, r2 in IWRAM: m + 1.
    for (const Case& c : {Case{0x000000FF, 2}, Case{0xFFFFFF00, 2}, Case{0x00010000, 4}, Case{0xFFFF0000, 3},
                          Case{0x00FF0000, 4}, Case{0x80000000, 5}}) {
        LoadArm(kIwramCode, {0xE0000291});
        R(1) = 3;
        R(2) = c.rs;
        EXPECT_EQ(Step(), c.cycles) << std::hex << c.rs;
    }
}

struct MsrCase {
    const char* what;
    u32 opcode;  // MSR with r1 or an immediate
    u32 mode;
    u32 value;
    u32 cpsrAfter;
};

TEST_F(ArmTest, MsrWritesOnlyTheSelectedFields) {
    const MsrCase cases[] = {
        {"msr cpsr_c, #0x1F from IRQ keeps flags", 0xE321F01F, ModeIrq, 0, 0xA000001F},
        {"msr cpsr_f, r1 keeps the mode", 0xE128F001, ModeIrq, 0x5000001F, 0x50000012},
        {"msr cpsr_fc, r1 from IRQ", 0xE129F001, ModeIrq, 0x0000001F, 0x0000001F},
        {"msr cpsr_fc, r1 in USR changes flags only", 0xE129F001, ModeUser, 0x4000001F, 0x40000010},
        {"msr cpsr_f, #0xF0000000 from USR", 0xE328F20F, ModeUser, 0, 0xF0000010},
        {"msr cpsr_c with the flags field clear", 0xE121F001, ModeSupervisor, 0xF00000D2, 0xA00000D2},
    };
    for (const MsrCase& c : cases) {
        SCOPED_TRACE(c.what);
        LoadArm(kIwramCode, {c.opcode});
        SetCpuMode(c.mode);
        SetNZCV(0b1010);
        R(1) = c.value;
        Step();
        EXPECT_EQ(Cpsr, c.cpsrAfter);
        EXPECT_EQ(BankIndex, BankOfMode(c.cpsrAfter));
    }
}

TEST_F(ArmTest, SpsrTransfers) {
    // MSR spsr_fc, r1; MRS r0, spsr; in SYS mode both do nothing.
    LoadArm(kIwramCode, {0xE169F001, 0xE14F0000, 0xE368F20F /* msr spsr_f, #0xF0000000 */, 0xE14F2000});
    SetCpuMode(ModeSupervisor);
    R(1) = 0x12345678;
    Step();
    EXPECT_EQ(Spsr[BankSupervisor], 0x12000078u);
    Step();
    EXPECT_EQ(R(0), 0x12000078u);
    Step();
    Step();
    EXPECT_EQ(R(2), 0xF0000078u);  // the whole flag byte

    LoadArm(kIwramCode, {0xE169F001, 0xE14F0000});
    SetCpuMode(ModeSystem);
    R(0) = 7;
    R(1) = 0x12345678;
    Step();
    Step();
    EXPECT_EQ(R(0), 7u);
}

TEST_F(ArmTest, MsrToSpsrWritesOnlyTheSelectedFields) {
    struct Case {
        const char* what;
        u32 opcode, mode, value, spsrAfter;
    };
    // The SPSR starts as 0xA00000D3; the CPSR never changes.
    const Case cases[] = {
        {"msr spsr_c, r1 keeps the flags", 0xE161F001, ModeSupervisor, 0x5F00001F, 0xA000001F},
        {"msr spsr_c, #0x10 keeps the flags", 0xE361F010, ModeSupervisor, 0, 0xA0000010},
        {"msr spsr_f, r1 writes bits 31-24", 0xE168F001, ModeSupervisor, 0x5F00001F, 0x5F0000D3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadArm(kIwramCode, {c.opcode});
        SetCpuMode(c.mode);
        Spsr[BankIndex] = 0xA00000D3;
        R(1) = c.value;
        const u32 cpsr = Cpsr;
        Step();
        EXPECT_EQ(Spsr[BankIndex], c.spsrAfter);
        EXPECT_EQ(Cpsr, cpsr);
    }
}

TEST_F(ArmTest, MsrSettingThumbContinuesInThumbAtTheNextInstruction) {
    LoadArm(kIwramCode, {0xE129F001, 0x20052003 /* movs r0, #3; movs r0, #5 */});
    SetCpuMode(ModeSupervisor);
    R(1) = ModeSupervisor | kFlagT;
    Step();
    EXPECT_TRUE(Flag(kFlagT));
    EXPECT_EQ(CurrentInstructionAddress(), kIwramCode + 4);
    Step();
    EXPECT_EQ(R(0), 3u);
}

TEST_F(ArmTest, BranchesAndLinks) {
    // B . ; then BL forward by 8 from the next word.
    LoadArm(kIwramCode, {0xEAFFFFFE});
    Step();
    EXPECT_EQ(CurrentInstructionAddress(), kIwramCode);

    LoadArm(kIwramCode, {0xEB000001});
    BranchLinkSeen = 0;
    Step();
    EXPECT_EQ(R(14), kIwramCode + 4);
    EXPECT_EQ(CurrentInstructionAddress(), kIwramCode + 12);
    EXPECT_EQ(BranchLinkSeen, 1);
}

TEST_F(ArmTest, BranchExchange) {
    LoadArm(kIwramCode, {0xE12FFF10});  // BX r0
    R(0) = 0x03000201;
    Step();
    EXPECT_TRUE(Flag(kFlagT));
    EXPECT_EQ(CurrentInstructionAddress(), 0x03000200u);

    LoadArm(kIwramCode, {0xE12FFF10});
    R(0) = 0x03000206;
    Step();
    EXPECT_FALSE(Flag(kFlagT));
    EXPECT_EQ(CurrentInstructionAddress(), 0x03000204u);
}

TEST_F(ArmTest, BranchesIntoMirrorsAndOtherRegionsFindTheirCode) {
    // B into the IWRAM mirror 32 KB up, run there, then BX to ROM.
    LoadArm(kIwramCode, {0xEA001FFF /* b . + 4 + 0x8000 */, 0xE3A00001 /* mov r0, #1 */, 0xE12FFF12 /* bx r2 */});
    R(0) = 0;
    R(2) = 0x08000000;
    Step();
    EXPECT_EQ(CurrentInstructionAddress(), kIwramCode + 4 + 0x8000);
    EXPECT_EQ(CodeBlock, Iwram + ((kIwramCode + 4) & 0x7FFF));
    Step();
    EXPECT_EQ(R(0), 1u);
    Step();
    EXPECT_EQ(CurrentInstructionAddress(), 0x08000000u);
    EXPECT_EQ(CodeBlock, HostPtr(0x08000000));
}

TEST_F(ArmTest, BranchCostsByRegion) {
    struct Case {
        u32 address, branch, bx;
    };
    const Case cases[] = {{0x03000100, 3, 3}, {0x08000000, 14, 10}, {0x02000100, 18, 18}, {0x06000100, 6, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        LoadArm(c.address, {0xEAFFFFFE, 0xE12FFF10});
        EXPECT_EQ(Step(), c.branch);
        LoadArm(c.address, {0xE12FFF10});
        R(0) = c.address;
        EXPECT_EQ(Step(), c.bx);
    }
}

TEST_F(ArmTest, ConditionFailedAndNeverCostTheFetch) {
    struct Case {
        u32 address, cycles;
    };
    for (const Case& c : {Case{0x03000100, 1}, Case{0x08000000, 4}, Case{0x02000100, 6}, Case{0x06000100, 2}}) {
        LoadArm(c.address, {0xF0000000, 0x03A00001 /* moveq r0, #1 */});
        SetNZCV(0);
        R(0) = 0;
        EXPECT_EQ(Step(), c.cycles);
        EXPECT_EQ(Step(), c.cycles);
        EXPECT_EQ(R(0), 0u);
        EXPECT_EQ(CurrentInstructionAddress(), c.address + 8);
    }
}

TEST_F(ArmTest, DataProcessingPcWriteCosts) {
    // MOV pc, r0 from ROM to ROM 14, from IWRAM to ROM 8; register shift +1.
    LoadArm(kRomCode, {0xE1A0F000, 0xE1A0F130});
    R(0) = 0x08000004;
    EXPECT_EQ(Step(), 14u);
    R(1) = 0;
    EXPECT_EQ(Step(), 15u);
    LoadArm(kIwramCode, {0xE1A0F000});
    R(0) = 0x08000000;
    EXPECT_EQ(Step(), 8u);
}

TEST_F(ArmTest, DebugSwisAndSkippedSwis) {
    LoadArm(kIwramCode, {0xEF930000, 0xE3A00001});
    DebugExec.SwisEnabled = 1;
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(CurrentInstructionAddress(), kIwramCode);
    DebugExec.SwisEnabled = 0;
    EXPECT_EQ(Step(), 1u);
    EXPECT_EQ(CurrentInstructionAddress(), kIwramCode + 4);
}

TEST_F(ArmTest, SupportedSwiEntersTheBios) {
    BiosImage.Clear();  // a BIOS file: every call below 42 is served
    LoadArm(kIwramCode, {0xEF060000});
    EXPECT_EQ(Step(), 3u);
    EXPECT_EQ(Cpsr & kModeMask, static_cast<u32>(ModeSupervisor));
    EXPECT_EQ(RegBanks[BankSupervisor][14], kIwramCode + 4);
    EXPECT_EQ(CurrentInstructionAddress(), 8u);
}

TEST_F(ArmTest, UnsupportedSwiIsLoggedAndSkipped) {
    LoadArm(kIwramCode, {0xEF2A0000, 0xE3A00001});  // SWI 42
    SetLogEnabled(true);
    SetLogFlags(0, 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(Step(), 3u);
    EXPECT_EQ(CurrentInstructionAddress(), kIwramCode + 4);
    ASSERT_EQ(RecordedLog().size(), 1u);
    EXPECT_EQ(RecordedLog()[0], std::string("SWI 0x2A (") + BiosImageArea::SwiName(42) + ") not supported by this BIOS");
    Step();
    EXPECT_EQ(R(0), 1u);
}

TEST_F(ArmTest, UndefinedWordHoldsThePc) {
    LoadArm(kIwramCode, {0xEE000000});  // coprocessor space
    SetLogEnabled(true);
    SetLogFlags(0, 0, 0, 0, 1, 0, 0);
    EXPECT_EQ(Step(), 4u);
    EXPECT_EQ(Step(), 4u);
    EXPECT_EQ(CurrentInstructionAddress(), kIwramCode);
    EXPECT_EQ(RecordedLog().size(), 2u);
}

}  // namespace
