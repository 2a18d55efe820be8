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

// The flag-setting shifts the THUMB handlers use (the host's own shifts
// where it has them) against the shifter and the plain C++ form, for every
// amount 1-31 and values with their top and bottom bits set and clear.
TEST(ShiftFlagsTest, FlagSettingShiftsMatchTheShifter) {
    const u32 values[] = {0, 1, 0x80000000, 0x80000001, 0x7FFFFFFF, 0xFFFFFFFF, 0x12345678, 0xF0F0F0F0};
    for (u32 x : values) {
        for (u32 n = 1; n < 32; ++n) {
            SCOPED_TRACE(testing::Message() << std::hex << x << " by " << std::dec << n);
            auto expect = [&](u32 type, u32 got, u32 gotFlags) {
                u32 carry = 0;
                const u32 want = ShiftByImmediate(x, type, n, carry);
                EXPECT_EQ(got, want) << "type " << type;
                EXPECT_EQ(gotFlags, (want & kFlagN) | (want == 0 ? kFlagZ : 0u) | (carry << 29)) << "type " << type;
            };
            u32 flags = 0;
            u32 r = ShiftWithFlags<Lsl>(x, n, &flags);
            expect(Lsl, r, flags);
            r = ShiftWithFlags<Lsr>(x, n, &flags);
            expect(Lsr, r, flags);
            r = ShiftWithFlags<Asr>(x, n, &flags);
            expect(Asr, r, flags);
            r = ShiftWithFlagsPortable<Lsl>(x, n, &flags);
            expect(Lsl, r, flags);
            r = ShiftWithFlagsPortable<Asr>(x, n, &flags);
            expect(Asr, r, flags);
        }
        EXPECT_EQ(NZOf(x), NZOfPortable(x)) << std::hex << x;
    }
}

// THUMB shifts by immediate and by register, through the instructions: the
// amounts that take the host's shifts (1-31) and those that do not (0, 32
// and beyond), with the carry in set and clear.
TEST_F(ShifterTest, ThumbShiftsSetResultAndFlags) {
    const u32 amounts[] = {0, 1, 4, 31, 32, 33, 200, 256 + 3};
    for (u32 type = Lsl; type <= Asr; ++type) {
        for (u32 amount : amounts) {
            for (u32 cin = 0; cin < 2; ++cin) {
                SCOPED_TRACE(testing::Message() << "type " << type << " amount " << amount << " carry in " << cin);
                // By register: LSL 0x4088, LSR 0x40C8, ASR 0x4108 (Rd = r0, Rs = r1).
                const u16 byRegister = static_cast<u16>(type == Lsl ? 0x4088 : type == Lsr ? 0x40C8 : 0x4108);
                LoadThumb(kIwramCode, {byRegister});
                R(0) = kX;
                R(1) = amount;
                SetNZCV(cin << 1);
                Step();
                u32 carry = cin;
                u32 want = ShiftByRegister(kX, type, amount & 0xFF, carry);
                EXPECT_EQ(R(0), want);
                EXPECT_EQ(Nzcv(), ((want >> 31) << 3) | ((want == 0) << 2) | (carry << 1));
                if (amount >= 32) continue;
                // By immediate: 000 tt nnnnn 010 000 (Rd = r0, Rs = r2).
                LoadThumb(kIwramCode, {static_cast<u16>((type << 11) | (amount << 6) | (2 << 3))});
                R(2) = kX;
                SetNZCV(cin << 1);
                Step();
                carry = cin;
                want = ShiftByImmediate(kX, type, amount, carry);
                EXPECT_EQ(R(0), want);
                EXPECT_EQ(Nzcv(), ((want >> 31) << 3) | ((want == 0) << 2) | (carry << 1));
            }
        }
    }
}

}  // namespace
