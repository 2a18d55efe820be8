#include <gtest/gtest.h>

#include "core/cpu/shifter.h"
#include "tests/cpu/cpu_fixture.h"

namespace {

enum : u32 { Lsl = 0, Lsr = 1, Asr = 2, Ror = 3 };
constexpr u32 kX = 0x80000001;  // bit 31 and bit 0 set
constexpr int kKeep = -1;       // carry out = carry in

struct ShiftCase {
    u32 type, amount, result;
    int carry;
};

// Register-specified amounts, Rm = 0x80000001.
constexpr ShiftCase kRegisterCases[] = {
    {Lsl, 0, kX, kKeep},         {Lsl, 1, 0x00000002, 1},     {Lsl, 31, 0x80000000, 0},
    {Lsl, 32, 0, 1},             {Lsl, 33, 0, 0},             {Lsl, 64, 0, 0},
    {Lsl, 255, 0, 0},            {Lsr, 0, kX, kKeep},         {Lsr, 1, 0x40000000, 1},
    {Lsr, 31, 0x00000001, 0},    {Lsr, 32, 0, 1},             {Lsr, 33, 0, 0},
    {Lsr, 64, 0, 0},             {Lsr, 255, 0, 0},            {Asr, 0, kX, kKeep},
    {Asr, 1, 0xC0000000, 1},     {Asr, 31, 0xFFFFFFFF, 0},    {Asr, 32, 0xFFFFFFFF, 1},
    {Asr, 33, 0xFFFFFFFF, 1},    {Asr, 64, 0xFFFFFFFF, 1},    {Asr, 255, 0xFFFFFFFF, 1},
    {Ror, 0, kX, kKeep},         {Ror, 1, 0xC0000000, 1},     {Ror, 31, 0x00000003, 0},
    {Ror, 32, kX, 1},            {Ror, 33, 0xC0000000, 1},    {Ror, 64, kX, 1},
    {Ror, 255, 0x00000003, 0},
};

// Immediate amounts: 0 encodes LSR #32, ASR #32 and RRX.
struct ImmCase {
    u32 type, amount, result;
    int carry;
    u32 resultWithCarryIn;  // differs from result only for RRX
};
constexpr ImmCase kImmediateCases[] = {
    {Lsl, 0, kX, kKeep, kX},
    {Lsl, 1, 0x00000002, 1, 0x00000002},
    {Lsl, 31, 0x80000000, 0, 0x80000000},
    {Lsr, 0, 0, 1, 0},
    {Lsr, 1, 0x40000000, 1, 0x40000000},
    {Lsr, 31, 0x00000001, 0, 0x00000001},
    {Asr, 0, 0xFFFFFFFF, 1, 0xFFFFFFFF},
    {Asr, 1, 0xC0000000, 1, 0xC0000000},
    {Asr, 31, 0xFFFFFFFF, 0, 0xFFFFFFFF},
    {Ror, 0, 0x40000000, 1, 0xC0000000},
    {Ror, 1, 0xC0000000, 1, 0xC0000000},
    {Ror, 31, 0x00000003, 0, 0x00000003},
};

class ShifterTest : public CpuTest {};

TEST_F(ShifterTest, RegisterShiftsThroughMovs) {
    for (const ShiftCase& c : kRegisterCases) {
        for (u32 cin = 0; cin < 2; ++cin) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " amount " << c.amount << " carry in " << cin);
            // MOVS r0, r1, <type> r2, then MOV r3, r1, <type> r2 (no flags)
            LoadArm(kIwramCode, {0xE1B00211u | (c.type << 5), 0xE1A03211u | (c.type << 5)});
            R(1) = kX;
            R(2) = c.amount | 0xFFFFFF00u * (c.amount == 0);  // only the low byte counts
            SetNZCV(cin << 1 | 1);                            // V set, must stay
            Step();
            EXPECT_EQ(R(0), c.result);
            const u32 expectedCarry = c.carry == kKeep ? cin : static_cast<u32>(c.carry);
            EXPECT_EQ(Flag(kFlagC), expectedCarry == 1);
            EXPECT_EQ(Flag(kFlagN), (c.result >> 31) == 1);
            EXPECT_EQ(Flag(kFlagZ), c.result == 0);
            EXPECT_TRUE(Flag(kFlagV));
            const u32 before = Cpsr;
            Step();
            EXPECT_EQ(R(3), c.result);
            EXPECT_EQ(Cpsr, before);
        }
    }
}

TEST_F(ShifterTest, ImmediateShiftsThroughMovs) {
    for (const ImmCase& c : kImmediateCases) {
        for (u32 cin = 0; cin < 2; ++cin) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " amount " << c.amount << " carry in " << cin);
            const u32 shift = (c.amount << 7) | (c.type << 5) | 1;
            LoadArm(kIwramCode, {0xE1B00000u | shift, 0xE1A03000u | shift});
            R(1) = kX;
            SetNZCV(cin << 1);
            Step();
            const u32 result = cin ? c.resultWithCarryIn : c.result;
            EXPECT_EQ(R(0), result);
            EXPECT_EQ(Flag(kFlagC), (c.carry == kKeep ? cin : static_cast<u32>(c.carry)) == 1);
            SetNZCV(cin << 1);
            const u32 before = Cpsr;
            Step();
            EXPECT_EQ(R(3), result);
            EXPECT_EQ(Cpsr, before);
        }
    }
}

TEST_F(ShifterTest, HelpersWriteCarryOnlyInTheirCarryVariants) {
    LoadArm(kIwramCode, {0xE1A00021});  // MOV r0, r1, LSR #32
    R(1) = 0x80000000;
    SetNZCV(0);
    EXPECT_EQ(ArmShiftImm(), 0u);
    EXPECT_FALSE(Flag(kFlagC));
    EXPECT_EQ(ArmShiftImmC(), 0u);
    EXPECT_TRUE(Flag(kFlagC));

    LoadArm(kIwramCode, {0xE3A00102});  // MOV r0, #0x80000000 (2 rotated by 2)
    SetNZCV(0);
    EXPECT_EQ(ArmRotImm(), 0x80000000u);
    EXPECT_FALSE(Flag(kFlagC));
    EXPECT_EQ(ArmRotImmC(), 0x80000000u);
    EXPECT_TRUE(Flag(kFlagC));
}

TEST_F(ShifterTest, RotatedImmediateCarry) {
    // MOVS r0, #1 (rotation 0) keeps C; MOVS r0, #0x80000000 sets it.
    LoadArm(kIwramCode, {0xE3B00001, 0xE3B00102});
    SetNZCV(0b0010);
    Step();
    EXPECT_EQ(R(0), 1u);
    EXPECT_TRUE(Flag(kFlagC));
    SetNZCV(0);
    Step();
    EXPECT_EQ(R(0), 0x80000000u);
    EXPECT_TRUE(Flag(kFlagC));
    EXPECT_TRUE(Flag(kFlagN));
}

}  // namespace
