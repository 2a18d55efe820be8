// THUMB handlers: shifts, arithmetic and ALU operations, hi-register
// operations, branches, SWI, loads, stores and the stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cpu/cycle_rules.h"
#include "core/machine/bios.h"
#include "core/machine/debug_exec.h"
#include "core/machine/log.h"
#include "tests/cpu/cpu_fixture.h"

namespace {

using testing_support::RecordedLog;

class ThumbTest : public CpuTest {
protected:
    static constexpr u32 kData = 0x03000000;
    // Writes straight into the host memory behind the address, so preparing data runs no
    // instruction and adds nothing to the cycles a test measures.
    void Poke32(u32 address, u32 value) { StoreLe32(HostPtr(address), value); }
};

// Flags are packed with N in bit 3, Z in bit 2, C in bit 1 and V in bit 0, so 0b0110 is zero with
// carry. For the compares, result is the unchanged r0.
struct ThumbFlagCase {
    const char* what;
    u16 opcode;  // Rd = r0, Rs = r1
    u32 r0, r1, nzcvIn, result, nzcv;
};

TEST_F(ThumbTest, ShiftAndAluFlags) {
    // Subtractions leave C set when there is no borrow: SBC of 5 and 5 with C clear computes 5 - 5
    // - 1 = 0xFFFFFFFF and clears C, with C set it gives 0 and keeps C. Shifts by register use
    // only the low byte of r1, so 0x100 counts as a shift by 0, which leaves the value and C alone
    // but still sets N and Z.
    const ThumbFlagCase cases[] = {
        {"lsl #0 keeps C", 0x0008, 0, 0x80000001, 0b0010, 0x80000001, 0b1010},
        {"lsr #0 is lsr #32", 0x0808, 0, 0x80000000, 0b0000, 0, 0b0110},
        {"asr #0 is asr #32", 0x1008, 0, 0x80000000, 0b0000, 0xFFFFFFFF, 0b1010},
        {"asr #0 of a positive value", 0x1008, 0, 0x40000000, 0b0010, 0, 0b0100},
        {"lsl #1", 0x0048, 0, 0x80000001, 0b0000, 2, 0b0010},
        {"neg 0", 0x4248, 9, 0, 0b0000, 0, 0b0110},
        {"neg 0x80000000", 0x4248, 9, 0x80000000, 0b0000, 0x80000000, 0b1001},
        {"neg 1", 0x4248, 9, 1, 0b0000, 0xFFFFFFFF, 0b1000},
        {"adc with carry", 0x4148, 1, 1, 0b0010, 3, 0b0000},
        {"adc overflow", 0x4148, 0x7FFFFFFF, 0, 0b0010, 0x80000000, 0b1001},
        {"sbc without carry", 0x4188, 5, 5, 0b0000, 0xFFFFFFFF, 0b1000},
        {"sbc with carry", 0x4188, 5, 5, 0b0010, 0, 0b0110},
        {"cmn", 0x42C8, 0xFFFFFFFF, 1, 0b0000, 0xFFFFFFFF, 0b0110},
        {"cmp hi/lo style on low", 0x4288, 1, 2, 0b0000, 1, 0b1000},
        {"mov #0", 0x2000, 5, 0, 0b1011, 0, 0b0111},
        {"mvn", 0x43C8, 0, 0, 0b0001, 0xFFFFFFFF, 0b1001},
        {"lsl by register 32", 0x4088, 1, 32, 0b0000, 0, 0b0110},
        {"lsr by register 33", 0x40C8, 0x80000000, 33, 0b0010, 0, 0b0100},
        {"ror by register 64", 0x41C8, 0x80000001, 64, 0b0000, 0x80000001, 0b1010},
        {"shift by register 0 keeps C, sets N", 0x4088, 0x80000000, 0x100, 0b0010, 0x80000000, 0b1010},
        {"asr by register 40", 0x4108, 0x80000000, 40, 0b0000, 0xFFFFFFFF, 0b1010},
    };
    for (const ThumbFlagCase& c : cases) {
        SCOPED_TRACE(c.what);
        LoadThumb(kIwramCode, {c.opcode});
        R(0) = c.r0;
        R(1) = c.r1;
        SetNZCV(c.nzcvIn);
        Step();
        EXPECT_EQ(R(0), c.result);
        EXPECT_EQ(Nzcv(), c.nzcv);
    }
}

TEST_F(ThumbTest, MultiplyResultAndCycles) {
    struct Case {
        u32 rs, cycles;
    };
    // The time depends on how many low bytes of Rs matter, and upper bits that are all ones count
    // like all zeros. 0xFF and 0xFFFFFF00 both need one step and take 2 cycles, 0x00010000 needs
    // three and takes 4, 0x80000000 needs all four and takes 5.
    for (const Case& c : {Case{0xFF, 2}, Case{0xFFFFFF00, 2}, Case{0x00010000, 4}, Case{0x80000000, 5}}) {
        LoadThumb(kIwramCode, {0x4348});  // MUL r0, r1
        R(0) = 3;
        R(1) = c.rs;
        SetNZCV(0b0011);
        EXPECT_EQ(Step(), c.cycles) << std::hex << c.rs;
        EXPECT_EQ(R(0), c.rs * 3);
        // Only C and V are compared, both set beforehand: the multiply must leave them as they
        // were.
        EXPECT_EQ(Nzcv() & 3, 3u);
    }
}

TEST_F(ThumbTest, HiRegisterOperations) {
    struct Case {
        const char* what;
        u16 opcode;
        u32 dest, destAfter;
    };
    // r0 = 0x10, r1 = 0x01, r8 = 0x800, r9 = 0x900.
    const Case cases[] = {
        {"add r0, r1 (low/low)", 0x4408, 0, 0x11},   {"add r0, r8", 0x4440, 0, 0x810},
        {"add r8, r0", 0x4480, 8, 0x810},            {"add r8, r9", 0x44C8, 8, 0x1100},
        {"mov r0, r1 (low/low)", 0x4608, 0, 0x01},   {"mov r0, r9", 0x4648, 0, 0x900},
        {"mov r9, r1", 0x4689, 9, 0x01},             {"mov r8, r9", 0x46C8, 8, 0x900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadThumb(kIwramCode, {c.opcode});
        R(0) = 0x10;
        R(1) = 0x01;
        R(8) = 0x800;
        R(9) = 0x900;
        // Z and V go in set and must come out the same, since ADD and MOV in these encodings write
        // no flags, even for two low registers.
        SetNZCV(0b0101);
        EXPECT_EQ(Step(), 1u);
        EXPECT_EQ(R(c.dest), c.destAfter);
        EXPECT_EQ(Nzcv(), 0b0101u);
    }
    // CMP r0, r1 (low/low) and CMP r8, r9.
    LoadThumb(kIwramCode, {0x4508, 0x45C8});
    R(0) = 1;
    R(1) = 1;
    R(8) = 1;
    R(9) = 2;
    Step();
    // 1 - 1 gives zero without a borrow, so Z and C are set. The next compare, 1 - 2, borrows: N
    // is set and C clear.
    EXPECT_EQ(Nzcv(), 0b0110u);
    Step();
    EXPECT_EQ(Nzcv(), 0b1000u);
}

TEST_F(ThumbTest, HiRegisterWritesOfPc) {
    // MOV pc, r0 stays in THUMB with bit 0 cleared.
    LoadThumb(kIwramCode, {0x4687});
    R(0) = 0x03000203;
    EXPECT_EQ(Step(), 3u);
    EXPECT_TRUE(Flag(kFlagT));
    EXPECT_EQ(CurrentInstructionAddress(), 0x03000202u);
    // ADD pc, r1 in ROM costs 6.
    LoadThumb(kRomCode, {0x448F, 0x46C0, 0x46C0});
    R(1) = 0;
    EXPECT_EQ(Step(), 6u);
    // PC reads as the instruction's address + 4, so adding 0 skips one halfword and lands on the
    // second filler instruction.
    EXPECT_EQ(CurrentInstructionAddress(), kRomCode + 4);
    // MOV pc, r0 with r0 = 0 jumps to address 0 for 1 cycle.
    LoadThumb(kIwramCode, {0x4687});
    R(0) = 0;
    EXPECT_EQ(Step(), 1u);
    EXPECT_EQ(CurrentInstructionAddress(), 0u);
}

TEST_F(ThumbTest, BranchExchangeSwitchesState) {
    LoadThumb(kIwramCode, {0x4700});  // BX r0
    R(0) = 0x03000301;
    Step();
    EXPECT_TRUE(Flag(kFlagT));
    EXPECT_EQ(CurrentInstructionAddress(), 0x03000300u);

    LoadThumb(kIwramCode, {0x4700});
    // Bit 0 clear selects ARM state, where the target is aligned to a word: bit 1 is dropped as
    // well and 0x03000302 becomes 0x03000300.
    R(0) = 0x03000302;
    Step();
    EXPECT_FALSE(Flag(kFlagT));
    EXPECT_EQ(CurrentInstructionAddress(), 0x03000300u);

    // PC reads as kIwramCode + 6 here. Its bit 0 is clear, so the CPU enters ARM state, and word
    // alignment brings the target down to kIwramCode + 4.
    LoadThumb(kIwramCode + 2, {0x4778});  // BX pc from a halfword-aligned address
    Step();
    EXPECT_FALSE(Flag(kFlagT));
    EXPECT_EQ(CurrentInstructionAddress(), kIwramCode + 4);
}

TEST_F(ThumbTest, ConditionalBranches) {
    struct Case {
        u32 cond, nzcv;
        bool taken;
    };
    const Case cases[] = {
        {0x0, 0b0100, true},  {0x0, 0b0000, false}, {0x1, 0b0000, true},  {0x2, 0b0010, true},
        {0x3, 0b0010, false}, {0x4, 0b1000, true},  {0x5, 0b1000, false}, {0x6, 0b0001, true},
        {0x7, 0b0001, false}, {0x8, 0b0010, true},  {0x8, 0b0110, false}, {0x9, 0b0100, true},
        {0xA, 0b1001, true},  {0xA, 0b1000, false}, {0xB, 0b1000, true},  {0xC, 0b0000, true},
        {0xC, 0b0100, false}, {0xD, 0b0100, true},  {0xD, 0b0000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cond " << c.cond << " flags " << c.nzcv);
        // The offset byte 0xFE is -2 halfwords, or -4 bytes, which cancels the 4 that PC reads
        // ahead. A taken branch thus stays on its own address, while one not taken moves on by 2,
        // so the address shows which happened.
        LoadThumb(kIwramCode, {static_cast<u16>(0xD0FE | (c.cond << 8))});  // b<cond> to itself
        SetNZCV(c.nzcv);
        EXPECT_EQ(Step(), c.taken ? 4u : 1u);
        EXPECT_EQ(CurrentInstructionAddress(), c.taken ? kIwramCode : kIwramCode + 2);
    }
}

TEST_F(ThumbTest, BranchToItselfCosts) {
    struct Case {
        u32 address, cycles;
    };
    // The same jump is timed in IWRAM, ROM and EWRAM, because refilling the pipeline costs what
    // the region of the target costs.
    for (const Case& c : {Case{0x03000100, 3}, Case{0x08000000, 10}, Case{0x02000100, 15}}) {
        LoadThumb(c.address, {0xE7FE});
        EXPECT_EQ(Step(), c.cycles);
        EXPECT_EQ(CurrentInstructionAddress(), c.address);
    }
}

TEST_F(ThumbTest, SplitBranchWithLink) {
    // BL with offset 0x1002 (halfwords): first half leaves LR = PC + 0x1000.
    LoadThumb(kIwramCode, {0xF001, 0xF802});
    // Cleared first so the checks below can show that the first half leaves it alone and the
    // second half sets it.
    BranchLinkSeen = 0;
    Step();
    EXPECT_EQ(R(14), kIwramCode + 4 + 0x1000);
    EXPECT_EQ(BranchLinkSeen, 0);
    Step();
    // The return address is the halfword after the pair, with bit 0 set so that a BX to it stays
    // in THUMB. The jump itself adds the second half's 2 halfwords, 4 bytes, to the LR the first
    // half left.
    EXPECT_EQ(R(14), (kIwramCode + 4) | 1);
    EXPECT_EQ(CurrentInstructionAddress(), kIwramCode + 4 + 0x1000 + 4);
    EXPECT_EQ(BranchLinkSeen, 1);

    // A negative first half, and the second half alone using whatever LR holds.
    LoadThumb(kIwramCode, {0xF7FF});
    Step();
    EXPECT_EQ(R(14), kIwramCode + 4 - 0x1000);
    LoadThumb(kIwramCode, {0xF804});
    // The second half adds 4 halfwords to LR: 0x03000201 + 8 = 0x03000209, and the jump clears bit
    // 0.
    R(14) = 0x03000201;
    Step();
    EXPECT_EQ(CurrentInstructionAddress(), 0x03000208u);
}

TEST_F(ThumbTest, PcRelativeAddressesAreWordAligned) {
    for (u32 at : {kIwramCode, kIwramCode + 2}) {
        SCOPED_TRACE(testing::Message() << std::hex << at);
        LoadThumb(at, {0x4801, 0xA100});  // LDR r0, [pc, #4]; ADD r1, pc, #0
        // Both starts load this same word. From kIwramCode, PC is + 4; from kIwramCode + 2 it is +
        // 6, rounded down to + 4. Adding the offset of 4 gives + 8 each time.
        Poke32(kIwramCode + 8, 0x44332211);
        Step();
        EXPECT_EQ(R(0), 0x44332211u);
        Step();
        // The ADD sits one halfword after the load. At + 2 its PC of + 6 rounds down to + 4, at +
        // 4 its PC is + 8 already.
        EXPECT_EQ(R(1), kIwramCode + 4 + (at == kIwramCode ? 0 : 4));
    }
}

TEST_F(ThumbTest, UnalignedAndSignedLoads) {
    struct Case {
        const char* what;
        u16 opcode;  // rd r0, rb r1, ro r2
        u32 offset, value;
    };
    // Memory bytes 80 F0 7F 01, then 44 33 22 11.
    const Case cases[] = {
        {"ldr +1", 0x6808, 5, 0x44112233},    {"ldr +2", 0x6808, 6, 0x33441122},
        {"ldr +3", 0x6808, 7, 0x22334411},    {"ldrh odd", 0x8808, 1, 0x800000F0},
        {"ldsh even", 0x5E88, 0, 0xFFFFF080}, {"ldsh odd", 0x5E88, 1, 0xFFFFFFF0},
        {"ldsb", 0x5688, 0, 0xFFFFFF80},      {"ldrb", 0x7808, 0, 0x00000080},
    };
    // IWRAM and EWRAM, at their first addresses and in mirrors, and VRAM.
    for (u32 base : {kData, 0x03FF8000u, 0x02000000u, 0x02FC0000u, 0x06000000u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << std::hex << base);
            LoadThumb(kIwramCode, {c.opcode});
            Poke32(base, 0x017FF080);
            Poke32(base + 4, 0x11223344);
            // Opcodes 0x5000-0x5FFF add r2 to the base. The others here encode an offset of 0, so
            // the offset goes into r1 instead.
            const bool regOffset = (c.opcode & 0xF000) == 0x5000;
            R(1) = regOffset ? base : base + c.offset;
            R(2) = regOffset ? c.offset : 0;
            Step();
            EXPECT_EQ(R(0), c.value);
        }
    }
}

TEST_F(ThumbTest, PushAndPopLayout) {
    LoadThumb(kIwramCode, {0xB503, 0xBD03});  // PUSH {r0, r1, lr}; POP {r0, r1, pc}
    R(13) = 0x03007F00;
    R(0) = 0xA0;
    R(1) = 0xA1;
    R(14) = 0x03000301;
    Step();
    // Three words take 12 bytes, so SP falls from 0x03007F00 to 0x03007EF4. The lowest register
    // lies at the lowest address and LR on top, where the POP picks it up as PC.
    EXPECT_EQ(Word(0x03007EF4), 0xA0u);
    EXPECT_EQ(Word(0x03007EF8), 0xA1u);
    EXPECT_EQ(Word(0x03007EFC), 0x03000301u);
    EXPECT_EQ(R(13), 0x03007EF4u);
    // Cleared so that the values checked after the POP can only come from memory.
    R(0) = R(1) = 0;
    Step();
    EXPECT_EQ(R(0), 0xA0u);
    EXPECT_EQ(R(1), 0xA1u);
    EXPECT_EQ(R(13), 0x03007F00u);
    EXPECT_TRUE(Flag(kFlagT));
    EXPECT_EQ(CurrentInstructionAddress(), 0x03000300u);
}

TEST_F(ThumbTest, MultipleTransferCyclesByRegion) {
    struct Case {
        const char* what;
        u32 at;  // code address
        u16 opcode;
        u32 sp, stack0, stack1;  // SP and the two words it points at
        u32 r1;                  // the LDMIA/STMIA base
        u32 cycles;
    };
    constexpr u32 kEwram = 0x02001000, kIwramStack = 0x03007F00, kRomData = 0x08000000;
    // Worked through for push {r0-r3} to EWRAM, with N = 2, c = 4 and S = 2: 2 + 8 + 2 * 9 = 28,
    // and the last 3 in the row brings it to 31.
    const Case cases[] = {
        // Loads: w32 = N + c + S(c - 1), w16 = N + 2c + S(2c - 1), by the
        // final base; a loaded PC adds its own region's refill.
        {"pop {r0, pc} from IWRAM to ROM", kIwramCode, 0xBD01, kIwramStack, 1, 0x08000001, 0, 2 + 4 * 1 + 9},
        {"pop {r0, pc} from IWRAM to IWRAM", kIwramCode, 0xBD01, kIwramStack, 1, 0x03000301, 0, 2 + 0 + 4},
        {"pop {pc} from EWRAM to IWRAM", kIwramCode, 0xBD00, kEwram, 0x03000301, 0, 0, (2 + 2 + 2 * 1) + 2},
        {"pop {r0-r2} in ROM code", kRomCode, 0xBC07, kIwramStack, 0, 0, 0, 3 + 5},
        {"ldmia r1!, {r2-r5} from ROM", kIwramCode, 0xC93C, kIwramStack, 0, 0, kRomData, (3 + 8 + 1 * 7) + 2},
        {"ldmia r1!, {r2} in EWRAM code", 0x02000100, 0xC904, kIwramStack, 0, 0, kEwram, (2 + 2 + 2 * 1) + 4},
        // Stores: one word as a single store, more as N + c + Sc (32-bit
        // bus) or N + 2c + S(2c + 1) (16-bit bus).
        {"push {lr} to EWRAM", kIwramCode, 0xB500, kEwram, 0, 0, 0, 2 + 2 + (2 + 1)},
        {"push {r0-r3} to EWRAM", kIwramCode, 0xB40F, kEwram, 0, 0, 0, 2 + 8 + 2 * 9 + 3},
        {"push {r0-r7, lr} to IWRAM", kIwramCode, 0xB5FF, kIwramStack, 0, 0, 0, 9 + 2},
        {"stmia r1!, {r2, r3} in ROM code", kRomCode, 0xC10C, kIwramStack, 0, 0, 0x03000000, 2 + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadThumb(c.at, {c.opcode});
        R(13) = c.sp;
        R(1) = c.r1;
        // The two words matter only to the pops, where the one loaded into PC decides the region
        // of the refill. The other rows just overwrite or ignore them.
        Poke32(c.sp, c.stack0);
        Poke32(c.sp + 4, c.stack1);
        EXPECT_EQ(Step(), c.cycles);
    }
}

TEST_F(ThumbTest, PopToRomCostsByTheMultipleLoadRule) {
    LoadThumb(kIwramCode, {0xBD01});  // POP {r0, pc}
    R(13) = 0x03007F00;
    Poke32(0x03007F00, 1);
    Poke32(0x03007F04, 0x08000000);
    const u32 cycles = Step();
    // The rule is asked after the step, when CurBank[15] already holds the loaded PC. The other
    // arguments are SP after the POP, 0x03007F00 + 8, and the number of words.
    EXPECT_EQ(cycles, MultiTransferCycles(CurBank[15], 0x03007F08, 2));
    EXPECT_EQ(CurrentInstructionAddress(), 0x08000000u);
}

TEST_F(ThumbTest, StackWithUnalignedSpKeepsItsLowBits) {
    LoadThumb(kIwramCode, {0xB40C, 0xBC0C});  // PUSH {r2, r3}; POP {r2, r3}
    R(13) = 0x03007F01;
    R(2) = 2;
    R(3) = 3;
    Step();
    // 0x03007F01 - 8: bit 0 survives the write-back, and the POP below returns SP to exactly where
    // it began.
    EXPECT_EQ(R(13), 0x03007EF9u);
    R(2) = R(3) = 0;
    Step();
    EXPECT_EQ(R(13), 0x03007F01u);
    EXPECT_EQ(R(2), 2u);
    EXPECT_EQ(R(3), 3u);
}

TEST_F(ThumbTest, MultipleLoadsAndStoresWithTheBaseInTheList) {
    // LDMIA r0!, {r0, r1}: r0 keeps the loaded word.
    LoadThumb(kIwramCode, {0xC803});
    Poke32(kData, 0x11);
    Poke32(kData + 4, 0x22);
    R(0) = kData;
    Step();
    // Writing back the base after the load would leave kData + 8 here instead.
    EXPECT_EQ(R(0), 0x11u);
    EXPECT_EQ(R(1), 0x22u);
    // LDMIA r2!, {r0, r1} from an unaligned base reads the aligned words.
    LoadThumb(kIwramCode, {0xCA03});
    R(2) = kData + 2;
    Step();
    EXPECT_EQ(R(0), 0x11u);
    EXPECT_EQ(R(1), 0x22u);
    // The low bits are ignored for the reads but kept in the write-back: kData + 2 plus 8 bytes.
    EXPECT_EQ(R(2), kData + 10);
    // STMIA r0!, {r0, r1} stores the old r0; STMIA r1!, {r0, r1} the new r1.
    LoadThumb(kIwramCode, {0xC003, 0xC103});
    R(0) = kData + 0x20;
    R(1) = 5;
    Step();
    // The base is the first register in the list, so it is stored before the write-back changes
    // it.
    EXPECT_EQ(Word(kData + 0x20), kData + 0x20);
    EXPECT_EQ(R(0), kData + 0x28);
    R(1) = kData + 0x40;
    Step();
    // r1 is second in the list, after r0, so the word stored at base + 4 is the base already moved
    // on by 8, from kData + 0x40 to kData + 0x48.
    EXPECT_EQ(Word(kData + 0x44), kData + 0x48);
}

TEST_F(ThumbTest, EmptyListTransfersPc) {
    LoadThumb(kIwramCode, {0xC000, 0xC900});  // STMIA r0!, {}; LDMIA r1!, {}
    R(0) = kData;
    R(1) = kData + 0x200;
    Poke32(kData + 0x200, 0x03000301);
    Step();
    // With no register listed, PC is stored as the instruction's address + 6. The base still moves
    // by 0x40, the size of sixteen words.
    EXPECT_EQ(Word(kData), kIwramCode + 6);
    EXPECT_EQ(R(0), kData + 0x40);
    Step();
    EXPECT_EQ(R(1), kData + 0x240);
    // Bit 0 of the loaded word is set but does not reach the PC, and the CPU stays in THUMB.
    EXPECT_TRUE(Flag(kFlagT));
    EXPECT_EQ(CurrentInstructionAddress(), 0x03000300u);
}

TEST_F(ThumbTest, TransferCycles) {
    // In IWRAM code: word load from EWRAM 8, halfword store to it 4, word load from IWRAM 3.
    LoadThumb(kIwramCode, {0x6808, 0x8008, 0x6808});
    R(1) = 0x0203FFF0;
    EXPECT_EQ(Step(), 8u);
    EXPECT_EQ(Step(), 4u);
    // Changed only now, because the first two instructions share the EWRAM address and the third
    // repeats the first one's opcode on IWRAM.
    R(1) = kData;
    EXPECT_EQ(Step(), 3u);
}

TEST_F(ThumbTest, SwiHandling) {
    LoadThumb(kIwramCode, {0xDF50, 0x2001});
    // With SwisEnabled set to 1 the step takes no cycles and the PC stays on the SWI. Set to 0,
    // the same instruction is passed over in 1 cycle.
    DebugExec.SwisEnabled = 1;
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(CurrentInstructionAddress(), kIwramCode);
    DebugExec.SwisEnabled = 0;
    EXPECT_EQ(Step(), 1u);
    EXPECT_EQ(CurrentInstructionAddress(), kIwramCode + 2);

    LoadThumb(kIwramCode, {0xDF2A, 0x2001});  // SWI 42: not served
    SetLogEnabled(true);
    SetLogFlags(0, 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(Step(), 3u);
    EXPECT_EQ(CurrentInstructionAddress(), kIwramCode + 2);
    // Has to stop the test when the log is empty, since the next line reads entry 0.
    ASSERT_EQ(RecordedLog().size(), 1u);
    EXPECT_EQ(RecordedLog()[0], std::string("SWI 0x2A (") + BiosImageArea::SwiName(42) + ") not supported by this BIOS");

    BiosImage.Clear();  // a BIOS file serves every call below 42
    LoadThumb(kIwramCode, {0xDF06});
    EXPECT_EQ(Step(), 3u);
    // The call enters the BIOS as an exception: the return address goes into the supervisor bank's
    // LR, the state changes to ARM and execution continues at the SWI vector, address 8.
    EXPECT_EQ(RegBanks[BankSupervisor][14], kIwramCode + 2);
    EXPECT_FALSE(Flag(kFlagT));
    EXPECT_EQ(CurrentInstructionAddress(), 8u);
}

TEST_F(ThumbTest, UnknownEncodingsHoldThePc) {
    // One opcode from each group that decodes to Unknown: BX with H1, the two gaps around PUSH and
    // POP, the range from 0xBE00, condition 14 and the range from 0xE800.
    for (u16 opcode : {0x4780, 0xB100, 0xBE00, 0xDE00, 0xE800}) {
        LoadThumb(kIwramCode, {opcode});
        EXPECT_EQ(Step(), 2u) << std::hex << opcode;
        EXPECT_EQ(CurrentInstructionAddress(), kIwramCode);
    }
}

TEST_F(ThumbTest, UnknownEncodingsLogEveryTime) {
    LoadThumb(kIwramCode, {0xE800});
    SetLogEnabled(true);
    SetLogFlags(0, 0, 0, 0, 1, 0, 0);
    // The PC does not move past an unknown opcode, so the second step meets the same one again and
    // has to log it again.
    Step();
    Step();
    EXPECT_EQ(RecordedLog(), (std::vector<std::string>{"Unknown thumb instruction", "Unknown thumb instruction"}));
}

}  // namespace
