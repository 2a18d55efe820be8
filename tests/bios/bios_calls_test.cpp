// BIOS calls of the built-in image, run on the emulated CPU: results, the
// register protocol, arithmetic against exact references, memory fills and
// the interrupt waits.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/cpu/cpu_state.h"
#include "core/machine/bios.h"
#include "core/machine/io.h"
#include "core/machine/log.h"
#include "core/machine/machine.h"
#include "core/machine/memory.h"
#include "core/machine/scheduler.h"
#include "tests/bios/bios_harness.h"
#include "tests/bios/encoders.h"

namespace {

using testing_support::Words;

// Sources and results lie 64 KB apart in the same work RAM, so the small inputs of these tests
// never overlap what a call writes.
constexpr u32 kSrc = 0x02000000;
constexpr u32 kDst = 0x02010000;

// Low byte first, as the emulated CPU reads memory: 0x1122 becomes the bytes 0x22, 0x11.
std::vector<u8> Halfwords(std::initializer_list<u16> values) {
    std::vector<u8> bytes;
    for (u16 v : values) {
        bytes.push_back(static_cast<u8>(v));
        bytes.push_back(static_cast<u8>(v >> 8));
    }
    return bytes;
}

// Both readers take a byte offset, not an index, and check no bounds. Half extends the sign, so
// that a stored 0xFF00 compares equal to -0x100.
u32 Word(const std::vector<u8>& bytes, size_t at) { return LoadLe32(bytes.data() + at); }
s16 Half(const std::vector<u8>& bytes, size_t at) { return static_cast<s16>(LoadLe16(bytes.data() + at)); }

// The program's interrupt handler used by the wait tests: acknowledges IF,
// ORs the taken bits into the BIOS flags at 0x03007FF8 and counts the
// interrupts in the word at 0x03000000.
constexpr u32 kHandler = 0x03000100;
// The flags are reached through 0x03FFFFF8, the last mirror of the 32 KB of IWRAM, because the I/O
// base less 8 needs a single instruction. Only bits set in both IE and IF are acknowledged and
// passed on. The code uses no register beyond r0 to r3, so it needs no stack of its own.
const std::vector<u8> kHandlerCode = Words({
    0xE3A01301,  // mov   r1, #0x04000000
    0xE5912200,  // ldr   r2, [r1, #0x200]    IE | IF << 16
    0xE0022822,  // and   r2, r2, r2, lsr #16
    0xE2813C02,  // add   r3, r1, #0x200
    0xE1C320B2,  // strh  r2, [r3, #2]        acknowledge
    0xE2413008,  // sub   r3, r1, #8          0x03FFFFF8
    0xE1D300B0,  // ldrh  r0, [r3]
    0xE1800002,  // orr   r0, r0, r2
    0xE1C300B0,  // strh  r0, [r3]
    0xE3A03403,  // mov   r3, #0x03000000
    0xE5930000,  // ldr   r0, [r3]
    0xE2800001,  // add   r0, r0, #1
    0xE5830000,  // str   r0, [r3]
    0xE12FFF1E,  // bx    lr
});

using BiosCalls = BiosCallTest;

// ---------------------------------------------------------------------------
// The register protocol: only r0, r1 and r3 change; r2, r4-r12, SP, LR, the
// flags, the mode and the state come back as they were.

struct ProtocolCase {
    const char* name;
    // The SWI number, then the arguments as the call receives them. r2 is also an expected result,
    // since it must come back unchanged.
    u32 number;
    u32 r0, r1, r2, r3;
};

// Runs each call four times, from ARM and THUMB code in system and user mode, and compares the
// registers before and after. Results are not checked here, only what the call must leave alone.
TEST_F(BiosCalls, OnlyR0R1AndR3ChangeFromArmAndThumbInUserAndSystemMode) {
    // Inputs for every call that returns without an interrupt.
    Poke(kSrc + 0x000, Words({0x00000000, 0x00000000, 0x01000100, 0x00004000}));  // Bg/Obj affine source
    Poke(kSrc + 0x100, bios_test::EncodeLz77(std::vector<u8>(64, 0x5A)));
    Poke(kSrc + 0x200, bios_test::EncodeHuffman(std::vector<u8>(16, 0x12), 4));
    Poke(kSrc + 0x300, bios_test::EncodeRunLength(std::vector<u8>(40, 7)));
    Poke(kSrc + 0x400, bios_test::EncodeDiff8(std::vector<u8>{1, 2, 3, 4}));
    Poke(kSrc + 0x500, bios_test::EncodeDiff16(std::vector<u8>{1, 2, 3, 4}));
    // The second word serves twice: it is the offset field of the header at 0x600, and its first
    // byte at 0x604 is the source unit data.
    Poke(kSrc + 0x600, Words({0x04010001, 0x00000001}));  // BitUnPack: 1 byte, 1 -> 4 bits
    // The reset gets no flags, since clearing work RAM would wipe the inputs of the cases after
    // it. The VRAM variants write to video memory, which does not take single bytes the way work
    // RAM does.
    const ProtocolCase cases[] = {
        {"RegisterRAMReset", kRegisterRamReset, 0x00, 0, 0, 0},
        {"Div", kDiv, static_cast<u32>(-7), 2, 0, 0},
        {"DivARM", kDivArm, 2, static_cast<u32>(-7), 0, 0},
        {"Sqrt", kSqrt, 1000000, 0, 0, 0},
        {"ArcTan", kArcTan, 0x4000, 0, 0, 0},
        {"ArcTan2", kArcTan2, 5, 5, 0, 0},
        {"CPUSet", kCpuSet, kSrc, kDst, 0x04000004, 0},
        {"CPUFastSet", kCpuFastSet, kSrc, kDst, 0x00000009, 0},
        {"BgAffineSet", kBgAffineSet, kSrc, kDst, 1, 0},
        {"ObjAffineSet", kObjAffineSet, kSrc + 8, kDst, 1, 2},
        {"BitUnPack", kBitUnPack, kSrc + 0x604, kDst, kSrc + 0x600, 0},
        {"LZ77UnCompWRAM", kLz77Wram, kSrc + 0x100, kDst, 0, 0},
        {"LZ77UnCompVRAM", kLz77Vram, kSrc + 0x100, 0x06000000, 0, 0},
        {"HuffUnComp", kHuffman, kSrc + 0x200, kDst, 0, 0},
        {"RLUnCompWRAM", kRlWram, kSrc + 0x300, kDst, 0, 0},
        {"RLUnCompVRAM", kRlVram, kSrc + 0x300, 0x06000000, 0, 0},
        {"Diff8bitUnFilterWRAM", kDiff8Wram, kSrc + 0x400, kDst, 0, 0},
        {"Diff8bitUnFilterVRAM", kDiff8Vram, kSrc + 0x400, 0x06000000, 0, 0},
        {"Diff16bitUnFilter", kDiff16, kSrc + 0x500, kDst, 0, 0},
    };
    u32 seed = 0;
    for (const ProtocolCase& c : cases) {
        for (bool thumb : {false, true}) {
            for (u32 mode : {ModeSystem, ModeUser}) {
                SCOPED_TRACE(std::string(c.name) + (thumb ? " THUMB" : " ARM") + (mode == ModeUser ? " user" : " system"));
                ++seed;
                // The top four bits are seed * 3 modulo 16. As 3 is odd, 16 runs in a row give 16
                // different patterns: seed 1 gives 0x3, seed 2 gives 0x6, seed 6 wraps round to
                // 0x2.
                const u32 flags = (seed * 0x30000000u) & 0xF0000000u;  // every NZCV pattern in turn
                // The mode is set before the registers, because r13 and r14 are banked by mode and
                // must be written to the bank the call will be made from.
                SetCpuMode(flags | mode);
                // The value holds both the register number and the run, so a swapped register or a
                // value left from an earlier run shows up: r7 in run 5 is 0xC0DE0705.
                for (u32 r = 4; r <= 12; ++r) CurBank[r] = 0xC0DE0000 | (r << 8) | seed;
                // The stack pointer differs between neighbouring runs but stays a multiple of 8,
                // from 0x03007E80 down to 0x03007E48. Seed 3 gives 0x03007E68.
                CurBank[13] = 0x03007E80 - (seed & 7) * 8;
                CurBank[14] = 0x0BAD0000 | seed;
                // The snapshot is taken before Call loads the arguments and enters the chosen
                // state, so r2 and the status register are set by hand to what they will be at the
                // SWI.
                const Regs before = [&] {
                    Regs regs = Snapshot();
                    regs.r[2] = c.r2;
                    regs.cpsr = flags | mode | (thumb ? kFlagT : 0);
                    return regs;
                }();
                // A call that did not come back leaves the CPU somewhere inside the BIOS, where
                // comparing registers would mean nothing, so the test stops here.
                ASSERT_TRUE(Call(c.number, thumb, c.r0, c.r1, c.r2, c.r3));
                const Regs after = Snapshot();
                // r0, r1 and r3 are left out because calls may change them. r14 is in the list
                // because an SWI puts its return address in the supervisor bank, not in the
                // caller's LR.
                for (u32 r : {2u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u})
                    EXPECT_EQ(after.r[r], before.r[r]) << "r" << r;
                EXPECT_EQ(after.cpsr, before.cpsr);
            }
        }
    }
}

// Such a call must act as if the SWI were not there: r0, r1 and r3, which a real call may change,
// come back with the arguments they were given.
TEST_F(BiosCalls, CallsTheBuiltinImageLacksContinueWithTheNextInstruction) {
    // Were 0x19 carried out with r0 = 1, it would raise the level and leave 0x4200, as the next
    // test shows, so an unchanged 0x4100 proves it was skipped.
    IoSet16(0x088, 0x4100);  // SOUNDBIAS
    for (u32 number : {0x0Du, 0x19u, 0x1Au, 0x25u, 0x29u}) {
        for (bool thumb : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::hex << number << (thumb ? " THUMB" : " ARM"));
            for (u32 r = 0; r <= 12; ++r) CurBank[r] = 0x77000000 | r;
            ASSERT_TRUE(Call(number, thumb, 1, 1, 2, 3, 1));
            EXPECT_EQ(CurBank[0], 1u);
            EXPECT_EQ(CurBank[1], 1u);
            EXPECT_EQ(CurBank[3], 3u);
            EXPECT_EQ(IoGet16(0x088), 0x4100);
        }
    }
}

