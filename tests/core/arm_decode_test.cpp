// The ARM decode table: its census, the overwrite order of the fill steps,
// the condition test and the cost of a skipped instruction.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "core/cpu/arm_decode.h"
#include "core/cpu/cpu_step.h"
#include "core/cpu/cycle_rules.h"
#include "core/machine/bios.h"
#include "core/machine/log.h"
#include "core/machine/machine.h"
#include "core/machine/memory.h"
#include "tests/support/machine_fixture.h"

using testing_support::Words;

namespace {

// Packs the two opcode fields the way the table is addressed: h (bits 27-20) fills the upper eight
// bits and l (bits 7-4) the low nibble, so h=0x12, l=0x1 gives 0x121. l must stay below 16, or it
// would spill into h.
u32 Index(u32 h, u32 l) { return (h << 4) | l; }

TEST(ArmDecodeTable, CensusOfEntries) {
    CoreInit();
    u32 unknown = 0;
    // A set folds duplicates, so two forms sharing a handler, or a form that no index reaches,
    // would both leave it short of the expected size. Unknown is kept out, which is the one
    // subtracted from kArmFormCount below.
    std::set<InsnHandler> handlers;
    for (u32 i = 0; i < 4096; ++i) {
        EXPECT_EQ(ArmDecodeTable[i], ArmHandlerOf(ArmDecodeForm[i])) << i;
        if (ArmDecodeForm[i] == ArmForm::Unknown)
            ++unknown;
        else
            handlers.insert(ArmDecodeTable[i]);
    }
    // An exact count catches a fill step that grows or shrinks by even one entry; the other 3022
    // of the 4096 entries have a named handler.
    EXPECT_EQ(unknown, 1074u);
    // Every named handler is reachable and distinct.
    EXPECT_EQ(handlers.size(), kArmFormCount - 1);
}

TEST(ArmDecodeTable, LaterFillStepsOverwriteEarlierOnes) {
    CoreInit();
    struct Row {
        u32 h, l;
        const char* handler;
    };
    // Rows with the same h and different l show where a narrow pattern replaced part of a broad
    // one: at h=0x00, l=0x0 is still the AND form, while l=0x9 has become a multiply and l=0xB a
    // halfword store.
    const Row rows[] = {
        {0x00, 0x0, "ArmAndShImm"},        {0x00, 0x1, "ArmAndShReg"},        {0x01, 0x0, "ArmAndSShImm"},
        {0x00, 0x9, "ArmMul"},             {0x03, 0x9, "ArmMlaS"},            {0x04, 0x9, "ArmUnknown"},
        {0x08, 0x9, "ArmUmull"},           {0x0F, 0x9, "ArmSmlalS"},          {0x10, 0x9, "ArmSwp"},
        {0x14, 0x9, "ArmSwpb"},            {0x12, 0x9, "ArmUnknown"},         {0x10, 0x0, "ArmMrsCpsr"},
        {0x14, 0x0, "ArmMrsSpsr"},         {0x12, 0x0, "ArmMsrCpsr"},         {0x16, 0x0, "ArmMsrSpsr"},
        {0x12, 0x1, "ArmBranchExchange"},  {0x10, 0x2, "ArmTstShImm"},        {0x10, 0x1, "ArmTstShReg"},
        {0x12, 0x3, "ArmTeqShReg"},        {0x16, 0x1, "ArmCmnShReg"},        {0x30, 0x5, "ArmTstImm"},
        {0x34, 0x0, "ArmCmpImm"},          {0x32, 0x7, "ArmMsrCpsrImm"},      {0x36, 0xF, "ArmMsrSpsrImm"},
        {0x33, 0x0, "ArmTeqImm"},          {0x00, 0xB, "ArmStrhRegPostDown"}, {0x01, 0xB, "ArmLdrhRegPostDown"},
        {0x1D, 0xD, "ArmLdrsbImmPreUp"},   {0x1F, 0xF, "ArmLdrshImmPreUp"},   {0x1C, 0xD, "ArmUnknown"},
        {0x40, 0x3, "ArmStrImmPostDown"},  {0x59, 0xC, "ArmLdrImmPreUp"},     {0x5D, 0x0, "ArmLdrbImmPreUp"},
        {0x7B, 0x0, "ArmLdrRegPreUp"},     {0x7B, 0x1, "ArmUnknown"},         {0x64, 0x0, "ArmStrbRegPostDown"},
        {0x89, 0x0, "ArmLdmIA"},           {0x92, 0x0, "ArmStmDB"},           {0x9D, 0x0, "ArmLdmIB"},
        {0x80, 0x0, "ArmStmDA"},           {0xA0, 0x0, "ArmBranch"},          {0xA8, 0x0, "ArmBranchBack"},
        {0xB7, 0xF, "ArmBranchLink"},      {0xBF, 0x0, "ArmBranchLinkBack"},  {0xC0, 0x0, "ArmUnknown"},
        {0xEF, 0xF, "ArmUnknown"},         {0xF0, 0x0, "ArmSwi"},             {0xFF, 0xF, "ArmSwi"},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(ArmFormName(ArmDecodeForm[Index(row.h, row.l)]), row.handler)
            << std::hex << "H=" << row.h << " L=" << row.l;
}

TEST(ArmDecodeTable, DecodeIndexUsesBits27To20And7To4) {
    EXPECT_EQ(ArmDecodeIndex(0xE0000000), 0u);
    // The condition (0xE) and bits 19-8 (0xFFF) drop out, leaving 0x12 and 0x1, which is index
    // 0x121.
    EXPECT_EQ(ArmDecodeIndex(0xE12FFF10), Index(0x12, 0x1));
    EXPECT_EQ(ArmDecodeIndex(0xE10F0000), Index(0x10, 0x0));
    EXPECT_EQ(ArmDecodeIndex(0xE1001090), Index(0x10, 0x9));
    EXPECT_EQ(ArmDecodeIndex(0xEE000000), Index(0xE0, 0x0));
}

// The condition table against the architecture's definitions, over every
// flag combination.
TEST(ArmConditionTest, AllConditionsAllFlags) {
    // f holds N, Z, C, V in bits 3-0, and the shift by 28 moves them to their CPSR places. With
    // f=6 (Z and C set), condition 8 (c && !z) must fail and condition 9 must pass.
    for (u32 f = 0; f < 16; ++f) {
        const bool n = f & 8, z = f & 4, c = f & 2, v = f & 1;
        const bool expected[16] = {z,      !z,           c,           !c,      n,      !n,   v,    !v,
                                   c && !z, !c || z, n == v, n != v, !z && n == v, z || n != v, true, false};
        for (u32 cond = 0; cond < 16; ++cond)
            EXPECT_EQ(ArmConditionTest(cond, f << 28), expected[cond]) << "cond " << cond << " flags " << f;
    }
}

// The cycle table prices by address bits 24-27 alone, the same for every
// region of a kind, and the data-access descriptor carries its data rows.
TEST(CycleCosts, RegionsOfAKindCostTheSameAndOnlyBits24To27Count) {
    u32 representative[kRegionKinds] = {};
    bool seen[kRegionKinds] = {};
    for (u32 r = 0; r < 16; ++r) {
        const RegionKind kind = RegionKindOf(r << 24);
        // The first region found of each kind becomes the yardstick for later ones, so this has to
        // run before seen is set.
        if (!seen[kind]) representative[kind] = r << 24;
        seen[kind] = true;
        for (const u32 low : {0x000000u, 0x123456u, 0xFFFFFFu}) {
            // These values touch only bits 28-31. For r=8 they give addresses such as 0xF8123456,
            // which must cost the same as 0x08000000.
            for (const u32 high : {0x00u, 0x10u, 0xF0u}) {
                const u32 a = (high << 24) | (r << 24) | low;
                const u32 rep = representative[kind];
                EXPECT_EQ(WaitStateOf(a), WaitStateOf(rep)) << std::hex << a;
                EXPECT_EQ(ArmFetchCost(a), ArmFetchCost(rep)) << std::hex << a;
                EXPECT_EQ(CostAt<Cost::ArmLoad>(a), CostAt<Cost::ArmLoad>(rep)) << std::hex << a;
                EXPECT_EQ(CostAt<Cost::ThumbBranch>(a), CostAt<Cost::ThumbBranch>(rep)) << std::hex << a;
            }
        }
        // One descriptor packs both wait counts and the bus width; each unpacked part must agree
        // with its own row of the cost table.
        const u32 d = WaitStateOf(r << 24);
        EXPECT_NE(d & 0x80000000u, 0u);
        EXPECT_EQ(WaitN(d), CostAt<Cost::DataWaitsFirst>(r << 24)) << r;
        EXPECT_EQ(WaitS(d), CostAt<Cost::DataWaitsSequential>(r << 24)) << r;
        EXPECT_EQ(WaitBus16(d), CostAt<Cost::DataBus16>(r << 24) != 0) << r;
    }
    // A kind that no region maps to would have been skipped silently by the loop above.
    for (bool s : seen) EXPECT_TRUE(s);
    // The fast regions have no waits and a 32-bit bus: a word costs what a
    // byte costs there.
    for (const u32 a : {0x00000000u, 0x03000000u, 0x04000000u, 0x07000000u})
        EXPECT_EQ(DataAccessWaits(a, false), DataAccessWaits(a, true)) << std::hex << a;
    // A word needs two transfers over a 16-bit bus, so the word access (false) must wait longer
    // than the narrower one (true).
    EXPECT_GT(DataAccessWaits(0x08000000, false), DataAccessWaits(0x08000000, true)) << "ROM has a 16-bit bus";
}

class SkippedInstructionTest : public MachineTest {};

// A condition-failed word costs the sequential fetch of the region it runs in.
TEST_F(SkippedInstructionTest, CostsTheFetchOfItsRegion) {
    struct Row {
        u32 base;
        u32 cycles;
    };
    // On a 16-bit bus an ARM fetch takes two halfwords, so those regions cost twice their THUMB
    // figure in the next test: 4 against 2 for ROM, 6 against 3 at 0x02000000.
    for (const Row row : {Row{0x03000000, 1}, Row{0x08000000, 4}, Row{0x02000000, 6}, Row{0x06000000, 2},
                          Row{0x00000000, 1}, Row{0x07000000, 1}, Row{0x05000000, 2}, Row{0x10000000, 1}}) {
        // NV words: never executed, whatever the flags.
        if (row.base != 0x08000000 && row.base != 0) {
            Write32(row.base, 0xF0000000);
            Write32(row.base + 4, 0xF0000000);
        }
        if (row.base == 0x08000000) Insert(Words({0xF0000000, 0xF0000000}));
        CurBank[15] = row.base;
        RefillPipeline();
        // Taken after the refill, which itself moves r15 ahead of the instruction; the step alone
        // must then add one word.
        const u32 before = CurBank[15];
        // Neither write path above fills the BIOS, so the NV word goes straight into the opcode
        // register. Before the refill it would be overwritten by the fetch.
        if (row.base == 0) ArmOpcode = 0xF0000000;
        EXPECT_EQ(CpuStepFast(), row.cycles) << std::hex << row.base;
        EXPECT_EQ(CurBank[15], before + 4);
    }
}

// A THUMB instruction that does not branch costs the THUMB fetch of its
// region. The words there are zero: "lsls r0, r0, #0".
TEST_F(SkippedInstructionTest, ThumbInstructionCostsTheThumbFetchOfItsRegion) {
    struct Row {
        u32 base;
        u32 cycles;
    };
    Insert(std::vector<u8>(16, 0));  // the reset clears the RAMs
    // Without this, region 0 would supply BIOS code instead of the zero halfwords the test counts
    // on.
    BiosImage.Clear();
    for (const Row row : {Row{0x08000000, 2}, Row{0x0C000000, 2}, Row{0x02000000, 3}, Row{0x03000000, 1},
                          Row{0x00000000, 1}, Row{0x05000000, 1}, Row{0x06000000, 1}, Row{0x07000000, 1},
                          Row{0x10000000, 1}}) {
        // 0x3F is system mode with the THUMB bit set. It must come before the refill, which
        // fetches a halfword or a word according to that bit.
        SetCpuMode(0x3F);
        CurBank[15] = row.base;
        RefillPipeline();
        ASSERT_EQ(ThumbOpcode, 0) << std::hex << row.base;
        EXPECT_EQ(CpuStepFast(), row.cycles) << std::hex << row.base;
        // The first step ran the halfword fetched by the refill; this one runs what the first step
        // fetched, so the cost must hold in steady running too. Two steps of two bytes give base +
        // 4.
        EXPECT_EQ(CpuStepFast(), row.cycles) << std::hex << row.base;
        EXPECT_EQ(CurrentInstructionAddress(), row.base + 4) << std::hex << row.base;
    }
}

TEST_F(SkippedInstructionTest, FailedConditionAdvancesWithoutRunningTheHandler) {
    Insert(Words({0x03A00005, 0xE1A00000}));  // moveq r0, #5 with Z clear
    Cpsr &= ~kFlagZ;
    // A value other than 5, so a move that ran by mistake would show.
    CurBank[0] = 1;
    EXPECT_EQ(CpuStepFast(), 4u);
    EXPECT_EQ(CurBank[0], 1u);
    // Skipping still fetches: the following word must already be held, ready for the next step.
    EXPECT_EQ(ArmOpcode, 0xE1A00000u);
}

TEST_F(SkippedInstructionTest, UnknownWordHoldsThePcAndLogs) {
    Insert(Words({0xEE000000, 0xE1A00000}));  // coprocessor space
    SetLogFlags(0, 0, 0, 0, 1, 0, 0);
    // Log lines are dropped in fast mode, so debug mode has to be selected before stepping.
    SelectDebugMode();
    const u32 pc = CurBank[15];
    EXPECT_EQ(CpuStepFast(), 4u);
    // The PC has not moved, so the same word is met again: it costs another fetch and logs a
    // second line.
    EXPECT_EQ(CpuStepFast(), 4u);
    EXPECT_EQ(CurBank[15], pc);
    EXPECT_EQ(testing_support::RecordedLog(),
              (std::vector<std::string>{"Unknown arm instruction", "Unknown arm instruction"}));
}

}  // namespace
