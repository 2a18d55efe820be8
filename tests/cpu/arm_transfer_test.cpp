// ARM single, halfword, swap and block transfers.
#include <gtest/gtest.h>

#include <bit>

#include "core/cpu/cycle_rules.h"
#include "core/machine/scheduler.h"
#include "tests/cpu/cpu_fixture.h"

namespace {

class ArmTransferTest : public CpuTest {
protected:
    static constexpr u32 kData = 0x03000000;
    // Data in IWRAM and EWRAM, at their first addresses and in mirrors
    // (which the transfers read and write in place), and in VRAM (which
    // goes through the region tables).
    static constexpr u32 kDataBases[] = {kData, 0x03FF8000, 0x02000000, 0x02FC0000, 0x06000000};
    void Poke32(u32 address, u32 value) { StoreLe32(HostPtr(address), value); }
};

TEST_F(ArmTransferTest, UnalignedWordLoadsRotate) {
    for (u32 base : kDataBases) {
        for (u32 k = 0; k < 4; ++k) {
            LoadArm(kIwramCode, {0xE5910000});  // LDR r0, [r1]
            Poke32(base, 0x11223344);
            R(1) = base + k;
            Step();
            EXPECT_EQ(R(0), std::rotr(0x11223344u, static_cast<int>(8 * k))) << std::hex << base << " + " << k;
        }
    }
}

// Stores of every width at every byte offset: a word goes to its aligned
// address, a halfword to its aligned halfword, a byte where it points.
TEST_F(ArmTransferTest, StoresAlignAsTheBusDoes) {
    struct Case {
        const char* what;
        u32 opcode, offset, word;
    };
    // r0 = 0xA1B2C3D4 over memory 11 22 33 44 (the word 0x44332211).
    const Case cases[] = {
        {"str +0", 0xE5810000, 0, 0xA1B2C3D4},  {"str +3", 0xE5810000, 3, 0xA1B2C3D4},
        {"strh +0", 0xE1C100B0, 0, 0x4433C3D4}, {"strh +1", 0xE1C100B0, 1, 0x4433C3D4},
        {"strh +3", 0xE1C100B0, 3, 0xC3D42211}, {"strb +2", 0xE5C10000, 2, 0x44D42211},
    };
    for (u32 base : kDataBases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << std::hex << base);
            if (base >> 24 == 0x06 && (c.opcode & 0x00400000) && !(c.opcode & 0x90)) continue;  // VRAM takes no bytes
            LoadArm(kIwramCode, {c.opcode});
            Poke32(base, 0x44332211);
            R(0) = 0xA1B2C3D4;
            R(1) = base + c.offset;
            Step();
            EXPECT_EQ(Word(base), c.word);
        }
    }
}