TEST_F(BiosCalls, ImageEntriesOutsideTheCatalogueFlagsServeAFileLikeCall) {
    // The same bytes taken as a BIOS file: every number below 42 enters the
    // image. SoundBiasChange steps the bias level by 2, keeping the other
    // bits; the sound driver and multiboot entries return at once.
    BiosImage.IsBuiltin = 0;
    struct Case {
        u16 from;
        u32 up;
        u16 to;
    };
    // The level ends at 0x200 going up and at 0 going down, while the top bits stay. 0x81FF holds
    // level 0x1FF, from which a step of 2 would pass the goal, so the result must be held at
    // 0x200. 0xC3FF starts above the goal and must still end there.
    for (const Case& c : {Case{0x4100, 1, 0x4200}, Case{0xC3FF, 1, 0xC200}, Case{0x0201, 0, 0x0000},
                          Case{0x0000, 0, 0x0000}, Case{0x81FF, 1, 0x8200}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.from << " " << c.up);
        IoSet16(0x088, c.from);
        // The direction also picks the state: the upward cases run from THUMB code, the downward
        // ones from ARM code.
        ASSERT_TRUE(Call(0x19, c.up & 1, c.up, 0, 0, 0, 4));
        EXPECT_EQ(IoGet16(0x088), c.to);
    }
    // 0x29 is 41, the last number below the limit of 42. Odd numbers are called from THUMB code
    // and even ones from ARM code.
    for (u32 number = 0x1A; number <= 0x29; ++number) {
        SCOPED_TRACE(number);
        // Call then replaces r0 to r3 with its own arguments, so the pattern is only checked from
        // r4 up.
        for (u32 r = 0; r <= 12; ++r) CurBank[r] = 0x77000000 | r;
        ASSERT_TRUE(Call(number, (number & 1) != 0, 1, 1, 2, 3, 1));
        EXPECT_EQ(CurBank[0], 1u);
        EXPECT_EQ(CurBank[2], 2u);
        for (u32 r = 4; r <= 12; ++r) EXPECT_EQ(CurBank[r], 0x77000000 | r);
    }
}

