// The THUMB disassembler's lines: every form, literals, BL pairs, SWI names
// and the register lists.
#include <gtest/gtest.h>

#include <string>

#include "core/disasm/disasm_tables.h"
#include "tests/disasm/disasm_fixture.h"

namespace {

class ThumbDisasmTest : public DisasmTest {};

// At 0x08000100. The degree sign is the Latin-1 byte 0xB0.
TEST_F(ThumbDisasmTest, LinesAtTheirDocumentedText) {
    const DisasmLine lines[] = {
        // Shifts, add and subtract, 8-bit immediates.
        {0x0088, "lsl   r0, r1, #0x2"},
        {0x0000, "lsl   r0, r0, #0x0"},
        {0x0FFF, "lsr   r7, r7, #0x1F"},
        {0x1888, "add   r0, r1, r2"},
        {0x1BFF, "sub   r7, r7, r7"},
        {0x1E88, "sub   r0, r1, #0x2"},
        {0x1C08, "add   r0, r1, #0x0"},
        {0x28FF, "cmp   r0, #0xFF"},
        {0x2700, "mov   r7, #0x0"},
        {0x3180, "add   r1, #0x80"},
        {0x3A01, "sub   r2, #0x1"},
        // ALU operations.
        {0x4348, "mul   r0, r1"},
        {0x4008, "and   r0, r1"},
        {0x4251, "neg   r1, r2"},
        {0x43FF, "mvn   r7, r7"},
        // High registers and BX.
        {0x4448, "add   r0, r9"},
        {0x44C8, "add   r8, r9"},
        {0x4580, "cmp   r8, r0"},
        {0x46F7, "mov   pc, lr"},
        {0x4778, "bx   pc"},
        {0x4708, "bx   r1"},
        {0x4770, "bx   lr"},
        {0x47F0, "thumb unknown"},
        // Register and immediate offsets, SP-relative.
        {0x5A88, "ldrh   r0, [r1,r2]"},
        {0x5088, "str   r0, [r1,r2]"},
        {0x5688, "ldsb   r0, [r1,r2]"},
        {0x5E88, "ldsh   r0, [r1,r2]"},
        {0x67FF, "str   r7, [r7,#0x7C]"},
        {0x6808, "ldr   r0, [r1,#0x0]"},
        {0x77FF, "strb   r7, [r7,#0x1F]"},
        {0x7848, "ldrb   r0, [r1,#0x1]"},
        {0x87FF, "strh   r7, [r7,#0x3E]"},
        {0x8848, "ldrh   r0, [r1,#0x2]"},
        {0x90FF, "str   r0, [sp, #0x3FC]"},
        {0x9F01, "ldr   r7, [sp, #0x4]"},
        // Addresses from PC and SP, SP adjustment.
        {0xA001, "add   r0, pc, #0x4]"},
        {0xAFFF, "add   r7, sp, #0x3FC]"},
        {0xB07F, "add   sp, #0x1FC"},
        {0xB081, "add   sp, #-0x4"},
        {0xB080, "add   sp, #-0x0"},
        // PUSH, POP, multiple transfers.
        {0xB50B, "push   {r0,r1,r3, LR}"},
        {0xB500, "push   {LR}"},
        {0xB4FF, "push   {r0-r7}"},
        {0xBDF0, "pop   {r4-r7, PC}"},
        {0xBC06, "pop   {r1,r2}"},
        {0xB400, "push   {}"},
        {0xCA07, "ldmia   r2!, {r0-r2}"},
        {0xC1A5, "stmia   r1!, {r0,r2,r5,r7}"},
        // Branches at 0x08000100.
        {0xD0FE, "beq #0x8000100"},
        {0xD17F, "bne #0x8000202"},
        {0xDD80, "ble #0x8000004"},
        {0xE7FE, "b #0x8000100"},
        {0xE400, "b #0x7FFF904"},
        {0xE3FF, "b #0x8000902"},
        {0xF000, "bl 0"},
        // SWI.
        {0xDF05, "swi   #0x5 (VBlankIntrWait)"},
        {0xDF2A, "swi   #0x2A (unknown)"},
        {0xDF50, "swi   #0x50 (debug instr n\xB0" "0)"},
        {0xDF8F, "swi   #0x8F (debug instr n\xB0" "63)"},
        {0xDFFF, "swi   #0xFF (break n\xB0" "111)"},
        // Undefined encodings.
        {0xB100, "thumb unknown"},
        {0xBE00, "thumb unknown"},
        {0xDE00, "thumb unknown"},
        {0xE800, "thumb unknown"},
    };
    for (const DisasmLine& line : lines) EXPECT_EQ(Thumb(line.opcode), line.text) << std::hex << line.opcode;
}

// ADD, CMP and MOV of two low registers through the hi-register encodings
// execute on the CPU, so they read as what they do.
TEST_F(ThumbDisasmTest, HiRegisterFormsOfLowRegistersShowWhatExecutes) {
    EXPECT_EQ(Thumb(0x4400), "add   r0, r0");
    EXPECT_EQ(Thumb(0x4508), "cmp   r0, r1");
    EXPECT_EQ(Thumb(0x4608), "mov   r0, r1");
}

// LSR and ASR by an encoded 0 shift by 32.
TEST_F(ThumbDisasmTest, ShiftRightByZeroMeansThirtyTwo) {
    EXPECT_EQ(Thumb(0x0808), "lsr   r0, r1, #0x20");
    EXPECT_EQ(Thumb(0x1008), "asr   r0, r1, #0x20");
    EXPECT_EQ(Thumb(0x0008), "lsl   r0, r1, #0x0");
}

// The literal is read at ((address + 4) aligned to a word) + imm8 * 4.
TEST_F(ThumbDisasmTest, LiteralLoadShowsTheWordLoaded) {
    Put32(0x08000108, 0x1234ABCD);
    EXPECT_EQ(Thumb(0x4801, 0x08000102), "ldr   r0, =#0x1234ABCD");
    EXPECT_EQ(Thumb(0x4F01, 0x08000100), "ldr   r7, =#0x1234ABCD");
    Put32(0x08000500, 0xFEEDFACE);
    EXPECT_EQ(Thumb(0x4AFF, 0x08000100), "ldr   r2, =#0xFEEDFACE");
}

// Each half of a BL pair is its own line; the second forms the target with
// whatever halfword stands before it.
TEST_F(ThumbDisasmTest, BranchWithLinkPairs) {
    struct Pair {
        u16 high, low;
        const char* second;
    };
    const Pair pairs[] = {
        {0xF000, 0xF800, "bl 1 => #0x8000104"},
        {0xF7FF, 0xFFFE, "bl 1 => #0x8000100"},  // a call to its own first half
        {0xF001, 0xF802, "bl 1 => #0x8001108"},
        {0xF7FF, 0xF800, "bl 1 => #0x7FFF104"},
        {0x2000, 0xF800, "bl 1 => #0x8000104"},  // not a first half: read as one all the same
        {0xF400, 0xF800, "bl 1 => #0x7C00104"},
    };
    for (const Pair& p : pairs) {
        const std::string first = Thumb(p.high, 0x08000100);
        if ((p.high & 0xF800) == 0xF000) {
            EXPECT_EQ(first, "bl 0");
        }
        EXPECT_EQ(Thumb(p.low, 0x08000102), p.second) << std::hex << p.high << " " << p.low;
    }
}

TEST(ThumbDisasmRegList, RunsAndSeparators) {
    struct Case {
        u32 list;
        const char* text;
        bool any;
    };
    const Case cases[] = {
        {0x00, "", false},        {0x01, "r0", true},          {0x03, "r0,r1", true},
        {0x07, "r0-r2", true},    {0xFF, "r0-r7", true},       {0xA5, "r0,r2,r5,r7", true},
        {0xDB, "r0,r1,r3,r4,r6,r7", true}, {0x7E, "r1-r6", true}, {0x1FF, "r0-r7", true},
    };
    for (const Case& c : cases) {
        std::string out = "{";
        EXPECT_EQ(ThumbDisasmRegList(c.list, out), c.any) << c.list;
        EXPECT_EQ(out, std::string("{") + c.text) << c.list;
    }
}

}  // namespace
