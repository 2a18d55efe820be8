// The disassembly tables against the decode tables, index by index: each
// decode form's family has its formatter and mnemonic, and the unknown
// entries fall exactly where the decode tables hold their unknown handler.
// GCC 12 reports its own std::regex internals as maybe uninitialized when
// built with the sanitizers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/cpu/arm_decode.h"
#include "core/cpu/thumb_decode.h"
#include "core/disasm/disasm_tables.h"
#include "core/machine/machine.h"

namespace {

// Checks the disassembly tables against the CPU's decode tables, with the name of each decode form
// as the link between them. Regular expressions sort the names into families; an ARM family gives
// the expected formatter and mnemonic, a THUMB family the shape of the line. ARM is compared entry
// by entry over 4096 indexes, THUMB by the lines its 1024 entries write, and further tests compare
// the unknown entries and put a wide range of opcodes through both. Each test calls CoreInit
// before it reads a table.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A family of ARM handler names, its formatter, and its mnemonic: the prefix
// followed by the captured parts of the name in lower case.
struct ArmFamily {
    // Only the capturing groups reach the mnemonic; the (?:...) parts name operand or address
    // forms it leaves out. ArmAndSShImm would give "and" and "s", so "ands"; in ArmAndShImm the S
    // belongs to ShImm and the group is empty.
    const char* names;
    DisasmFormatter formatter;
    const char* prefix;
};

// A form's name has to match exactly one row, so a new decode form needs a row here or a place in
// an existing pattern.
const ArmFamily kArmFamilies[] = {
    {"^Arm(And|Eor|Sub|Rsb|Add|Adc|Sbc|Rsc|Orr|Bic)(S?)(?:ShImm|ShReg|Imm)$", ArmDisDataProc, ""},
    {"^Arm(Mov|Mvn)(S?)(?:ShImm|ShReg|Imm)$", ArmDisMove, ""},
    {"^Arm(Tst|Teq|Cmp|Cmn)(?:ShImm|ShReg|Imm)$", ArmDisCompare, ""},
    {"^Arm(Mul)(S?)$", ArmDisMul, ""},
    {"^Arm(Mla)(S?)$", ArmDisMla, ""},
    {"^Arm(Umull|Umlal|Smull|Smlal)(S?)$", ArmDisMulLong, ""},
    {"^Arm(Swpb?)$", ArmDisSwp, ""},
    {"^Arm(Mrs)(?:Cpsr|Spsr)$", ArmDisMrs, ""},
    {"^Arm(Msr)(?:Cpsr|Spsr)(?:Imm)?$", ArmDisMsr, ""},
    {"^ArmBranchExchange$", ArmDisBx, "bx"},
    {"^Arm(Strb?|Ldrb?)(?:Reg|Imm)(?:Pre|Post)(?:Up|Down)$", ArmDisTransfer, ""},
    {"^Arm(Strh|Ldrh)(?:Reg|Imm)(?:Pre|Post)(?:Up|Down)$", ArmDisHalfword, ""},
    {"^ArmLdrs([bh])(?:Reg|Imm)(?:Pre|Post)(?:Up|Down)$", ArmDisHalfword, "lds"},
    {"^Arm(Stm|Ldm)(?:DA|IA|DB|IB)$", ArmDisBlock, ""},
    {"^ArmBranch(?:Back)?$", ArmDisBranch, "b"},
    {"^ArmBranchLink(?:Back)?$", ArmDisBranch, "bl"},
    {"^ArmSwi$", ArmDisSwi, "swi"},
    {"^ArmUnknown$", ArmDisUnknown, "arm unknown "},
};

TEST(ArmDisasmTables, EveryIndexHasTheFormatterAndMnemonicOfItsDecodeForm) {
    CoreInit();
    for (u32 f = 0; f < kArmFormCount; ++f) {
        const std::string name = ArmFormName(static_cast<ArmForm>(f));
        const ArmFamily* family = nullptr;
        std::smatch parts;
        for (const ArmFamily& candidate : kArmFamilies) {
            std::smatch m;
            if (!std::regex_match(name, m, std::regex(candidate.names))) continue;
            // The search goes on after a hit so that a second matching family is reported instead
            // of hidden by the table's order.
            EXPECT_EQ(family, nullptr) << name << " is in two families";
            family = &candidate;
            parts = m;
        }
        ASSERT_NE(family, nullptr) << name << " is in no family";
        std::string mnemonic = family->prefix;
        // Group 0 is the whole name, so the parts start at 1; an optional group that matched
        // nothing adds an empty string.
        for (size_t g = 1; g < parts.size(); ++g) mnemonic += Lower(parts[g].str());

        for (u32 i = 0; i < 4096; ++i) {
            if (ArmDecodeForm[i] != static_cast<ArmForm>(f)) continue;
            EXPECT_EQ(ArmDisasmTable[i], family->formatter) << name << " at index " << std::hex << i;
            EXPECT_STREQ(ArmMnemonicTable[i], mnemonic.c_str()) << name << " at index " << std::hex << i;
            // The line of an unconditional word of that index starts with it.
            const u32 opcode = 0xE0000000 | ((i >> 4) << 20) | ((i & 0xF) << 4);
            std::string line;
            ArmDisasmTable[i](opcode, 0x08000000, line);
            EXPECT_EQ(line.compare(0, mnemonic.size(), mnemonic), 0) << line;
        }
    }
}

TEST(ArmDisasmTables, UnknownExactlyWhereTheDecodeTableHasItsUnknownHandler) {
    CoreInit();
    u32 unknown = 0;
    for (u32 i = 0; i < 4096; ++i) {
        const bool decodeUnknown = ArmDecodeForm[i] == ArmForm::Unknown;
        EXPECT_EQ(ArmDisasmTable[i] == ArmDisUnknown, decodeUnknown) << std::hex << i;
        unknown += decodeUnknown;
    }
    // The fixed total catches a change that both tables share, which the comparison above would
    // pass.
    EXPECT_EQ(unknown, 1074u);
    for (u32 i = 0xC00; i <= 0xEFF; ++i) EXPECT_EQ(ArmDisasmTable[i], ArmDisUnknown) << "coprocessor " << std::hex << i;
}

// THUMB keeps no mnemonic table: each form's formatter writes a line of its
// own shape, which the family's pattern describes.
struct ThumbFamily {
    const char* names;
    const char* line;
};

// These pieces join the neighbouring literals into one pattern. HI keeps its parentheses so that
// its alternatives do not split the whole expression.
#define LO "r[0-7]"
#define HI "(r8|r9|r10|r11|r12|sp|lr|pc)"
#define NUM "#0x[0-9A-F]+"
// The patterns for register lists accept an empty one, because the opcodes tested include those
// with no register bit set.
const ThumbFamily kThumbFamilies[] = {
    {"^Thumb(Lsl|Lsr|Asr)Imm$", "^(lsl|lsr|asr)   " LO ", " LO ", " NUM "$"},
    {"^Thumb(Add|Sub)Reg$", "^(add|sub)   " LO ", " LO ", " LO "$"},
    {"^Thumb(Add|Sub)Imm3$", "^(add|sub)   " LO ", " LO ", #0x[0-7]$"},
    {"^Thumb(Mov|Cmp)Imm$|^Thumb(Add|Sub)Imm8$", "^(mov|cmp|add|sub)   " LO ", " NUM "$"},
    {"^Thumb(And|Eor|Lsl|Lsr|Asr|Adc|Sbc|Ror|Tst|Neg|Cmp|Cmn|Orr|Mul|Bic|Mvn)$", "^[a-z]{3}   " LO ", " LO "$"},
    {"^Thumb(Add|Cmp|Mov)LoLo$", "^(add|cmp|mov)   " LO ", " LO "$"},
    {"^Thumb(Add|Cmp|Mov)LoHi$", "^(add|cmp|mov)   " LO ", " HI "$"},
    {"^Thumb(Add|Cmp|Mov)HiLo$", "^(add|cmp|mov)   " HI ", " LO "$"},
    {"^Thumb(Add|Cmp|Mov)HiHi$", "^(add|cmp|mov)   " HI ", " HI "$"},
    {"^ThumbBx$", "^bx   " LO "$"},
    {"^ThumbBxHi$", "^bx   " HI "$"},
    {"^ThumbLdrPc$", "^ldr   " LO ", =" NUM "$"},
    {"^Thumb(Str|Strh|Strb|Ldsb|Ldr|Ldrh|Ldrb|Ldsh)Reg$", "^[a-z]+   " LO ", \\[" LO "," LO "\\]$"},
    {"^Thumb(Str|Ldr|Strb|Ldrb|Strh|Ldrh)Imm$", "^[a-z]+   " LO ", \\[" LO "," NUM "\\]$"},
    {"^Thumb(Str|Ldr)Sp$", "^(str|ldr)   " LO ", \\[sp, " NUM "\\]$"},
    {"^ThumbAdd(Pc|Sp)$", "^add   " LO ", (pc|sp), " NUM "\\]$"},
    {"^ThumbAddSpImm$", "^add   sp, " NUM "$"},
    {"^ThumbSubSpImm$", "^add   sp, #-0x[0-9A-F]+$"},
    {"^ThumbPush$", "^push   \\{[r0-7,-]*\\}$"},
    {"^ThumbPushLr$", "^push   \\{([r0-7,-]+, )?LR\\}$"},
    {"^ThumbPop$", "^pop   \\{[r0-7,-]*\\}$"},
    {"^ThumbPopPc$", "^pop   \\{([r0-7,-]+, )?PC\\}$"},
    {"^Thumb(Stmia|Ldmia)$", "^(stmia|ldmia)   " LO "!, \\{[r0-7,-]*\\}$"},
    {"^ThumbB(eq|ne|cs|cc|mi|pl|vs|vc|hi|ls|ge|lt|gt|le)$", "^b[a-z]{2} " NUM "$"},
    {"^ThumbSwi$", "^swi   " NUM " \\(.*\\)$"},
    {"^ThumbBranch$", "^b " NUM "$"},
    {"^ThumbBranchLinkHigh$", "^bl 0$"},
    {"^ThumbBranchLinkLow$", "^bl 1 => " NUM "$"},
    {"^ThumbUnknown$", "^thumb unknown$"},
};
#undef LO
#undef HI
#undef NUM

// The mnemonic a form's line starts with: the first word of its name, but
// SUB SP shows as an add of a negative number.
std::string ThumbMnemonic(const std::string& name) {
    // The exceptions come first, as the general rule below would read these names as "sub",
    // "branch" and "unknown".
    if (name == "ThumbSubSpImm") return "add";
    if (name == "ThumbBranch") return "b";
    if (name.starts_with("ThumbBranchLink")) return "bl";
    if (name == "ThumbUnknown") return "thumb";
    // "Thumb" takes characters 0 to 4 and character 5 is the word's capital, so the scan starts at
    // 6 and stops at the next capital or digit: ThumbLdrPc gives "ldr".
    size_t end = 6;
    while (end < name.size() && std::islower(static_cast<unsigned char>(name[end]))) ++end;
    return Lower(name.substr(5, end - 5));
}

TEST(ThumbDisasmTables, EveryIndexWritesTheLineOfItsDecodeForm) {
    CoreInit();
    std::vector<std::pair<std::regex, std::regex>> families;
    for (const ThumbFamily& family : kThumbFamilies) families.emplace_back(family.names, family.line);
    std::set<std::string> seen;
    for (u32 i = 0; i < 1024; ++i) {
        const std::string name = ThumbFormName(ThumbDecodeForm[i]);
        const std::regex* linePattern = nullptr;
        for (const auto& [names, line] : families) {
            if (!std::regex_match(name, names)) continue;
            EXPECT_EQ(linePattern, nullptr) << name << " is in two families";
            linePattern = &line;
        }
        ASSERT_NE(linePattern, nullptr) << name << " is in no family";
        seen.insert(name);
        const std::string mnemonic = ThumbMnemonic(name);
        // Low bits all clear, all set, and mixed.
        for (const u32 low : {0x00u, 0x3Fu, 0x2Au}) {
            // The index is the opcode's upper ten bits, so the low six change operands but not the
            // form: index 0x11D gives 0x4740, 0x477F and 0x476A.
            const u32 opcode = (i << 6) | low;
            std::string line;
            ThumbDisasmTable[i](opcode, 0x08000100, line);
            EXPECT_TRUE(std::regex_match(line, *linePattern))
                << name << " at " << std::hex << opcode << ": " << line;
            EXPECT_EQ(line.substr(0, line.find(' ')), mnemonic) << name << " at " << std::hex << opcode;
        }
    }
    // A form that no index decodes to would leave the set one short.
    EXPECT_EQ(seen.size(), kThumbFormCount) << "every form, and the unknown entry, is in the table";
}

TEST(ThumbDisasmTables, UnknownExactlyWhereTheDecodeTableHasItsUnknownHandler) {
    CoreInit();
    std::set<u32> unknown;
    for (u32 i = 0; i < 1024; ++i) {
        std::string line;
        ThumbDisasmTable[i](i << 6, 0x08000000, line);
        // Each entry stands for 64 opcodes and is recorded by the first of them, which is why the
        // ranges below advance by 0x40.
        if (line == "thumb unknown") unknown.insert(i << 6);
        EXPECT_EQ(line == "thumb unknown", ThumbDecodeForm[i] == ThumbForm::Unknown) << std::hex << (i << 6);
    }
    // BX with H1 set, the unused miscellaneous opcodes, condition 14 and the
    // 0xE800 block. (ADD, CMP, MOV of two low registers execute.)
    std::set<u32> expected;
    for (const auto& [first, last] : {std::pair{0x4780u, 0x47FFu}, {0xB100u, 0xB3FFu}, {0xB600u, 0xBBFFu},
                                     {0xBE00u, 0xBFFFu}, {0xDE00u, 0xDEFFu}, {0xE800u, 0xEFFFu}})
        for (u32 op = first; op <= last; op += 0x40) expected.insert(op);
    EXPECT_EQ(unknown, expected);
}

// Every opcode gives one line of printable text (the degree sign aside)
// well under 100 characters, whatever the memory around it holds.
TEST(DisasmLines, EveryOpcodeGivesOneShortPrintableLine) {
    CoreInit();
    auto check = [](const std::string& line, u32 opcode) {
        EXPECT_FALSE(line.empty()) << std::hex << opcode;
        EXPECT_LT(line.size(), 100u) << std::hex << opcode;
        for (const char c : line) {
            // Plain char may be signed, and 0xB0 would then compare as a negative number.
            const unsigned char u = static_cast<unsigned char>(c);
            ASSERT_TRUE((u >= 0x20 && u < 0x7F) || u == 0xB0) << std::hex << opcode << ": " << line;
        }
    };
    // One string serves all calls, so a formatter that appended instead of replacing would soon
    // break the length limit.
    std::string line;
    for (u32 op = 0; op < 0x10000; ++op) {
        ThumbDisasmTable[op >> 6](op, 0x08000100, line);
        check(line, op);
    }
    // The fixed seed gives the same opcodes on each run, so a failure can be repeated.
    std::mt19937 random(20);
    for (u32 n = 0; n < 0x40000; ++n) {
        const u32 op = static_cast<u32>(random());
        // The index is packed from the same opcode bits as in the ARM table test: 0xE12FFF10 gives
        // 0x120 | 1 = 0x121. At 0xFFFFFFFC an address computed ahead of the instruction wraps past
        // the top of the 32-bit range.
        ArmDisasmTable[((op >> 16) & 0xFF0) | ((op >> 4) & 0xF)](op, 0xFFFFFFFC, line);
        check(line, op);
    }
}

}  // namespace