TEST_F(BiosCalls, EachCallIsLoggedWithItsName) {
    SelectDebugMode();
    SetLogFlags(0, 1, 0, 0, 0, 0, 0);
    // Cleared last, so that the log holds nothing but the two calls below and can be compared as a
    // whole.
    testing_support::RecordedLog().clear();
    ASSERT_TRUE(Call(kDiv, true, 9, 3));
    ASSERT_TRUE(Call(kLz77Wram, false, kSrc, kDst));  // an empty stream header
    // ARM code carries the number in bits 16 to 23 of the SWI and THUMB code in the low 8 bits,
    // yet both lines must show the plain number.
    const std::vector<std::string> expected = {"SWI 0x6 (Div)", "SWI 0x11 (LZ77UnCompWRAM)"};
    EXPECT_EQ(testing_support::RecordedLog(), expected);
}

// ---------------------------------------------------------------------------
// Arithmetic.

struct DivCase {
    s32 num, den;
};

// Each pair goes through both calls and both states against a quotient and remainder worked out by
// the host. For -7 / 2 that is r0 = -3, r1 = -1 (the remainder takes the sign of the numerator)
// and r3 = 3, the absolute quotient.
TEST_F(BiosCalls, DivAndDivArmMatchTruncatingDivision) {
    std::vector<DivCase> cases = {{-7, 2},       {7, -2},        {-7, -2},   {7, 2},     {0, 5},
                                  {1, 1},        {-1, 1},        {5, 7},     {-5, 7},    {0x7FFFFFFF, 1},
                                  {0x7FFFFFFF, -1}, {INT32_MIN, 1}, {INT32_MIN, -1}, {INT32_MIN, 3},
                                  {INT32_MIN, INT32_MIN}, {12345678, 0x7FFFFFFF}, {0x40000000, 0x40000001}};
    // The fixed seed makes every run use the same pairs, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 60; ++i) {
        // The shift by 0 to 30 bits gives divisors of very different sizes, and so both long and
        // short quotients. It can also leave 0, which is skipped: the host cannot divide by it,
        // and it has a test of its own.
        const s32 den = static_cast<s32>(rng()) >> (rng() % 31);
        if (den != 0) cases.push_back({static_cast<s32>(rng()), den});
    }
    for (const DivCase& c : cases) {
        // Worked out in 64 bits because INT32_MIN / -1 is 2^31, which overflows 32 bits on the
        // host. Cut to u32 it becomes 0x80000000, expected in both r0 and r3.
        const s64 q = static_cast<s64>(c.num) / c.den;
        const s64 r = static_cast<s64>(c.num) % c.den;
        const u32 absQ = static_cast<u32>(q < 0 ? -q : q);
        for (bool thumb : {false, true}) {
            SCOPED_TRACE(std::to_string(c.num) + " / " + std::to_string(c.den) + (thumb ? " THUMB" : " ARM"));
            ASSERT_TRUE(Call(kDiv, thumb, static_cast<u32>(c.num), static_cast<u32>(c.den)));
            EXPECT_EQ(CurBank[0], static_cast<u32>(q));
            EXPECT_EQ(CurBank[1], static_cast<u32>(r));
            EXPECT_EQ(CurBank[3], absQ);
            // DivARM takes the same operands the other way round, the denominator in r0, but gives
            // its results in the same registers.
            ASSERT_TRUE(Call(kDivArm, thumb, static_cast<u32>(c.den), static_cast<u32>(c.num)));
            EXPECT_EQ(CurBank[0], static_cast<u32>(q));
            EXPECT_EQ(CurBank[1], static_cast<u32>(r));
            EXPECT_EQ(CurBank[3], absQ);
        }
    }
}

TEST_F(BiosCalls, DivByZeroGivesOneForZeroAndNeverReturnsOtherwise) {
    ASSERT_TRUE(Call(kDiv, false, 0, 0));
    EXPECT_EQ(CurBank[0], 1u);
    EXPECT_EQ(CurBank[1], 0u);
    EXPECT_EQ(CurBank[3], 1u);
    // The published restoring division spins on a zero denominator.
    EXPECT_FALSE(Call(kDiv, true, 5, 0, 0, 0, 3));
    // The CPU must still be looping inside the BIOS, not have run off to some other address.
    EXPECT_LT(CurrentInstructionAddress(), kBiosSize);
}

// The floating-point root is only a first guess, which the two loops move to the exact floor. They
// need 64 bits: for 0xFFFFFFFF the second one tests 65536 squared, which would wrap to 0 in 32
// bits and keep the loop going past the answer.
u32 FloorSqrt(u32 n) {
    u64 r = static_cast<u64>(std::sqrt(static_cast<double>(n)));
    while (r * r > n) --r;
    while ((r + 1) * (r + 1) <= n) ++r;
    return static_cast<u32>(r);
}

