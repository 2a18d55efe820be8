/*
 * Checks the decode tables that map the top ten bits of a THUMB opcode to a form and its handler.
 * Both tables have 1024 entries, indexed by opcode >> 6, and each test calls CoreInit before it
 * reads them. One test ties handlers to forms, one counts the forms and pins down the unknown
 * entries, and one looks up sample opcodes by name.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/cpu/thumb_decode.h"
#include "core/machine/machine.h"

namespace {

TEST(ThumbDecodeTest, TableHoldsTheHandlerOfEachForm) {
    CoreInit();
    for (u32 i = 0; i < 1024; ++i) EXPECT_EQ(ThumbDecodeTable[i], ThumbHandlerOf(ThumbDecodeForm[i])) << i;
}

TEST(ThumbDecodeTest, Census) {
    CoreInit();
    std::set<ThumbForm> forms;
    for (ThumbForm f : ThumbDecodeForm)
        if (f != ThumbForm::Unknown) forms.insert(f);
    // 83 forms, plus ADD, CMP and MOV of two low registers through the
    // hi-register encodings, which execute.
    EXPECT_EQ(forms.size(), 86u);
    // The extra one is Unknown, which the loop above leaves out of the set.
    EXPECT_EQ(forms.size() + 1, kThumbFormCount);

    // Unknown exactly at BX with H1, 0xB100-0xB3FF, 0xB600-0xBBFF,
    // 0xBE00-0xBFFF, condition 14 and 0xE800-0xEFFF.
    std::set<u32> unknown;
    for (u32 i = 0; i < 1024; ++i)
        if (ThumbDecodeForm[i] == ThumbForm::Unknown) unknown.insert(i);
    std::set<u32> expected;
    auto range = [&](u32 first, u32 last) {
        for (u32 i = first; i <= last; ++i) expected.insert(i);
    };
    // BX with H1 set: 0x4780 >> 6 is 0x11E and 0x47C0 >> 6 is 0x11F.
    range(0x11E, 0x11F);
    range(0xB100 >> 6, 0xB3FF >> 6);
    range(0xB600 >> 6, 0xBBFF >> 6);
    range(0xBE00 >> 6, 0xBFFF >> 6);
    range(0xDE00 >> 6, 0xDEFF >> 6);
    range(0xE800 >> 6, 0xEFFF >> 6);
    // Comparing whole sets catches both a hole in a valid range and a handler where none belongs.
    EXPECT_EQ(unknown, expected);
}

TEST(ThumbDecodeTest, SampleEncodings) {
    CoreInit();
    struct Case {
        u16 opcode;
        const char* name;
    };
    const Case cases[] = {
        {0x0000, "ThumbLslImm"},   {0x1E00, "ThumbSubImm3"},  {0x4340, "ThumbMul"},      {0x4408, "ThumbAddLoLo"},
        {0x4448, "ThumbAddLoHi"},  {0x4480, "ThumbAddHiLo"},  {0x45C0, "ThumbCmpHiHi"},  {0x4608, "ThumbMovLoLo"},
        {0x4700, "ThumbBx"},       {0x4778, "ThumbBxHi"},     {0x5E00, "ThumbLdshReg"},  {0x8800, "ThumbLdrhImm"},
        {0xB080, "ThumbSubSpImm"}, {0xB500, "ThumbPushLr"},   {0xBD00, "ThumbPopPc"},    {0xDD00, "ThumbBle"},
        {0xDF00, "ThumbSwi"},      {0xE7FE, "ThumbBranch"},   {0xF000, "ThumbBranchLinkHigh"},
        {0xF800, "ThumbBranchLinkLow"}, {0x4780, "ThumbUnknown"}, {0xBE00, "ThumbUnknown"},
    };
    // The shift drops the low six bits, so 0x4778 looks up entry 0x11D and 0x4700 entry 0x11C.
    for (const Case& c : cases) EXPECT_STREQ(ThumbFormName(ThumbDecodeForm[c.opcode >> 6]), c.name) << std::hex << c.opcode;
}

}  // namespace