TEST_F(ArmTransferTest, IndexingAndWriteBack) {
    struct Case {
        const char* what;
        u32 opcode, address, r1After;
    };
    const Case cases[] = {
        {"ldr r0, [r1], #4", 0xE4910004, kData, kData + 4},
        {"ldr r0, [r1, #4]", 0xE5910004, kData + 4, kData},
        {"ldr r0, [r1, #4]!", 0xE5B10004, kData + 4, kData + 4},
        {"ldrt r0, [r1], #4", 0xE4B10004, kData, kData + 4},
        {"ldr r0, [r1, -r2]", 0xE7110002, kData - 8, kData},
        {"ldr r0, [r1, r2, lsr #32]", 0xE7910022, kData, kData},
        {"ldrh r0, [r1], #-2", 0xE05100B2, kData, kData - 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadArm(kIwramCode, {c.opcode});
        Poke32(kData - 8, 0xAAAA0001);
        Poke32(kData, 0xAAAA0002);
        Poke32(kData + 4, 0xAAAA0003);
        R(1) = kData;
        R(2) = 8;
        Step();
        EXPECT_EQ(R(0), PeekMemory32(c.address) & (c.opcode & 0x04000000 ? 0xFFFFFFFF : 0xFFFF));
        EXPECT_EQ(R(1), c.r1After);
    }
}

TEST_F(ArmTransferTest, LoadIntoItsOwnBaseKeepsTheLoadedValue) {
    for (u32 opcode : {0xE4911004u /* ldr r1, [r1], #4 */, 0xE5B11004u /* ldr r1, [r1, #4]! */}) {
        LoadArm(kIwramCode, {opcode});
        Poke32(kData, 0x12345678);
        Poke32(kData + 4, 0x12345678);
        R(1) = kData;
        Step();
        EXPECT_EQ(R(1), 0x12345678u) << std::hex << opcode;
    }
}

TEST_F(ArmTransferTest, LoadIntoPcBranchesInArmState) {
    LoadArm(kIwramCode, {0xE590F000});  // LDR pc, [r0]
    Poke32(kData, 0x03000203);
    R(0) = kData;
    Step();
    EXPECT_FALSE(Flag(kFlagT));
    EXPECT_EQ(CurrentInstructionAddress(), 0x03000200u);
}

TEST_F(ArmTransferTest, StoredPcIsTheAddressPlus12) {
    // STR, STRB, STRH of pc, then STMIA r0, {pc}.
    LoadArm(kIwramCode, {0xE580F000, 0xE5C1F000, 0xE1C2F0B0, 0xE8838000});
    R(0) = kData;
    R(1) = kData + 4;
    R(2) = kData + 8;
    R(3) = kData + 12;
    Poke32(kData + 4, 0);
    Poke32(kData + 8, 0);
    for (int i = 0; i < 4; ++i) Step();
    EXPECT_EQ(Word(kData), kIwramCode + 12);
    EXPECT_EQ(Word(kData + 4), (kIwramCode + 4 + 12) & 0xFF);
    EXPECT_EQ(Word(kData + 8), (kIwramCode + 8 + 12) & 0xFFFF);
    EXPECT_EQ(Word(kData + 12), kIwramCode + 12 + 12);
}

TEST_F(ArmTransferTest, HalfwordAndSignedLoads) {
    struct Case {
        const char* what;
        u32 opcode, offset, value;
    };
    // Memory bytes 80 F0 7F 01.
    const Case cases[] = {
        {"ldrh even", 0xE1D100B0, 0, 0x0000F080},  {"ldrh odd rotates", 0xE1D100B0, 1, 0x800000F0},
        {"ldrsh even", 0xE1D100F0, 0, 0xFFFFF080}, {"ldrsh odd is the signed byte", 0xE1D100F0, 1, 0xFFFFFFF0},
        {"ldrsh odd positive", 0xE1D100F0, 3, 0x00000001}, {"ldrsb", 0xE1D100D0, 0, 0xFFFFFF80},
        {"ldrsb positive", 0xE1D100D0, 2, 0x0000007F},     {"ldrb", 0xE5D10000, 0, 0x00000080},
    };
    for (u32 base : kDataBases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << std::hex << base);
            LoadArm(kIwramCode, {c.opcode});
            Poke32(base, 0x017FF080);
            R(1) = base + c.offset;
            Step();
            EXPECT_EQ(R(0), c.value);
        }
    }
}

TEST_F(ArmTransferTest, SwapExchangesWithMemory) {
    LoadArm(kIwramCode, {0xE1020090, 0xE1421093});  // SWP r0, r0, [r2]; SWPB r1, r3, [r2]
    Poke32(kData, 0x11223344);
    R(0) = 0xCAFEF00D;
    R(2) = kData;
    R(3) = 0x99;
    Step();
    EXPECT_EQ(R(0), 0x11223344u);
    EXPECT_EQ(Word(kData), 0xCAFEF00Du);
    Step();
    EXPECT_EQ(R(1), 0x0Du);
    EXPECT_EQ(Word(kData), 0xCAFEF099u);
}

TEST_F(ArmTransferTest, LoadCycles) {
    // Word load at a PC in IWRAM: from IWRAM 3, from ROM 8; byte from ROM 6.
    LoadArm(kIwramCode, {0xE5910000, 0xE5910000, 0xE5D10000});
    R(1) = kData;
    EXPECT_EQ(Step(), 3u);
    R(1) = 0x08000000;
    EXPECT_EQ(Step(), 8u);
    EXPECT_EQ(Step(), 6u);
    // From a PC in ROM, a word load from ROM: 3 + 1 + 9.
    LoadArm(kRomCode, {0xE5910000});
    R(1) = 0x08000000;
    EXPECT_EQ(Step(), 13u);
}