TEST_F(BiosCalls, SqrtIsExactForEdgesSquaresAndRandomInputs) {
    // 0xFFFE0001 is 65535 squared, the largest square that fits, so it gives 65535 and the value
    // just below it gives 65534.
    std::vector<u32> inputs = {0, 1, 2, 3, 4, 5, 8, 9, 15, 16, 17, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF,
                               0xFFFE0001, 0xFFFE0000};
    // The root steps from k - 1 to k exactly at k * k, so the three inputs catch an error of one
    // either way. 46340 and 46341 have squares on either side of 2^31, where a signed compare
    // would go wrong.
    for (u32 k : {2u, 3u, 255u, 256u, 4095u, 46340u, 46341u, 65535u}) {
        inputs.push_back(k * k - 1);
        inputs.push_back(k * k);
        inputs.push_back(k * k + 1);
    }
    std::mt19937 rng(11);
    // The random shift spreads the inputs over all bit lengths; without it nearly all would be
    // large.
    for (int i = 0; i < 100; ++i) inputs.push_back(rng() >> (rng() % 32));
    for (u32 n : inputs) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(Call(kSqrt, (n & 1) != 0, n));
        EXPECT_EQ(CurBank[0], FloorSqrt(n));
    }
}

// Checks the two working values left in r1 and r3 as well as the angle, since a program can see
// them after the call.
TEST_F(BiosCalls, ArcTanFollowsThePublishedPolynomial) {
    struct Case {
        // The tangent has 14 fraction bits and a full turn is 0x10000. a is the negated square,
        // -((t * t) >> 14), and p the value of the polynomial; the angle is (t * p) >> 16. For t =
        // 0x2000, a is -4096, p is 38688 and the angle 8192 * 38688 >> 16 = 4836 = 0x12E4.
        s32 tangent;
        s32 angle, a, p;
    };
    // The last case fixes the rounding: -1 * 41721 shifted right by 16 rounds down to -1, not
    // towards zero.
    const Case cases[] = {
        {0x4000, 0x2000, -16384, 32768}, {-0x4000, -0x2000, -16384, 32768}, {0, 0, 0, 41721},
        {0x2000, 0x12E4, -4096, 38688},  {0x1000, 0x9FB, -1024, 40883},     {-1, -1, 0, 41721},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tangent);
        ASSERT_TRUE(Call(kArcTan, false, static_cast<u32>(c.tangent)));
        // The whole register is compared, so a negative angle must come back with its sign
        // extended: -0x2000 is 0xFFFFE000.
        EXPECT_EQ(CurBank[0], static_cast<u32>(c.angle));
        EXPECT_EQ(CurBank[1], static_cast<u32>(c.a));
        EXPECT_EQ(CurBank[3], static_cast<u32>(c.p));
    }
}

TEST_F(BiosCalls, ArcTan2CoversAllQuadrantsAndTheAxes) {
    struct Case {
        s32 x, y;
        u32 angle;
    };
    // The angle is not cut to 16 bits: (32767, -1) has a tangent that truncates to 0 and gives a
    // full turn, 0x10000. Rounding down makes mirrored points differ by one: (100, 1) gives 0x67,
    // but (-100, 1) gives 0x8000 - 0x68 = 0x7F98.
    const Case cases[] = {
        {1, 0, 0},            {0, 0, 0},           {-5, 0, 0x8000},     {0, 5, 0x4000},   {0, -5, 0xC000},
        {5, 5, 0x2000},       {-5, 5, 0x6000},     {-5, -5, 0xA000},    {5, -5, 0xE000},  {32767, -1, 0x10000},
        {100, 1, 0x67},       {1, 100, 0x3F99},    {-100, 1, 0x7F98},   {-1, -100, 0xBF99},
        {3, -4, 0xDA8B},      {-4, 3, 0x65C8},
    };
    for (const Case& c : cases) {
        for (bool thumb : {false, true}) {
            SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y) + (thumb ? " THUMB" : " ARM"));
            ASSERT_TRUE(Call(kArcTan2, thumb, static_cast<u32>(c.x), static_cast<u32>(c.y)));
            EXPECT_EQ(CurBank[0], c.angle);
        }
    }
}

// ---------------------------------------------------------------------------
// Memory fills and copies.

TEST_F(BiosCalls, CpuSetCopiesAndFillsExactlyTheCountedUnits) {
    Poke(kSrc, Halfwords({0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666}));
    struct Case {
        // The low bits count units, bit 24 repeats the first unit instead of copying, and bit 26
        // makes units words instead of halfwords. So 0x05000002 writes the first word, 0x22221111,
        // twice.
        u32 control;
        std::vector<u8> expected;  // then 0xEE bytes up to 16
    };
    const Case cases[] = {
        {3, Halfwords({0x1111, 0x2222, 0x3333})},
        {0x01000003, Halfwords({0x1111, 0x1111, 0x1111})},
        {0x04000002, Halfwords({0x1111, 0x2222, 0x3333, 0x4444})},
        {0x05000002, Halfwords({0x1111, 0x2222, 0x1111, 0x2222})},
        {0, {}},
        {0x04000000, {}},
    };
    for (const Case& c : cases) {
        for (bool thumb : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::hex << c.control << (thumb ? " THUMB" : " ARM"));
            Fill(kDst, 32, 0xEE);
            ASSERT_TRUE(Call(kCpuSet, thumb, kSrc, kDst, c.control));
            std::vector<u8> expected = c.expected;
            // Padding with the fill value up to all 32 bytes lets one compare check both the data
            // and that nothing was written after it.
            expected.resize(32, 0xEE);
            EXPECT_EQ(Peek(kDst, 32), expected);
        }
    }
}

