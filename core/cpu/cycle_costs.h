// The cycle costs of the CPU, one labelled table used by the ARM and the
// THUMB handlers alike: by what an instruction does (a row) and the kind of
// region that prices it (a column: the region of the data address for the
// data-access rows, of the fetch for the fetch rows, and of the PC after the
// instruction, or the one the row names, for the others). The costs are
// fixed per region; the emulated wait-state control register is not used.
#pragma once

#include <array>

#include "core/types.h"

// Kinds of region by address bits 24-27: fast (BIOS, IWRAM, I/O, OAM),
// cartridge ROM, EWRAM, video (palette, VRAM), and the rest (unmapped, SRAM).
enum RegionKind : u8 { kRegionFast, kRegionRom, kRegionEwram, kRegionVideo, kRegionOther, kRegionKinds };
inline constexpr u8 kRegionKindOf[16] = {
    kRegionFast, kRegionOther, kRegionEwram, kRegionFast, kRegionFast, kRegionVideo, kRegionVideo, kRegionFast,
    kRegionRom,  kRegionRom,   kRegionRom,   kRegionRom,  kRegionRom,  kRegionRom,   kRegionOther, kRegionOther,
};
constexpr RegionKind RegionKindOf(u32 address) { return static_cast<RegionKind>(kRegionKindOf[(address >> 24) & 0xF]); }

enum class Cost : u8 {
    DataWaitsFirst,
    DataWaitsSequential,
    DataBus16,
    ArmFetch,
    ThumbFetch,
    BranchRefill32,
    BranchRefill16,
    ArmLoad,
    ArmStore,
    ArmLoadMultiple,
    ArmStoreMultiple32,
    ArmStoreMultiple16,
    ArmSwap32,
    ArmSwap16,
    ArmShiftByRegister,
    ArmMultiply,
    ArmMultiplyAccumulate,
    ArmMultiplyLong,
    ArmMultiplyLongAccumulate,
    ArmSwi,
    ThumbLoad,
    ThumbStore,
    ThumbLoadMultiple,
    ThumbStoreMultiple32,
    ThumbStoreMultiple16,
    ThumbPopPc32,
    ThumbPopPc16,
    ThumbShiftByRegister,
    ThumbMultiply,
    ThumbPcWrite,
    ThumbPcWriteOfZero,
    ThumbSwi,
    ThumbBranch,
    ThumbCondBranch,
    ThumbBranchLink,
};

struct CostRow {
    Cost cost;
    const char* what;
    u8 byRegion[kRegionKinds];  // fast, ROM, EWRAM, video, other
};