// A load prices its data access by its base as it leaves it: written back,
// or, when it loads into its own base, the loaded value (an address in
// another region, here). The code runs in IWRAM; a word access to ROM or
// EWRAM costs 1 + 3 + 4 or 2 + 2 + 4, to VRAM 4, to IWRAM 3, a narrow one
// to ROM 3 + 3. Each load runs once as a single step and once in the fast
// loop, which runs work RAM transfers inline and the others through the
// handlers.
TEST_F(ArmTransferTest, LoadIntoItsOwnBaseIsPricedByTheLoadedValue) {
    struct Case {
        const char* what;
        u32 opcode, base, at, word, cycles;
    };
    const Case cases[] = {
        {"ldr r0, [r0] of a ROM pointer", 0xE5900000, kData, kData, 0x08000000, 8},
        {"ldr r0, [r0] of an EWRAM pointer", 0xE5900000, kData, kData, 0x02000100, 8},
        {"ldr r0, [r0] of a VRAM pointer", 0xE5900000, kData, kData, 0x06000000, 4},
        {"ldr r0, [r0] of an IWRAM pointer", 0xE5900000, kData, kData, 0x03000010, 3},
        {"ldr r0, [r0] of an IWRAM pointer, from EWRAM", 0xE5900000, 0x02000000, 0x02000000, 0x03000010, 3},
        {"ldr r0, [r0] of a ROM pointer, from VRAM", 0xE5900000, 0x06000000, 0x06000000, 0x08000000, 8},
        {"ldr r0, [r0] of an IWRAM pointer, from VRAM", 0xE5900000, 0x06000000, 0x06000000, 0x03000000, 3},
        {"ldr r0, [r0], #4 of a ROM pointer", 0xE4900004, kData, kData, 0x08000000, 8},
        {"ldr r0, [r0, #-4]! of a ROM pointer", 0xE5300004, kData + 4, kData, 0x08000000, 8},
        {"ldr r0, [r0, r0] of a ROM pointer", 0xE7900000, kData / 2, kData, 0x08000000, 8},
        // The halfword at an odd address comes back rotated: 0x0008 gives
        // 0x08000000.
        {"ldrh r0, [r0] at an odd address, rotated into ROM", 0xE1D000B0, kData + 1, kData, 0x00000008, 6},
        {"ldr r1, [r0] of a ROM pointer: the base prices", 0xE5901000, kData, kData, 0x08000000, 3},
        {"ldr r1, [r0], #4 from VRAM: the base prices", 0xE4901004, 0x06000000, 0x06000000, 0x08000000, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool fastLoop : {false, true}) {
            SCOPED_TRACE(fastLoop ? "fast loop" : "single step");
            LoadArm(kIwramCode, {c.opcode, 0xEAFFFFFE});  // the load, then b .
            Poke32(c.at, c.word);
            R(0) = c.base;
            u32 cycles;
            if (fastLoop) {
                // The frame ends at the loop's first stop, after the load:
                // the cycles run are the event's 1 and its next 1000, less
                // what is left of them.
                testing_support::ArmRecordingLcdEvent(1);
                RunFrame();
                cycles = 1 + 1000 - Scheduler.LcdCountdown + Scheduler.CpuCycles;
            } else {
                cycles = Step();
            }
            EXPECT_EQ(CurrentInstructionAddress(), kIwramCode + 4);
            EXPECT_EQ(cycles, c.cycles);
        }
    }
}

TEST_F(ArmTransferTest, PushAndPopFrame) {
    // STMDB sp!, {r0-r3, lr}; LDMIA sp!, {r0-r3, pc}
    LoadArm(kIwramCode, {0xE92D400F, 0xE8BD800F});
    const u32 sp = 0x03007E00;
    R(13) = sp;
    for (u32 i = 0; i < 4; ++i) R(i) = 0x100 + i;
    R(14) = 0x03000301;
    Step();
    EXPECT_EQ(R(13), sp - 20);
    EXPECT_EQ(Word(sp - 20), 0x100u);
    EXPECT_EQ(Word(sp - 4), 0x03000301u);
    for (u32 i = 0; i < 4; ++i) R(i) = 0;
    Step();
    EXPECT_EQ(R(13), sp);
    EXPECT_EQ(R(3), 0x103u);
    EXPECT_FALSE(Flag(kFlagT));
    EXPECT_EQ(CurrentInstructionAddress(), 0x03000300u);
}

TEST(RegisterListTest, CountAndWalksOverEveryList) {
    for (u32 list = 0; list <= 0xFFFF; ++list) {
        ASSERT_EQ(RegisterCount(list), static_cast<u32>(std::popcount(list))) << list;
        u32 seen = 0, last = 0, visits = 0;
        ForEachListedUp(list, [&](u32 i) {
            ASSERT_TRUE(visits == 0 || i > last) << list;
            seen |= 1u << i;
            last = i;
            ++visits;
        });
        ASSERT_EQ(seen, list);
        seen = visits = 0;
        ForEachListedDown(list, [&](u32 i) {
            ASSERT_TRUE(visits == 0 || i < last) << list;
            seen |= 1u << i;
            last = i;
            ++visits;
        });
        ASSERT_EQ(seen, list);
    }
}