TEST_F(BiosCalls, CpuFastSetMovesWholeBlocksOfEightWords) {
    std::vector<u8> source;
    // Each word holds its own index, so a word copied to the wrong place can be told from the
    // right one.
    for (u32 i = 0; i < 24; ++i) {
        const auto w = Words({0xA0000000 + i});
        source.insert(source.end(), w.begin(), w.end());
    }
    Poke(kSrc, source);
    struct Case {
        u32 control;
        u32 words;  // written
        bool fill;
    };
    // The count is in words and is rounded up to a multiple of 8: 9 writes 16, 5 writes 8 and 0x11
    // writes 24, while 0 writes nothing. Bit 24 again selects a fill with the first word.
    for (const Case& c : {Case{0, 0, false}, Case{1, 8, false}, Case{8, 8, false}, Case{9, 16, false},
                          Case{0x01000005, 8, true}, Case{0x01000011, 24, true}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.control);
        Fill(kDst, 128, 0xEE);
        ASSERT_TRUE(Call(kCpuFastSet, false, kSrc, kDst, c.control));
        const std::vector<u8> out = Peek(kDst, 128);
        for (u32 i = 0; i < 32; ++i)
            EXPECT_EQ(Word(out, i * 4), i < c.words ? (c.fill ? 0xA0000000 : 0xA0000000 + i) : 0xEEEEEEEE) << i;
    }
}

// ---------------------------------------------------------------------------
// Affine parameters.

TEST_F(BiosCalls, BgAffineSetRotatesAQuarterTurn) {
    // Centre (0x1000, 0x2000), display point (10, 20), scale 1.0, angle 0 and
    // a quarter turn (0x4000).
    for (u16 angle : {u16{0}, u16{0x4000}}) {
        // A source record is 20 bytes: the centre as two words with 8 fraction bits, then
        // halfwords for the display point, the two scales, the angle and padding.
        std::vector<u8> src = Words({0x1000, 0x2000});
        const auto rest = Halfwords({10, 20, 0x100, 0x100, angle, 0});
        src.insert(src.end(), rest.begin(), rest.end());
        Poke(kSrc, src);
        // The result takes 16 bytes, four halfwords and two words. The other 4 stay at the fill
        // value and would show a write past the end.
        Fill(kDst, 20, 0xEE);
        ASSERT_TRUE(Call(kBgAffineSet, true, kSrc, kDst, 1));
        const std::vector<u8> out = Peek(kDst, 20);
        if (angle == 0) {
            EXPECT_EQ(Half(out, 0), 0x100);
            EXPECT_EQ(Half(out, 2), 0);
            EXPECT_EQ(Half(out, 4), 0);
            EXPECT_EQ(Half(out, 6), 0x100);
            // The start point is the centre less the matrix times the display point: 0x1000 -
            // 0x100 * 10 = 0x600.
            EXPECT_EQ(static_cast<s32>(Word(out, 8)), 0x1000 - 0x100 * 10);
            EXPECT_EQ(static_cast<s32>(Word(out, 12)), 0x2000 - 0x100 * 20);
        } else {
            // sin = 1, cos = 0: PA 0, PB -1.0, PC 1.0, PD 0.
            EXPECT_EQ(Half(out, 0), 0);
            EXPECT_EQ(Half(out, 2), -0x100);
            EXPECT_EQ(Half(out, 4), 0x100);
            EXPECT_EQ(Half(out, 6), 0);
            // With PA = 0 and PB = -0x100 the product is -0x100 * 20, and taking it away adds it:
            // 0x1000 + 0x1400 = 0x2400.
            EXPECT_EQ(static_cast<s32>(Word(out, 8)), 0x1000 + 0x100 * 20);
            EXPECT_EQ(static_cast<s32>(Word(out, 12)), 0x2000 - 0x100 * 10);
        }
        EXPECT_EQ(Word(out, 16), 0xEEEEEEEEu);
    }
}

TEST_F(BiosCalls, ObjAffineSetWritesWithTheGivenStride) {
    // Two records: a quarter turn at scale 2.0 x 0.5, and half a turn (the
    // truncated table gives sin(128) = 0).
    Poke(kSrc, Halfwords({0x200, 0x80, 0x4000, 0, 0x100, 0x100, 0x8000, 0}));
    Fill(kDst, 80, 0xEE);
    // The stride is the distance in bytes between parameters, also from one record to the next, so
    // two records of four take 8 * 8 = 64 bytes.
    ASSERT_TRUE(Call(kObjAffineSet, false, kSrc, kDst, 2, 8));  // OAM layout
    const std::vector<u8> out = Peek(kDst, 80);
    // PA, PB, PC and PD of each record in turn. The quarter turn has sin = 1 and cos = 0, so PB is
    // minus the x scale, -0x200, and PC is the y scale, 0x80.
    const s16 expected[8] = {0, -0x200, 0x80, 0, -0x100, 0, 0, -0x100};
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(Half(out, i * 8), expected[i]) << i;
        EXPECT_EQ(LoadLe16(out.data() + i * 8 + 2), 0xEEEE) << i;  // between the parameters: untouched
    }
    EXPECT_EQ(Word(out, 64), 0xEEEEEEEEu);
    // Packed (stride 2).
    Fill(kDst, 32, 0xEE);
    ASSERT_TRUE(Call(kObjAffineSet, true, kSrc, kDst, 2, 2));
    const std::vector<u8> packed = Peek(kDst, 32);
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(Half(packed, i * 2), expected[i]) << i;
    EXPECT_EQ(Word(packed, 16), 0xEEEEEEEEu);
}

// ---------------------------------------------------------------------------
// BitUnPack.