// clang-format off
inline constexpr CostRow kCycleCosts[] = {
    //                                                                                     fast ROM EWRAM video other
    {Cost::DataWaitsFirst, "data access: wait cycles of a first access",                     {0,  3,  2,  0,  0}},
    {Cost::DataWaitsSequential, "data access: wait cycles of a sequential access",           {0,  1,  2,  0,  0}},
    {Cost::DataBus16, "data access: 1 where the bus is 16 bits wide",                         {0,  1,  1,  1,  0}},
    {Cost::ArmFetch, "ARM sequential fetch",                                                  {1,  4,  6,  2,  2}},
    {Cost::ThumbFetch, "THUMB sequential fetch",                                              {1,  2,  3,  1,  1}},
    {Cost::BranchRefill32, "refill after a branch, beyond the waits, 32-bit bus",             {3,  8,  8,  4,  4}},
    {Cost::BranchRefill16, "refill after a branch, beyond the waits, 16-bit bus",             {5, 10, 10,  6,  6}},
    {Cost::ArmLoad, "ARM load (LDR, LDRB, LDRH, LDRSB, LDRSH), beyond the data waits",        {3,  8,  8,  4,  4}},
    {Cost::ArmStore, "ARM store of one word or less, beyond the data waits",                  {2,  7,  7,  3,  3}},
    {Cost::ArmLoadMultiple, "ARM LDM, beyond the data waits",                                 {2,  7,  7,  3,  3}},
    {Cost::ArmStoreMultiple32, "ARM STM of two or more words, beyond the waits, 32-bit bus",  {2,  9,  9,  5,  5}},
    {Cost::ArmStoreMultiple16, "ARM STM of two or more words, beyond the waits, 16-bit bus",  {3, 10, 10,  6,  6}},
    {Cost::ArmSwap32, "ARM SWP, beyond the data waits, 32-bit bus",                           {4,  9,  9,  5,  5}},
    {Cost::ArmSwap16, "ARM SWP, beyond the data waits, 16-bit bus",                           {6, 11, 11,  7,  7}},
    {Cost::ArmShiftByRegister, "ARM data processing with a shift by register",                {2,  7,  7,  3,  3}},
    {Cost::ArmMultiply, "ARM MUL, beyond the multiplier's steps",                             {1,  6,  6,  2,  2}},
    {Cost::ArmMultiplyAccumulate, "ARM MLA, beyond the multiplier's steps",                   {2,  7,  7,  3,  3}},
    {Cost::ArmMultiplyLong, "ARM UMULL, SMULL, beyond the multiplier's steps",                {2,  7,  7,  3,  3}},
    {Cost::ArmMultiplyLongAccumulate, "ARM UMLAL, SMLAL, beyond the multiplier's steps",      {3,  8,  8,  4,  4}},
    {Cost::ArmSwi, "ARM SWI into the BIOS",                                                   {3,  6,  8,  4,  4}},
    {Cost::ThumbLoad, "THUMB load of one register, beyond the data waits",                    {3,  6,  5,  3,  3}},
    {Cost::ThumbStore, "THUMB store of one register, beyond the data waits",                  {2,  5,  4,  2,  2}},
    {Cost::ThumbLoadMultiple, "THUMB POP, LDMIA, beyond the data waits",                      {2,  5,  4,  2,  2}},
    {Cost::ThumbStoreMultiple32, "THUMB PUSH, STMIA of two or more words, 32-bit bus",        {2,  5,  4,  2,  2}},
    {Cost::ThumbStoreMultiple16, "THUMB PUSH, STMIA of two or more words, 16-bit bus",        {3,  6,  5,  3,  3}},
    {Cost::ThumbPopPc32, "THUMB POP of the PC to a 32-bit bus, beyond the waits",             {4,  7,  6,  4,  4}},
    {Cost::ThumbPopPc16, "THUMB POP of the PC to a 16-bit bus, beyond the waits",             {6,  9,  8,  6,  6}},
    {Cost::ThumbShiftByRegister, "THUMB LSL, LSR, ASR, ROR by register",                      {2,  5,  4,  2,  2}},
    {Cost::ThumbMultiply, "THUMB MUL, beyond the multiplier's steps",                         {1,  4,  3,  1,  1}},
    {Cost::ThumbPcWrite, "THUMB ADD or MOV to the PC",                                        {3,  6,  5,  3,  3}},
    {Cost::ThumbPcWriteOfZero, "THUMB ADD or MOV to the PC whose setting operand is 0",       {1,  2,  3,  1,  1}},
    {Cost::ThumbSwi, "THUMB SWI into the BIOS",                                               {3,  4,  5,  3,  3}},
    {Cost::ThumbBranch, "THUMB B, BX, by the region branched from",                           {3, 10, 15,  5,  4}},
    {Cost::ThumbCondBranch, "THUMB conditional branch taken, by the region branched from",    {4, 10, 12,  4,  4}},
    {Cost::ThumbBranchLink, "THUMB BL, by the region of the return address",                  {2,  9, 14,  4,  3}},
};
// clang-format on

constexpr bool CostRowsInOrder() {
    for (u32 i = 0; i < sizeof kCycleCosts / sizeof kCycleCosts[0]; ++i)
        if (static_cast<u32>(kCycleCosts[i].cost) != i) return false;
    return true;
}
static_assert(CostRowsInOrder(), "one row per cost, in the order of Cost");

// A row spread over the sixteen regions, so that pricing takes one lookup.
constexpr std::array<u8, 16> CostsByRegion(Cost cost) {
    std::array<u8, 16> t{};
    for (u32 r = 0; r < 16; ++r) t[r] = kCycleCosts[static_cast<u32>(cost)].byRegion[kRegionKindOf[r]];
    return t;
}
template <Cost cost>
inline constexpr std::array<u8, 16> kCostsByRegion = CostsByRegion(cost);

// The cost of `cost` priced by the region of `address`.
template <Cost cost>
inline u32 CostAt(u32 address) {
    return kCostsByRegion<cost>[(address >> 24) & 0xF];
}

// A data access's region as one word: bit 31 always set, bit 8 a 16-bit bus,
// bits 4-7 the waits of a first access, bits 0-3 those of a sequential one.
constexpr std::array<u32, 16> WaitStatesByRegion() {
    std::array<u32, 16> t{};
    const auto n = CostsByRegion(Cost::DataWaitsFirst);
    const auto s = CostsByRegion(Cost::DataWaitsSequential);
    const auto bus16 = CostsByRegion(Cost::DataBus16);
    for (u32 r = 0; r < 16; ++r) t[r] = 0x80000000u | (u32{bus16[r]} << 8) | (u32{n[r]} << 4) | s[r];
    return t;
}
inline constexpr std::array<u32, 16> kWaitStateByRegion = WaitStatesByRegion();
constexpr u32 WaitStateOf(u32 address) { return kWaitStateByRegion[(address >> 24) & 0xF]; }
constexpr u32 WaitN(u32 desc) { return (desc >> 4) & 0xF; }
constexpr u32 WaitS(u32 desc) { return desc & 0xF; }
constexpr bool WaitBus16(u32 desc) { return (desc & 0x100) != 0; }

// The cost of a sequential fetch: the run loops keep it for the region of the
// last refill.
inline u32 ArmFetchCost(u32 address) { return CostAt<Cost::ArmFetch>(address); }
inline u32 ThumbFetchCost(u32 address) { return CostAt<Cost::ThumbFetch>(address); }