TEST_F(ArmTransferTest, BlockTransfersOfASparseListInEveryMode) {
    // {r1, r4, r9, r14} with write-back of r0: the lowest register meets the
    // lowest address in every mode.
    struct Case {
        const char* what;
        u32 store, load;
        s32 lowest, finalBase;  // from the base
    };
    const Case cases[] = {
        {"IA", 0xE8A04212, 0xE8B04212, 0, 16},
        {"IB", 0xE9A04212, 0xE9B04212, 4, 16},
        {"DA", 0xE8204212, 0xE8304212, -12, -16},
        {"DB", 0xE9204212, 0xE9304212, -16, -16},
    };
    const u32 regs[4] = {1, 4, 9, 14};
    const u32 base = kData + 0x40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (u32 a = kData; a < kData + 0x80; a += 4) Poke32(a, 0);
        LoadArm(kIwramCode, {c.store, c.load});
        for (u32 k = 0; k < 4; ++k) R(regs[k]) = 0xA0 + regs[k];
        R(0) = base;
        Step();
        EXPECT_EQ(R(0), base + c.finalBase);
        const u32 lowest = base + c.lowest;
        for (u32 k = 0; k < 4; ++k) EXPECT_EQ(Word(lowest + 4 * k), 0xA0 + regs[k]) << k;
        EXPECT_EQ(Word(lowest - 4), 0u);
        EXPECT_EQ(Word(lowest + 16), 0u);

        for (u32 k = 0; k < 4; ++k) R(regs[k]) = 0;
        R(0) = base;
        Step();
        EXPECT_EQ(R(0), base + c.finalBase);
        for (u32 k = 0; k < 4; ++k) EXPECT_EQ(R(regs[k]), 0xA0 + regs[k]) << k;
    }
}

TEST_F(ArmTransferTest, BaseInTheList) {
    // LDMIA r0!, {r0, r1}: the loaded value wins.
    LoadArm(kIwramCode, {0xE8B00003});
    Poke32(kData, 0x11111111);
    Poke32(kData + 4, 0x22222222);
    R(0) = kData;
    Step();
    EXPECT_EQ(R(0), 0x11111111u);
    EXPECT_EQ(R(1), 0x22222222u);

    // STMIA r0!, {r0, r1}: the lowest register stores the original base.
    LoadArm(kIwramCode, {0xE8A00003});
    R(0) = kData;
    R(1) = 5;
    Step();
    EXPECT_EQ(Word(kData), kData);
    EXPECT_EQ(R(0), kData + 8);
    // STMIA r4!, {r3, r4}: not the lowest, so the written-back base.
    R(3) = 7;
    R(4) = kData + 0x20;
    LoadArm(kIwramCode, {0xE8A40018});
    Step();
    EXPECT_EQ(Word(kData + 0x20), 7u);
    EXPECT_EQ(Word(kData + 0x24), kData + 0x28);
    EXPECT_EQ(R(4), kData + 0x28);
}

TEST_F(ArmTransferTest, UserBankTransfersFromIrqMode) {
    LoadArm(kIwramCode, {0xE8C06000 /* STMIA r0, {r13, r14}^ */, 0xE8D16000 /* LDMIA r1, {r13, r14}^ */});
    RegBanks[BankUser][13] = 0xAAAA0013;
    RegBanks[BankUser][14] = 0xAAAA0014;
    SetCpuMode(ModeIrq | kFlagI);
    R(13) = 0xBBBB0013;
    R(14) = 0xBBBB0014;
    R(0) = kData;
    R(1) = kData + 0x10;
    Poke32(kData + 0x10, 0xCCCC0013);
    Poke32(kData + 0x14, 0xCCCC0014);
    Step();
    EXPECT_EQ(Word(kData), 0xAAAA0013u);
    EXPECT_EQ(Word(kData + 4), 0xAAAA0014u);
    Step();
    EXPECT_EQ(R(13), 0xBBBB0013u);
    EXPECT_EQ(R(14), 0xBBBB0014u);
    EXPECT_EQ(RegBanks[BankUser][13], 0xCCCC0013u);
    EXPECT_EQ(RegBanks[BankUser][14], 0xCCCC0014u);
}

