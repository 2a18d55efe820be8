// The fast run loop's own dispatch: ARM conditions tested in the loop, and
// code that changes itself (stores and DMA over instructions that
// have already run) running the new instructions.
#include <gtest/gtest.h>

#include "core/machine/scheduler.h"
#include "tests/cpu/cpu_fixture.h"

namespace {

class FastLoopTest : public CpuTest {
protected:
    // Enough frames for the code to reach its final branch to itself.
    void RunFrames() {
        for (int i = 0; i < 3; ++i) RunFrame();
    }
};

// ORR<cond> r1, r1, #(1 << cond) for every condition, after MSR has set the
// flags, then a branch to itself: bit c of r1 tells whether condition c held.
TEST_F(FastLoopTest, EveryArmConditionInTheFastLoop) {
    struct Case {
        u32 nzcv, passed;
    } cases[] = {
        {0b0000, 0x56AA},  // NE CC PL VC LS GE GT AL
        {0b0110, 0x66A5},  // EQ CS PL VC LS GE LE AL
        {0b1001, 0x565A},  // NE CC MI VS LS GE GT AL
        {0b1010, 0x6996},  // NE CS MI VC HI LT LE AL
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.nzcv);
        std::vector<u32> code = {0xE328F200u | c.nzcv};  // MSR CPSR_f, #nzcv << 28
        for (u32 cond = 0; cond < 16; ++cond) {
            const u32 imm = cond < 8 ? (1u << cond) : (12u << 8) | (1u << (cond - 8));
            code.push_back((cond << 28) | 0x03811000u | imm);
        }
        code.push_back(0xEAFFFFFE);  // B .
        for (u32 i = 0; i < code.size(); ++i) StoreLe32(HostPtr(kIwramCode + 4 * i), code[i]);
        LoadArm(kIwramCode, {});
        R(1) = 0;
        RunFrames();
        EXPECT_EQ(R(1), c.passed);
        EXPECT_EQ(CurrentInstructionAddress(), kIwramCode + 4 * (code.size() - 1));
    }
}

// A loop whose second pass runs an instruction that its first pass
// overwrote with a store.
TEST_F(FastLoopTest, ArmCodeRunsTheInstructionItRewrote) {
    LoadArm(kIwramCode, {
                            0xE2844001,  // add r4, r4, #1
                            0xE3A01001,  // mov r1, #1   (becomes mov r1, #2)
                            0xE3540002,  // cmp r4, #2
                            0x0A000001,  // beq done
                            0xE5820000,  // str r0, [r2]
                            0xEAFFFFF9,  // b start
                            0xEAFFFFFE,  // done: b .
                        });
    R(0) = 0xE3A01002;
    R(2) = kIwramCode + 4;
    R(4) = 0;
    RunFrames();
    EXPECT_EQ(R(4), 2u);
    EXPECT_EQ(R(1), 2u);
}

TEST_F(FastLoopTest, ThumbCodeRunsTheInstructionItRewrote) {
    LoadThumb(kIwramCode, {
                              0x3401,  // adds r4, #1
                              0x2101,  // movs r1, #1   (becomes movs r1, #2)
                              0x2C02,  // cmp r4, #2
                              0xD001,  // beq done
                              0x8010,  // strh r0, [r2]
                              0xE7F9,  // b start
                              0xE7FE,  // done: b .
                          });
    R(0) = 0x2102;
    R(2) = kIwramCode + 2;
    R(4) = 0;
    RunFrames();
    EXPECT_EQ(R(4), 2u);
    EXPECT_EQ(R(1), 2u);
}

// A routine called once, then overwritten by an immediate DMA copy, then
// called again: the second call runs the copied code.
TEST_F(FastLoopTest, ArmCodeRunsWhatDmaCopiedOverIt) {
    constexpr u32 kRoutine = kIwramCode + 0x40, kNewRoutine = kIwramCode + 0x80;
    LoadArm(kIwramCode, {
                            0xE2844001,  // start: add r4, r4, #1
                            0xEB00000D,  // bl routine
                            0xE3540002,  // cmp r4, #2
                            0x0A000003,  // beq done
                            0xE5885000,  // str r5, [r8]        DMA3 source
                            0xE5886004,  // str r6, [r8, #4]    destination
                            0xE5887008,  // str r7, [r8, #8]    count and control: starts now
                            0xEAFFFFF7,  // b start
                            0xEAFFFFFE,  // done: b .
                        });
    const u32 routine[] = {0xE3A03001 /* mov r3, #1 */, 0xE12FFF1E /* bx lr */};
    const u32 newRoutine[] = {0xE3A03002 /* mov r3, #2 */, 0xE12FFF1E};
    for (u32 i = 0; i < 2; ++i) {
        StoreLe32(HostPtr(kRoutine + 4 * i), routine[i]);
        StoreLe32(HostPtr(kNewRoutine + 4 * i), newRoutine[i]);
    }
    R(4) = 0;
    R(5) = kNewRoutine;
    R(6) = kRoutine;
    R(7) = 0x84000002;  // enabled, 32-bit units, at once; two units
    R(8) = 0x040000D4;
    RunFrames();
    EXPECT_EQ(R(4), 2u);
    EXPECT_EQ(R(3), 2u);
    EXPECT_EQ(Word(kRoutine), newRoutine[0]);
}

}  // namespace
