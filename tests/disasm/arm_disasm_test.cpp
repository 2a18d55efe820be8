// The ARM disassembler's lines: every format, literal loads, SWI names; and
// addresses without memory in both instruction sets.
#include <gtest/gtest.h>

#include <string>

#include "core/cpu/cpu_state.h"
#include "core/machine/backup.h"
#include "core/machine/bios.h"
#include "core/machine/callbacks.h"
#include "core/machine/io.h"
#include "core/machine/log.h"
#include "tests/disasm/disasm_fixture.h"

namespace {

class ArmDisasmTest : public DisasmTest {};

// The degree sign of the debug SWI texts is the Latin-1 byte 0xB0 (split
// from the digits so the escape ends there).
TEST_F(ArmDisasmTest, LinesAtTheirDocumentedText) {
    const DisasmLine lines[] = {
        // Data processing, moves, compares; the operand 2 forms.
        {0xE0810002, "add   r0, r1, r2"},
        {0x10910002, "addsne   r0, r1, r2"},
        {0xE0810102, "add   r0, r1, r2 ,lsl #0x2"},
        {0xE0810062, "add   r0, r1, r2, RRX"},
        {0xE0810132, "add   r0, r1, r2, lsr r1"},
        {0xE1A00020, "mov   r0, r0, LSR #32"},
        {0xE1B00041, "movs   r0, r1, ASR #32"},
        {0xE3A004FF, "mov   r0, #0xFF000000"},
        {0xE3E00000, "mvn   r0, #0x0"},
        {0xE3500010, "cmp   r0, #0x10"},
        {0xE1110002, "tst   r1, r2"},
        {0xE1A0F00E, "mov   pc, lr"},
        {0xC07DE1C3, "rsbsgt   lr, sp, r3 ,asr #0x3"},
        // Multiplies.
        {0xE0000291, "mul   r0, r1, r2"},
        {0x00100291, "mulseq   r0, r1, r2"},
        {0xE0210392, "mla   r1, r2, r3, r0"},
        {0xE0821493, "umull   r1, r2, r3, r4"},
        {0xE0F21493, "smlals   r1, r2, r3, r4"},
        // Branches (at 0x08000100).
        {0xEAFFFFFE, "b   0x8000100"},
        {0xEB000010, "bl   0x8000148"},
        {0x0A7FFFFF, "beq   0xA000104"},
        {0x012FFF1E, "bxeq   lr"},
        // Single transfers.
        {0x15D10010, "ldrneb   r0, [r1, #0x10]"},
        {0xE5D10010, "ldrb   r0, [r1, #0x10]"},
        {0xE5B10010, "ldr   r0, [r1, #0x10]!"},
        {0xE4110010, "ldr   r0, [r1], #-0x10"},
        {0xE5910000, "ldr   r0, [r1]"},
        {0xE58F0104, "str   r0, [pc, #0x104]"},
        {0xE7110102, "ldr   r0, [r1, -r2 ,lsl #0x2]"},
        {0xE7B10002, "ldr   r0, [r1, r2]!"},
        {0x36C10022, "strccb   r0, [r1], r2, LSR #32"},
        // Halfword and signed transfers.
        {0x01D100B2, "ldreqh   r0,[r1,#0x2]"},
        {0xE0D100B0, "ldrh   r0,[r1]"},
        {0xE1D100B0, "ldrh   r0,[r1,#0x0]"},
        {0xE01100B2, "ldrh   r0,[r1],-r2"},
        {0xE0C100B3, "strh   r0,[r1],#0x3"},
        {0xE16100B2, "strh   r0,[r1,#-0x2]!"},
        {0xB19100D2, "ldsltb   r0,[r1,r2]"},
        {0xE13100F2, "ldsh   r0,[r1,-r2]!"},
        // Block transfers.
        {0xE92D4010, "stmfd   sp!,{r4,lr}"},
        {0x08BD8010, "ldmeqfd   sp!,{r4,pc}"},
        {0xE8BD5555, "ldmfd   sp!,{r0,r2,r4,r6,r8,r10,r12,lr}"},
        {0xE8F0800F, "ldmia   r0!,{r0-r3,pc}^"},
        {0xE8BD0000, "ldmfd   sp!,{}"},
        {0xE9100006, "ldmdb   r0,{r1,r2}"},
        {0xE8000001, "stmda   r0,{r0}"},
        {0xE9A0FFFF, "stmib   r0!,{r0-pc}"},
        // Status transfers and swaps.
        {0xE10F0000, "mrs    r0, CPSR"},
        {0xE14F0000, "mrs    r0, SPSR"},
        {0xE129F000, "msr   CPSR_cf, r0"},
        {0xE161F000, "msr   SPSR_c, r0"},
        {0xE120F000, "msr   CPSR, r0"},
        {0xE368F20F, "msr   SPSR_f, #0xF0000000"},
        {0xE1020091, "swp   r0, r1, [r2]"},
        {0x01420091, "swpeqb   r0, r1, [r2]"},
        // SWI: the number is bits 23-16.
        {0xEF050000, "swi   #0x5 (VBlankIntrWait)"},
        {0xEF000005, "swi   #0x0 (SoftReset)"},
        {0xEF2A0000, "swi   #0x2A (unknown)"},
        {0xEF500000, "swi   #0x50 (debug instr n\xB0" "0)"},
        {0xEF8F0000, "swi   #0x8F (debug instr n\xB0" "63)"},
        {0xEF900000, "swi   #0x90 (break n\xB0" "0)"},
        {0xEFFF0000, "swi   #0xFF (break n\xB0" "111)"},
        // Undefined and coprocessor words.
        {0xEE000000, "arm unknown "},
        {0xE6000010, "arm unknown "},
        {0x0E000000, "arm unknown eq"},
        {0xE0400090, "arm unknown "},
    };
    for (const DisasmLine& line : lines) EXPECT_EQ(Arm(line.opcode), line.text) << std::hex << line.opcode;
}

// MSR with an immediate names the fields it writes, as the register form
// does: "msr CPSR_c, #0xD3" switches to supervisor mode, it sets no flags.
TEST_F(ArmDisasmTest, MsrImmediateNamesTheFieldsItWrites) {
    EXPECT_EQ(Arm(0xE321F0D3), "msr   CPSR_c, #0xD3");
    EXPECT_EQ(Arm(0xE321F01F), "msr   CPSR_c, #0x1F");
    EXPECT_EQ(Arm(0xE328F102), "msr   CPSR_f, #0x80000000");
    EXPECT_EQ(Arm(0xE369F0FF), "msr   SPSR_cf, #0xFF");
}

// A PC-relative load shows the value it loads: the word at the aligned
// address rotated right by 8 bits per byte of misalignment, or the byte.
TEST_F(ArmDisasmTest, LiteralLoadsShowTheValueLoaded) {
    constexpr u32 kAt = 0x08001000;
    Put32(kAt + 0x10C, 0x11223344);
    Put32(kAt + 8 - 0xFC, 0xCAFEF00D);
    Put32(kAt + 8, 0x0BADC0DE);
    const DisasmLine lines[] = {
        {0xE59F0104, "ldr   r0, =0x11223344"},
        {0xE59F0105, "ldr   r0, =0x44112233"},
        {0xE59F0106, "ldr   r0, =0x33441122"},
        {0xE59F0107, "ldr   r0, =0x22334411"},
        {0x159F1104, "ldrne   r1, =0x11223344"},
        {0xE51F00FC, "ldr   r0, =0xCAFEF00D"},
        {0xE5DF0104, "ldrb   r0, =0x44"},
        {0xE5DF0107, "ldrb   r0, =0x11"},
        {0xE5BF0104, "ldr   r0, =0x11223344"},  // pre-indexed with write-back
        {0xE49F0104, "ldr   r0, =0xBADC0DE"},   // post-indexed: reads at the PC
        {0xE59F0000, "ldr   r0, [pc]"},         // no offset: no literal
        {0xE1DF00B4, "ldrh   r0,[pc,#0x4]"},    // halfword loads read none
    };
    for (const DisasmLine& line : lines) EXPECT_EQ(Arm(line.opcode, kAt), line.text) << std::hex << line.opcode;
}

// The window never changes the machine by looking at it: a literal in the
// I/O area does not run its read hook.
TEST_F(ArmDisasmTest, LiteralInTheIoAreaRunsNoReadHook) {
    static int keyReads;
    keyReads = 0;
    EmuCallbacks.ReadKeys = [] { ++keyReads; };
    IoSet16(kRegKeyInput, 0x03FF);
    IoSet16(kRegKeyInput + 2, 0);
    StoreLe32(IoRam + 0x100, 0xE59F0028);  // ldr r0, [pc, #0x28]: KEYINPUT
    std::string line;
    EXPECT_EQ(DisasmArm(0x04000100, line), 0xE59F0028u);
    EXPECT_EQ(line, "ldr   r0, =0x3FF");
    EXPECT_EQ(keyReads, 0);
}

// Addresses without memory read as the opcode 0 in both instruction sets:
// unmapped regions, the cartridge area beyond the image, the EEPROM line
// (never advanced).
TEST_F(ArmDisasmTest, AddressesWithoutMemoryReadAsZero) {
    rom_->eeprom = new Eeprom("unused.sav");
    AttachCartridge(rom_.get());  // the memory map takes up the cartridge's EEPROM
    Eeprom& eeprom = *rom_->eeprom;
    eeprom.State = Eeprom::kDataBits;
    eeprom.BitCounter = 7;
    SetLogFlags(1, 1, 1, 1, 1, 1, 1);
    for (const u32 address : {0x01000000u, 0x08000000u + kRomBytes, 0x0D000000u, 0x11000000u, 0xFFFFFFFCu}) {
        std::string line = "stale text";
        EXPECT_EQ(DisasmArm(address, line), 0u) << std::hex << address;
        EXPECT_EQ(line, "andeq   r0, r0, r0") << std::hex << address;
        line = "stale text";
        EXPECT_EQ(DisasmThumb(address + 2, line), 0u) << std::hex << address;
        EXPECT_EQ(line, "lsl   r0, r0, #0x0") << std::hex << address;
    }
    EXPECT_EQ(eeprom.State, Eeprom::kDataBits);
    EXPECT_EQ(eeprom.BitCounter, 7u);
    EXPECT_TRUE(testing_support::RecordedLog().empty());
}

// Memory that exists is read whoever runs: the BIOS image also from user
// mode, and RAM regions.
TEST_F(ArmDisasmTest, ReadsTheBiosImageAndRam) {
    StoreLe32(BiosImage.Image + 0x18, 0xEA000042);
    SetCpuMode(ModeUser);
    std::string line;
    EXPECT_EQ(DisasmArm(0x18, line), 0xEA000042u);
    EXPECT_EQ(line, "b   0x128");
    EXPECT_EQ(Arm(0xE12FFF10, 0x03007F00), "bx   r0");
    EXPECT_EQ(Arm(0xE1A00000, 0x02000000), "mov   r0, r0");
}

}  // namespace