TEST_F(ArmTransferTest, UserBankStoreTakesSharedRegistersFromTheCurrentBank) {
    // STMIA r0, {r1, r8, r13}^ in IRQ mode after r1 and r8 changed there:
    // r0-r12 are the user's own registers outside FIQ mode, only r13 comes
    // from the user bank.
    LoadArm(kIwramCode, {0xE8C02102});
    R(1) = 0x1111;
    R(8) = 0x8888;
    R(13) = 0xD0D0;
    SetCpuMode(ModeIrq | kFlagI);
    R(0) = kData;
    R(1) = 0x2222;
    R(8) = 0x9999;
    R(13) = 0xE0E0;
    Step();
    EXPECT_EQ(Word(kData), 0x2222u);
    EXPECT_EQ(Word(kData + 4), 0x9999u);
    EXPECT_EQ(Word(kData + 8), 0xD0D0u);
}

TEST_F(ArmTransferTest, UserBankLoadOfR8InFiqAndIrqModes) {
    LoadArm(kIwramCode, {0xE8D00100});  // LDMIA r0, {r8}^
    R(8) = 1;
    SetCpuMode(ModeFiq | kFlagI | kFlagF);
    R(8) = 2;
    R(0) = kData;
    Poke32(kData, 3);
    Step();
    EXPECT_EQ(R(8), 2u);
    SetCpuMode(ModeSupervisor);
    EXPECT_EQ(R(8), 3u);
    SetCpuMode(ModeSystem);
    EXPECT_EQ(R(8), 3u);

    LoadArm(kIwramCode, {0xE8D00100});
    SetCpuMode(ModeIrq);
    R(0) = kData;
    Poke32(kData, 4);
    Step();
    EXPECT_EQ(R(8), 4u);
}

TEST_F(ArmTransferTest, StoreOfUserBankR8FromFiq) {
    LoadArm(kIwramCode, {0xE8C00100});  // STMIA r0, {r8}^
    R(8) = 0x11;
    SetCpuMode(ModeFiq);
    R(8) = 0x22;
    R(0) = kData;
    Step();
    EXPECT_EQ(Word(kData), 0x11u);
}

TEST_F(ArmTransferTest, LdmWithPcAndUserBitReturnsFromException) {
    LoadArm(kIwramCode, {0xE8FD8000});  // LDMIA sp!, {pc}^
    SetCpuMode(ModeIrq | kFlagI);
    Spsr[BankIrq] = ModeSystem | kFlagT;
    R(13) = kData;
    Poke32(kData, 0x03000205);
    Step();
    EXPECT_EQ(Cpsr, static_cast<u32>(ModeSystem | kFlagT));
    EXPECT_EQ(CurrentInstructionAddress(), 0x03000204u);
    EXPECT_EQ(RegBanks[BankIrq][13], kData + 4);
}

TEST_F(ArmTransferTest, EmptyListTransfersPcAndMovesTheBaseBy64) {
    LoadArm(kIwramCode, {0xE8A00000 /* STMIA r0!, {} */, 0xE8B10000 /* LDMIA r1!, {} */});
    R(0) = kData;
    R(1) = kData + 0x200;
    Poke32(kData + 0x200, 0x03000300);
    Step();
    EXPECT_EQ(Word(kData), kIwramCode + 12);
    EXPECT_EQ(R(0), kData + 0x40);
    Step();
    EXPECT_EQ(R(1), kData + 0x240);
    EXPECT_EQ(CurrentInstructionAddress(), 0x03000300u);

    LoadArm(kIwramCode, {0xE9200000});  // STMDB r0!, {}
    R(0) = kData + 0x80;
    Step();
    EXPECT_EQ(R(0), kData + 0x40);
    EXPECT_EQ(Word(kData + 0x40), kIwramCode + 12);
}

TEST_F(ArmTransferTest, BlockCycles) {
    // LDMIA r0, {r1-r4} at a PC in ROM: from IWRAM 11, from ROM 25.
    LoadArm(kRomCode, {0xE890001E, 0xE890001E});
    R(0) = kData;
    EXPECT_EQ(Step(), 11u);
    R(0) = 0x08000000;
    EXPECT_EQ(Step(), 25u);
    // STMDB r0, {r1-r4} to IWRAM from code in IWRAM: 6.
    LoadArm(kIwramCode, {0xE900001E});
    R(0) = kData + 0x40;
    EXPECT_EQ(Step(), 6u);
}

}  // namespace