TEST_F(BiosCalls, BitUnPackWidensUnitsAndAddsTheOffset) {
    struct Case {
        const char* name;
        std::vector<u8> source;
        u32 header0;  // length | source width << 16 | destination width << 24
        u32 offset;
        std::vector<u32> words;
    };
    // Units are taken from the lowest bit up and placed the same way. 0x1B holds the 2-bit units
    // 3, 2, 1, 0, which with offset 0x10 become the bytes 0x13, 0x12, 0x11 and 0, read back as
    // 0x00111213.
    const Case cases[] = {
        // 0xA5 = units 1,0,1,0,0,1,0,1 from bit 0.
        {"1 to 4, offset 1", {0xA5}, 0x04010001, 1, {0x20200202}},
        {"1 to 4, offset 1 for zeros too", {0xA5}, 0x04010001, 0x80000001, {0x21211212}},
        {"1 to 4, no offset", {0xA5}, 0x04010001, 0, {0x10100101}},
        // Zero units get no offset unless bit 31 says so.
        {"2 to 8", {0x1B, 0xE4}, 0x08020002, 0x10, {0x00111213, 0x13121100}},
        {"4 to 8", {0x21, 0x43}, 0x08040002, 0, {0x04030201}},
        {"8 to 32", {0x00, 0x7F}, 0x20080002, 0x80000100, {0x100, 0x17F}},
        // 1 byte of 1-bit units into 2-bit units is 16 bits: no full word.
        {"partial word", {0xFF}, 0x02010001, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Poke(kSrc, Words({c.header0, c.offset}));
        Poke(kSrc + 0x10, c.source);
        Fill(kDst, 16, 0xEE);
        ASSERT_TRUE(Call(kBitUnPack, false, kSrc + 0x10, kDst, kSrc));
        const std::vector<u8> out = Peek(kDst, 16);
        // All four words are compared. Those past the expected ones must keep the fill value,
        // since output is only stored as full words.
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(Word(out, i * 4), i < c.words.size() ? c.words[i] : 0xEEEEEEEE) << i;
    }
}

// ---------------------------------------------------------------------------
// RegisterRAMReset.

class RegisterRamResetTest : public BiosCallTest {
protected:
    // Marks every area the call can clear.
    void Mark() {
        // Every area gets a value of its own, none of them zero, so that cleared and untouched
        // memory can be told apart. This also overwrites the stack area in IWRAM, so it must run
        // before Call and not between a call and its checks.
        Fill(0x02000000, kEwramSize, 0x11);
        Fill(0x03000000, kIwramSize, 0x22);
        Fill(0x05000000, kPaletteSize, 0x33);
        Fill(0x06000000, kVramSize, 0x44);
        Fill(0x07000000, kOamSize, 0x55);
        // Starts at 0x08 and so leaves the display control, status and line counter alone; a test
        // that needs a given DISPCNT sets it itself.
        for (u32 o = 0x08; o < 0x60; o += 2) IoSet16(o, 0x6666);
        IoSet16(0x060, 0x0077);   // SOUND1CNT_L, right after the display registers
        IoSet16(0x0B0, 0x1234);   // DMA0SAD
        IoSet16(0x110, 0x1234);
        IoSet16(0x120, 0x5678);   // SIODATA
        IoSet16(0x200, 0x0001);   // IE
        IoSet16(0x204, 0x4317);   // WAITCNT
    }
    // A false result only says that some byte differs. To show that an area is untouched, compare
    // it with its mark; that it is not all zero would also hold after a partial clear.
    static bool All(u32 address, u32 size, u8 value) {
        const std::vector<u8> bytes = Peek(address, size);
        for (u8 b : bytes)
            if (b != value) return false;
        return true;
    }
};

TEST_F(RegisterRamResetTest, ClearsOnlyTheFlaggedGroups) {
    struct Case {
        u32 flags;
        bool ewram, iwram, palette, vram, oam, io, serial;
    };
    // Bits 0 to 4 stand for the memories, bit 5 for the serial registers and bit 7 for the other
    // I/O registers. Bit 6, sound, has its own test, which is why the last case is 0xBF and not
    // 0xFF.
    const Case cases[] = {
        {0x00, false, false, false, false, false, false, false},
        {0x01, true, false, false, false, false, false, false},
        {0x02, false, true, false, false, false, false, false},
        {0x04, false, false, true, false, false, false, false},
        {0x08, false, false, false, true, false, false, false},
        {0x10, false, false, false, false, true, false, false},
        {0x20, false, false, false, false, false, false, true},
        {0x80, false, false, false, false, false, true, false},
        {0xBF, true, true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags);
        Mark();
        // The previous round left 0x0080 here and Mark does not touch this register. Without a new
        // value the check below would pass even if the call did nothing.
        IoSet16(kRegDispCnt, 0x0403);
        // The stack stays in the top 512 bytes of IWRAM, which the call keeps.
        ASSERT_TRUE(Call(kRegisterRamReset, false, c.flags));
        EXPECT_EQ(IoGet16(kRegDispCnt), 0x0080);  // forced blank, always
        EXPECT_EQ(All(0x02000000, kEwramSize, 0), c.ewram);
        EXPECT_EQ(All(0x02000000, kEwramSize, 0x11), !c.ewram);
        // 0x7E00 is the 32 KB of IWRAM less its top 512 bytes.
        EXPECT_EQ(All(0x03000000, 0x7E00, 0), c.iwram);
        EXPECT_EQ(All(0x03000000, 0x7E00, 0x22), !c.iwram);
        EXPECT_EQ(All(0x05000000, kPaletteSize, 0), c.palette);
        EXPECT_EQ(All(0x06000000, 0x18000, 0), c.vram);
        EXPECT_EQ(All(0x06000000, 0x18000, 0x44), !c.vram);
        EXPECT_EQ(All(0x06018000, 0x8000, 0x44), true);  // past the 96 KB that exist
        EXPECT_EQ(All(0x07000000, kOamSize, 0), c.oam);
        // 0x008 and 0x05E are the first and last halfwords of the marked display range, so a loop
        // that is one step short at either end fails.
        EXPECT_EQ(IoGet16(0x008) == 0, c.io);
        EXPECT_EQ(IoGet16(0x05E) == 0, c.io);
        EXPECT_EQ(IoGet16(0x0B0) == 0, c.io);
        EXPECT_EQ(IoGet16(0x200) == 0, c.io);
        // The background matrices are reset to the identity, not to zero: PA and PD become 1.0,
        // which is 0x100, and PB and PC become 0.
        EXPECT_EQ(IoGet16(0x020), c.io ? 0x0100 : 0x6666);  // BG2PA
        EXPECT_EQ(IoGet16(0x022), c.io ? 0x0000 : 0x6666);  // BG2PB
        EXPECT_EQ(IoGet16(0x036), c.io ? 0x0100 : 0x6666);  // BG3PD
        // The display range ends at 0x0400005F: the sound register after it
        // keeps its value.
        EXPECT_EQ(IoGet16(0x060), 0x0077);
        EXPECT_EQ(IoGet16(0x120) == 0, c.serial);
        if (c.serial) {
            EXPECT_EQ(IoGet16(kRegRCnt), 0x8000);
        }
    }
}

TEST_F(RegisterRamResetTest, SoundGroupClearsWaveRamAndLeavesTheMasterOff) {
    Mark();
    // Mark does not cover the 16 bytes of wave RAM, so they get their own pattern before the call.
    for (u32 o = 0x90; o < 0xA0; o += 2) IoSet16(o, 0x5A5A);
    IoSet16(kRegSoundCntL, 0x1177);
    IoSet16(0x084, 0x0080);
    ASSERT_TRUE(Call(kRegisterRamReset, false, 0x40));
    for (u32 o = 0x90; o < 0xA0; o += 2) EXPECT_EQ(IoGet16(o), 0) << std::hex << o;
    EXPECT_EQ(IoGet16(kRegSoundCntL), 0);
    // Only bit 7, the master enable set above, is checked.
    EXPECT_EQ(IoGet8(0x084) & 0x80, 0);
    EXPECT_EQ(IoGet16(0x060), 0x0077);  // the tone channels' registers are not in the group
    EXPECT_TRUE(All(0x02000000, kEwramSize, 0x11));
}

TEST_F(RegisterRamResetTest, IwramKeepsItsTop512Bytes) {
    Mark();
    ASSERT_TRUE(Call(kRegisterRamReset, true, 0x02));
    EXPECT_TRUE(All(0x03000000, 0x7E00, 0));
    // Below the caller's stack frame (SP 0x03007F00) and above it, up to the
    // supervisor stack frame of the SWI, nothing changed.
    EXPECT_TRUE(All(0x03007E00, 0xC0, 0x22));
    EXPECT_TRUE(All(0x03007F00, 0xD0, 0x22));
    // The 16 bytes skipped from 0x03007FD0 are where the supervisor stack grows down from
    // 0x03007FE0 during the call.
    EXPECT_TRUE(All(0x03007FE0, 0x20, 0x22));
}

// ---------------------------------------------------------------------------
// Interrupt waits and power calls.

class BiosWaitTest : public BiosCallTest {
protected:
    // Sets up one working interrupt source. DISPSTAT must request the VBlank interrupt, IE must
    // let it through and IME must be on; if one is missing, the waits below would never end.
    void SetUp() override {
        BiosCallTest::SetUp();
        SelectDebugMode();  // logging on: the power lines count the halts
        SetLogFlags(0, 0, 0, 0, 0, 1, 0);
        Poke(kHandler, kHandlerCode);
        // The word at 0x03007FFC holds the address the BIOS jumps to on an interrupt.
        Poke(0x03007FFC, Words({kHandler}));
        IoSet16(kRegDispStat, 0x0008);  // VBlank interrupt
        IoSet16(kRegIe, 0x0001);
        IoSet16(kRegIme, 1);
    }
    // The count goes on from call to call, so a test that makes several calls compares it with the
    // value before each one.
    static u32 Interrupts() { return PeekMemory32(0x03000000); }
    static u16 BiosFlags() { return static_cast<u16>(PeekMemory32(0x03007FF8)); }
    static void SetBiosFlags(u16 flags) { Poke(0x03007FF8, Halfwords({flags})); }
    // Counts exact log lines, and the log also adds up over calls, so it must be cleared before
    // each call that is counted on its own.
    static u32 Halts() {
        u32 n = 0;
        for (const std::string& line : testing_support::RecordedLog()) n += line == "CPU: pwr halt";
        return n;
    }
};

TEST_F(BiosWaitTest, VBlankIntrWaitReturnsAfterTheNextVBlank) {
    for (bool thumb : {false, true}) {
        SCOPED_TRACE(thumb);
        testing_support::RecordedLog().clear();
        const u32 before = Interrupts();
        // The arguments are zero because the call needs none: it picks the VBlank flag and the
        // discarding of old flags itself.
        ASSERT_TRUE(Call(kVBlankIntrWait, thumb, 0, 0, 0, 0, 3));
        EXPECT_EQ(Interrupts(), before + 1);
        EXPECT_EQ(BiosFlags() & 1, 0);  // the flag it waited for is consumed
        EXPECT_EQ(Halts(), 1u);
        // Interrupts must still be enabled on return, or the program would get no further ones.
        EXPECT_EQ(IoGet16(kRegIme), 1);
    }
}

TEST_F(BiosWaitTest, Number0DIsVBlankIntrWaitForAFileLikeCall) {
    BiosImage.IsBuiltin = 0;
    // With the built-in image this number is skipped, as an earlier test shows. Here the one halt
    // proves that the entry in the image was really run.
    ASSERT_TRUE(Call(0x0D, false, 0, 0, 0, 0, 3));
    EXPECT_EQ(Halts(), 1u);
    EXPECT_EQ(Interrupts(), 1u);
}

TEST_F(BiosWaitTest, IntrWaitReturnsAtOnceForAFlagAlreadySet) {
    // No interrupt can arrive: a call that halted would never return.
    IoSet16(kRegIe, 0);
    // Bits 0 and 1 are both set but only bit 0 is awaited, which leaves 0x0003 less 0x0001 =
    // 0x0002.
    SetBiosFlags(0x0003);
    ASSERT_TRUE(Call(kIntrWait, false, 0, 0x0001));
    EXPECT_EQ(Halts(), 0u);
    EXPECT_EQ(BiosFlags(), 0x0002);  // only the awaited flag is cleared
    EXPECT_EQ(IoGet16(kRegIme), 1);
}

TEST_F(BiosWaitTest, IntrWaitDiscardingOldFlagsWaitsForANewOne) {
    SetBiosFlags(0x0001);
    // r0 = 1 clears the old flag first. With r0 = 0 this call would return with no halt, as in the
    // test above.
    ASSERT_TRUE(Call(kIntrWait, true, 1, 0x0001, 0, 0, 3));
    EXPECT_EQ(Halts(), 1u);
    EXPECT_EQ(Interrupts(), 1u);
    EXPECT_EQ(BiosFlags() & 1, 0);
}

TEST_F(BiosWaitTest, IntrWaitSleepsThroughOtherInterrupts) {
    // HBlank interrupts wake the CPU 160 times a frame; it goes back to
    // sleep until the awaited VBlank flag arrives.
    IoSet16(kRegDispStat, 0x0018);
    // Bit 0 is VBlank and bit 1 HBlank, matching the two request bits just set in DISPSTAT.
    IoSet16(kRegIe, 0x0003);
    ASSERT_TRUE(Call(kIntrWait, false, 1, 0x0001, 0, 0, 3));
    EXPECT_GT(Halts(), 1u);
    EXPECT_EQ(BiosFlags() & 1, 0);
    EXPECT_NE(BiosFlags() & 2, 0);  // the HBlank flags stay for their own waiter
}

TEST_F(BiosWaitTest, HaltSleepsUntilAnInterrupt) {
    // Unlike the waits, this call looks at no flags: the first enabled interrupt ends it, here the
    // VBlank from SetUp.
    ASSERT_TRUE(Call(kHalt, true, 0, 0, 0, 0, 3));
    EXPECT_EQ(Halts(), 1u);
    EXPECT_EQ(Interrupts(), 1u);
}

TEST_F(BiosWaitTest, StopNeverWakes) {
    // The VBlank interrupt is enabled as for the other tests, yet it must not end this sleep.
    EXPECT_FALSE(Call(kStop, false, 0, 0, 0, 0, 3));
    // Tells a CPU that is really stopped from one that merely loops in the BIOS.
    EXPECT_EQ(Scheduler.PowerState, PowerStop);
}

// ---------------------------------------------------------------------------
// SoftReset and the boot through the BIOS.

TEST_F(BiosCalls, SoftResetRestartsTheCartridgeWithFreshStacks) {
    // The flag chooses where the program restarts: 0 goes to the cartridge at 0x08000000, 1 to
    // work RAM at 0x02000000.
    for (u8 ewramFlag : {u8{0}, u8{1}}) {
        SCOPED_TRACE(ewramFlag);
        // Shifted by 16 in the word at 0x03007FF8, the flag lands in the byte at 0x03007FFA. The
        // words around it are not zero, so that the clearing checked below has something to clear.
        Poke(0x03007FF0, Words({0x12345678, 0x9ABCDEF0, static_cast<u32>(ewramFlag) << 16, 0x03000100}));
        for (u32 r = 0; r < 15; ++r) CurBank[r] = 0xAAAA0000 + r;
        // The pattern just written is no usable stack address, so r13 gets a real one.
        CurBank[13] = 0x03007E00;
        // Runs the stub; SoftReset does not come back, so stop on arrival at
        // the restart address.
        Cpsr = ModeSystem | kFlagT;
        CurBank[15] = ThumbStub(kSoftReset);
        // r15 was set directly, so the pipeline must be filled again before the first step runs
        // the stub.
        RefillPipeline();
        const u32 target = ewramFlag ? 0x02000000 : 0x08000000;
        u32 steps = 0;
        // The step limit ends the loop if the restart address is never reached, and the check
        // after it then fails.
        while (CurrentInstructionAddress() != target && steps < 100000) {
            Scheduler.CpuStepFn();
            ++steps;
        }
        ASSERT_EQ(CurrentInstructionAddress(), target);
        // An exact match: ARM state although the stub was THUMB code, the condition flags clear
        // and interrupts not masked.
        EXPECT_EQ(Cpsr, ModeSystem);
        for (u32 r = 0; r <= 12; ++r) EXPECT_EQ(CurBank[r], 0u) << "r" << r;
        EXPECT_EQ(CurBank[13], 0x03007F00u);
        // The three stacks share the top of IWRAM: system at 0x03007F00, interrupt at 0x03007FA0
        // and supervisor at 0x03007FE0, each growing down.
        EXPECT_EQ(RegBanks[BankIrq][13], 0x03007FA0u);
        EXPECT_EQ(RegBanks[BankSupervisor][13], 0x03007FE0u);
        EXPECT_EQ(RegBanks[BankIrq][14], 0u);
        EXPECT_EQ(RegBanks[BankSupervisor][14], 0u);
        EXPECT_EQ(Spsr[BankIrq], 0u);
        EXPECT_EQ(Spsr[BankSupervisor], 0u);
        // The cleared 512 bytes include the restart flag itself, so it must be read before the
        // clearing, and each round has to write it again.
        for (u32 a = 0x03007E00; a < 0x03008000; a += 4) ASSERT_EQ(PeekMemory32(a), 0u) << std::hex << a;
        Reinsert();
    }
}

}  // namespace
