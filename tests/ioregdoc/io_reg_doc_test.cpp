// The I/O register documentation built into the program, checked against
// the machine's register file, and the parser of its text format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/machine/emulator.h"
#include "frontend/debugger/io_reg_doc.h"

namespace {

// Parsed on the first call and kept for the whole run, so references into the list stay valid. The
// address order test compares the addresses of records and relies on getting the same list each
// time.
const std::vector<IoRegDesc>& BuiltIn() {
    static const std::vector<IoRegDesc> regs = ParseIoRegText(IoRegText());
    return regs;
}

// An unknown name fails the test but still returns an empty record with static lifetime, so the
// caller can go on reading fields instead of following a bad reference.
const IoRegDesc& Find(std::string_view name) {
    for (const IoRegDesc& reg : BuiltIn())
        if (reg.RegName == name) return reg;
    ADD_FAILURE() << name << " is not documented";
    static const IoRegDesc none;
    return none;
}

// The registers the list shows, in its order: name, address text as the
// user sees it, mode.
constexpr std::string_view kListed =
    "DISPCNT $0000 R/W; DISPSTAT $0004 R/W; VCOUNT $0006 R; BG0CNT $0008 R/W; BG1CNT $000A R/W; BG2CNT "
    "$000C R/W; BG3CNT $000E R/W; BG0HOFS $0010 W; BG0VOFS $0012 W; BG1HOFS $0014 W; BG1VOFS $0016 W; "
    "BG2HOFS $0018 W; BG2VOFS $001A W; BG3HOFS $001C W; BG3VOFS $001E W; BG2PA $0020 W; BG2PB $0022 W; "
    "BG2PC $0024 W; BG2PD $0026 W; BG2X_L $0028 W; BG2X_H $002A W; BG2Y_L $002C W; BG2Y_H $002E W; BG3PA "
    "$0030 W; BG3PB $0032 W; BG3PC $0034 W; BG3PD $0036 W; BG3X_L $0038 W; BG3X_H $003A W; BG3Y_L $003C "
    "W; BG3Y_H $003E W; WIN0H $0040 W; WIN1H $0042 W; WIN0V $0044 W; WIN1V $0046 W; WININ $0048 R/W; "
    "WINOUT $004A R/W; MOSAIC $4C W; BLDCNT $0050 R/W; BLDALPHA $0052 W; BLDY $0054 W; SOUND1CNT_L $0060 "
    "R/W; SOUND1CNT_H $0062 R/W; SOUND1CNT_X $0064 W (bit 14 is R); SOUND2CNT_L $0068 R/W; SOUND2CNT_H "
    "$006C W (bit 14 is R); SOUND3CNT_L $0070 R/W; SOUND3CNT_H $0072 R/W; SOUND3CNT_X $0074 W (bit 14 is "
    "R); SOUND4CNT_L $0078 R/W; SOUND4CNT_H $007C R/W; SOUNDCNT_L $0080 R/W; SOUNDCNT_H $0082 R/W; "
    "SOUNDCNT_X $84 R/W; SOUNDCNT_BIAS $88 R/W; WAVE_RAM0_L $90 R/W; WAVE_RAM0_H $92 R/W; WAVE_RAM1_L "
    "$94 R/W; WAVE_RAM1_H $96 R/W; WAVE_RAM2_L $98 R/W; WAVE_RAM2_H $9A R/W; WAVE_RAM3_L $9C R/W; "
    "WAVE_RAM3_H $9E R/W; FIFO_A_L $00A0 W; FIFO_A_H $00A2 W; FIFO_B_L $00A4 W; FIFO_B_H $00A6 W; "
    "DMA0SAD_L $00B0 W; DMA0SAD_H $00B2 W; DMA0DAD_L $00B4 W; DMA0DAD_H $00B6 W; DMA0CNT_L $00B8 W; "
    "DMA0CNT_H $00BA R/W; DMA1SAD_L $00BC W; DMA1SAD_H $00BE W; DMA1DAD_L $00C0 W; DMA1DAD_H $00C2 W; "
    "DMA1CNT_L $00C4 W; DMA1CNT_H $00C6 R/W; DMA2SAD_L $00C8 W; DMA2SAD_H $00CA W; DMA2DAD_L $00CC W; "
    "DMA2DAD_H $00CE W; DMA2CNT_L $00D0 W; DMA2CNT_H $00D2 R/W; DMA3SAD_L $00D4 W; DMA3SAD_H $0D6 W; "
    "DMA3DAD_L $00D8 W; DMA3DAD_H $00DA W; DMA3CNT_L $00DC W; DMA3CNT_H $00DE R/W; TM0CNT_L $0100 W; "
    "TM0CNT_H $0102 R/W; TM1CNT_L $0104 W; TM1CNT_H $0106 R/W; TM2CNT_L $0108 W; TM2CNT_H $10A R/W; "
    "TM3CNT_L $010C W; TM3CNT_H $010E R/W; SCD0 $0120 R/W; SCD1 $0122 R/W; SIOMULTI2 $0124 R/W; "
    "SIOMULTI3 $0126 R/W; SIOCNT $0128 R/W; SCCNT_H $012A R/W; KEYINPUT $0130 R/W; KEYCNT $0132 R/W; "
    "RCNT $0134 R/W; JOYCNT $0140 R/W; JOY_RECV_L $0150 R/W; JOY_RECV_H $0152 R/W; JOY_TRANS_L $0154 "
    "R/W; JOY_TRANS_H $0156 R/W; JOYSTAT $0158 R/W; IE $0200 R/W; IF $0202 R/W; WAITCNT $0204 R/W; IME "
    "$0208 R/W; PAUSE $0300 R/W?";

struct Listed {
    std::string name, addr, mode;
};

// Splits kListed into entries at "; " and each entry at its first two spaces. Whatever follows the
// second space is the mode, spaces included: "SOUND1CNT_X $0064 W (bit 14 is R)" gives the mode "W
// (bit 14 is R)".
std::vector<Listed> ListedRegisters() {
    std::vector<Listed> out;
    std::string_view rest = kListed;
    while (!rest.empty()) {
        const std::size_t end = rest.find("; ");
        std::string_view entry = rest.substr(0, end);
        // For the last entry find returns npos: substr then takes all that is left, and the whole
        // rest is removed here so that the loop ends. Otherwise the two characters of the
        // separator go along with the entry.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
        const std::size_t a = entry.find(' ');
        const std::size_t m = entry.find(' ', a + 1);
        out.push_back({std::string(entry.substr(0, a)), std::string(entry.substr(a + 1, m - a - 1)),
                       std::string(entry.substr(m + 1))});
    }
    return out;
}

TEST(IoRegDocTest, ListsEveryRegisterInOrderWithItsAddressTextAndMode) {
    const std::vector<Listed> listed = ListedRegisters();
    // Both sizes are asserted before the loop indexes the two lists together. 119 records are one
    // fewer than the 120 the parser keeps, so the built-in list fits whole.
    ASSERT_EQ(listed.size(), 119u);
    const std::vector<IoRegDesc>& regs = BuiltIn();
    ASSERT_EQ(regs.size(), listed.size());
    for (std::size_t i = 0; i < regs.size(); ++i) {
        SCOPED_TRACE(listed[i].name);
        EXPECT_EQ(regs[i].RegName, listed[i].name);
        // The text is compared as written, not as a number, so short forms such as $4C and $0D6
        // have to survive the parser without padding.
        EXPECT_EQ(regs[i].AddrText, listed[i].addr);
        EXPECT_EQ(regs[i].Mode, listed[i].mode);
    }
    EXPECT_EQ(IoRegListText(regs.front()), "DISPCNT($0000)");
    EXPECT_EQ(IoRegListText(regs.back()), "PAUSE($0300)");
    EXPECT_EQ(IoRegListText(Find("MOSAIC")), "MOSAIC($4C)");
    EXPECT_EQ(IoRegListText(Find("DMA3SAD_H")), "DMA3SAD_H($0D6)");
}

TEST(IoRegDocTest, KeepsTheGivenTextsWordForWord) {
    struct Text {
        const char* reg;
        int bit;  // -1: the long name
        const char* text;
    };
    const Text texts[] = {
        {"DISPCNT", -1, "Display Control Register"},
        {"DISPCNT", 0, "Video Mode (bit 0)"},
        {"DISPCNT", 1, "Video Mode (bit 1)"},
        {"DISPCNT", 2, "Video Mode (bit 2)"},
        {"DISPCNT", 3, "CGB Mode"},
        {"DISPCNT", 4, "Frame Buffer Selection"},
        {"DISPCNT", 5, "HBlank OAM Access"},
        {"DISPCNT", 6, "Use 1D Mapping"},
        {"DISPCNT", 7, "Forced Blank"},
        {"DISPCNT", 8, "Background 0 enabled"},
        {"DISPCNT", 9, "Background 1 enabled"},
        {"DISPCNT", 10, "Background 2 enabled"},
        {"DISPCNT", 11, "Background 3 enabled"},
        {"DISPCNT", 12, "Sprites enabled"},
        {"DISPCNT", 13, "Window 0 enabled"},
        {"DISPCNT", 14, "Window 1 enabled"},
        {"DISPCNT", 15, "Window Sprites enabled"},
        {"KEYCNT", -1, "Key interrupt status"},
        {"KEYCNT", 0, "A"},
        {"KEYCNT", 1, "B"},
        {"KEYCNT", 2, "Select"},
        {"KEYCNT", 3, "Start"},
        {"KEYCNT", 4, "R"},
        {"KEYCNT", 5, "L"},
        {"KEYCNT", 6, "Up"},
        {"KEYCNT", 7, "Down"},
        {"KEYCNT", 8, "R shoulder"},
        {"KEYCNT", 9, "L shoulder"},
        {"KEYCNT", 14, "Interrupt Enable"},
        {"KEYCNT", 15, "interrupt Condition (0 the key triggers, 1 all keys triggers)"},
        {"PAUSE", -1, "PAUSE?"},
        {"PAUSE", 14, "Mode"},
        {"PAUSE", 15, "Power down"},
        {"SOUNDCNT_BIAS", -1, "Sound Bias Level (System rom uses. Do not change ever.)"},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(std::string(t.reg) + " " + std::to_string(t.bit));
        const IoRegDesc& reg = Find(t.reg);
        EXPECT_EQ(t.bit < 0 ? reg.LongName : reg.BitText[static_cast<std::size_t>(t.bit)], t.text);
    }
    for (std::size_t bit = 0; bit < 14; ++bit) EXPECT_EQ(Find("PAUSE").BitText[bit], "(not used)") << bit;
}

TEST(IoRegDocTest, EveryRecordIsCompleteAndInAddressOrder) {
    u32 previous = 0;
    for (const IoRegDesc& reg : BuiltIn()) {
        SCOPED_TRACE(reg.RegName);
        EXPECT_FALSE(reg.LongName.empty());
        for (const std::string& text : reg.BitText) {
            EXPECT_FALSE(text.empty());
            // Written as "7:Forced Blank": no space after the colon or at the end.
            EXPECT_TRUE(text.front() != ' ' && text.back() != ' ') << '"' << text << '"';
        }
        // The address text is a number the window can read 16 bits at.
        EXPECT_EQ(reg.AddrText.front(), '$');
        // Skips the $ and reads the rest as hexadecimal, so $0D6 and $00D6 would both give 0xD6.
        // This separate reading of the text checks the Address that the parser worked out.
        const u32 offset = static_cast<u32>(std::strtoul(reg.AddrText.c_str() + 1, nullptr, 16));
        EXPECT_EQ(reg.Address, offset);
        EXPECT_EQ(offset % 2, 0u);
        EXPECT_LT(offset, 0x400u);
        // The first record is at offset 0, which is not above the starting value of previous, so
        // it is left out. For the others the strict comparison also rules out two records at one
        // address.
        if (&reg != &BuiltIn().front()) {
            EXPECT_GT(offset, previous);
        }
        previous = offset;
    }
}

// The machine's register (from its I/O table) that holds the byte at offset.
const emu::IoRegisterInfo* MachineRegisterAt(u32 offset) {
    // The range is half open: a four-byte register at 0x28 answers for 0x28 to 0x2B. An offset
    // that no register holds gives null, which the caller has to check.
    for (const emu::IoRegisterInfo& info : emu::IoRegisterTable())
        if (offset >= info.offset && offset < info.offset + info.size) return &info;
    return nullptr;
}

// Every documented halfword lies on the machine's registers, under the name
// the machine gives them (a halfword of a wider register adds _L or _H), and
// together the records cover every register byte of the machine.
TEST(IoRegDocTest, RecordsCoverTheMachinesRegisterTable) {
    emu::CoreInit();
    // Registers the list names otherwise than the machine's table.
    const std::map<std::string, std::string> otherNames = {
        {"SCD0", "SIOMULTI0"}, {"SCD1", "SIOMULTI1"}, {"SCCNT_H", "SIOMLT_SEND"},
        {"SOUNDCNT_BIAS", "SOUNDBIAS"}, {"PAUSE", "POSTFLG"},
    };
    std::set<u32> documented;
    for (const IoRegDesc& reg : BuiltIn()) {
        SCOPED_TRACE(reg.RegName);
        const emu::IoRegisterInfo* info = MachineRegisterAt(reg.Address);
        ASSERT_NE(info, nullptr);
        std::string name = reg.RegName;
        // A name found in otherNames is replaced and skips the suffix rule. Otherwise a four-byte
        // register at 0x28 needs _L on the record at 0x28 and _H on the one at 0x2A, and the
        // suffix is cut before the comparison. With a two-byte register, a suffix is part of the
        // machine's own name and stays.
        if (const auto other = otherNames.find(name); other != otherNames.end()) {
            name = other->second;
        } else if (info->size == 4) {
            EXPECT_TRUE(name.ends_with(reg.Address == info->offset ? "_L" : "_H"));
            name.resize(name.size() - 2);
        }
        EXPECT_EQ(name, info->name);
        for (u32 byte = reg.Address; byte < reg.Address + 2; ++byte) {
            EXPECT_NE(MachineRegisterAt(byte), nullptr) << byte;
            documented.insert(byte);
        }
    }
    // The opposite direction: the loop above shows that no record lies outside the machine's
    // registers, this one that no register byte lacks a record.
    for (const emu::IoRegisterInfo& info : emu::IoRegisterTable()) {
        for (u32 byte = info.offset; byte < info.offset + info.size; ++byte)
            EXPECT_TRUE(documented.contains(byte)) << info.name << " byte " << byte;
    }
}

// A bit box can be used only where the write mask lets a program change the
// bit, so a bit the machine keeps fixed must be documented as one that a
// program cannot write, and a register documented as read-only must have no
// writable bit.
TEST(IoRegDocTest, BitsThatCannotBeWrittenAreDocumentedSo) {
    emu::CoreInit();
    for (const IoRegDesc& reg : BuiltIn()) {
        SCOPED_TRACE(reg.RegName);
        // The masks are per byte, so the one at the odd address is moved up to bits 8-15 to line
        // up with BitText.
        const u32 mask = emu::IoWriteMaskAt(reg.Address) | (emu::IoWriteMaskAt(reg.Address + 1) << 8);
        if (reg.Mode == "R") {
            EXPECT_EQ(mask, 0u);
        }
        for (u32 bit = 0; bit < 16; ++bit) {
            const std::string& text = reg.BitText[bit];
            // The rule works one way: a bit that cannot be written must say so, while a writable
            // bit may have any text. In a register with mode R all bits pass, since the mode
            // already says it.
            if (mask & (1u << bit)) continue;
            EXPECT_TRUE(reg.Mode == "R" || text == "(not used)" || text.ends_with("(read only)"))
                << "bit " << bit << ": " << text;
        }
    }
    // The cases that matter to the window.
    EXPECT_EQ(emu::IoWriteMaskAt(Find("VCOUNT").Address) | emu::IoWriteMaskAt(Find("VCOUNT").Address + 1), 0);
    // 0xF8 leaves bits 0-2, the status flags, fixed and bits 3-7 writable.
    EXPECT_EQ(emu::IoWriteMaskAt(Find("DISPSTAT").Address), 0xF8);
    EXPECT_EQ(Find("DISPSTAT").BitText[0], "In VBlank (lines 160-226) (read only)");
}

// ---- The parser ------------------------------------------------------------

IoRegDesc Desc(std::string name, std::string addr, u32 address, std::string mode, std::string longName,
               std::vector<std::pair<std::size_t, std::string>> bits = {}) {
    // Bits that are not passed keep their empty text, so comparing a parsed record with the result
    // also shows that no other bit was filled.
    IoRegDesc d;
    d.RegName = std::move(name);
    d.AddrText = std::move(addr);
    d.Address = address;
    d.Mode = std::move(mode);
    d.LongName = std::move(longName);
    for (auto& [bit, text] : bits) d.BitText[bit] = std::move(text);
    return d;
}

std::string WithLineEnds(const std::vector<std::string>& lines, std::string_view end, bool last) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 < lines.size() || last) text += end;
    }
    return text;
}

TEST(IoRegDocParserTest, ReadsLfAndCrLfLinesWithOrWithoutTheLastLineEnd) {
    const std::vector<std::string> lines = {
        "reg=DISPCNT", "addr=$0000", "mode=R/W", "name=Display Control Register", "0:Video Mode (bit 0)",
        "7:Forced Blank", "",
        // Keyed lines in another order.
        "reg=IE", "name=Interrupt Enable", "mode=R/W", "addr=$0200", "15:(not used)",
    };
    const std::vector<IoRegDesc> expected = {
        Desc("DISPCNT", "$0000", 0x000, "R/W", "Display Control Register",
             {{0, "Video Mode (bit 0)"}, {7, "Forced Blank"}}),
        Desc("IE", "$0200", 0x200, "R/W", "Interrupt Enable", {{15, "(not used)"}}),
    };
    for (const char* end : {"\n", "\r\n"}) {
        for (bool last : {true, false}) {
            SCOPED_TRACE(std::string(end == std::string_view("\n") ? "LF" : "CR LF") + (last ? "" : ", none at the end"));
            EXPECT_EQ(ParseIoRegText(WithLineEnds(lines, end, last)), expected);
        }
    }
    // Both kinds in one text.
    EXPECT_EQ(ParseIoRegText("reg=IE\r\naddr=$0200\nmode=R/W\r\nname=Interrupt Enable\n15:(not used)\r\n"),
              std::vector<IoRegDesc>{expected[1]});
}

TEST(IoRegDocParserTest, IgnoresLinesItCannotPlace) {
    const std::string text =
        "addr=$0010\n"  // before the first record
        "name=early\n"
        "3:early\n"
        "\n"
        "reg=A\n"
        "addr=$0002\n"
        "16:sixteen\n"  // bit numbers outside 0-15 or not decimal
        "99:ninety-nine\n"
        "4294967299:wraps to three\n"
        "-1:minus one\n"
        "+2:plus two\n"
        " 5:space\n"
        "x:letter\n"
        ":no number\n"
        "6 no colon\n"
        "ab\n"  // short lines
        "7:\n"
        "15:\n"
        "0:zero: with a colon\n"
        "1:a\n"
        "01:leading zero\n";
    const std::vector<IoRegDesc> regs = ParseIoRegText(text);
    ASSERT_EQ(regs.size(), 1u);
    // Two bits come out of the text. Bit 0 splits at the first colon and keeps the second one in
    // its text; "01" counts as bit 1, and this later line replaces "1:a". 4294967299 is 2^32 + 3,
    // so it would land on bit 3 if the number wrapped at 32 bits.
    EXPECT_EQ(regs[0], Desc("A", "$0002", 0x002, "", "", {{0, "zero: with a colon"}, {1, "leading zero"}}));
}

TEST(IoRegDocParserTest, KeepsTheFirst120Records) {
    std::string text;
    for (int i = 0; i < 125; ++i) {
        // 2 * i % 10 runs through 0, 2, 4, 6 and 8, single digits that read the same in decimal
        // and hexadecimal. Record 119 gets 238 % 10 = 8.
        text += "reg=R" + std::to_string(i) + "\naddr=$" + std::to_string(2 * i % 10) + "\nmode=R/W\nname=n" +
                std::to_string(i) + "\n0:bit of " + std::to_string(i) + "\n\n";
    }
    // Lines after the last record that fits go nowhere either.
    text += "name=late\n1:late\n";
    const std::vector<IoRegDesc> regs = ParseIoRegText(text);
    ASSERT_EQ(regs.size(), kIoRegMaxRecords);
    // R120 and the records after it are dropped together with their lines. If those lines went to
    // the last kept record instead, R119 would end up with the name "late".
    EXPECT_EQ(regs.back(), Desc("R119", "$8", 0x8, "R/W", "n119", {{0, "bit of 119"}}));
}

TEST(IoRegDocParserTest, CutsFieldsAtTheirLimits) {
    const std::string longText(300, 'x');
    // 148 letters and a two-byte character: the cut comes before it.
    const std::string accented = std::string(148, 'a') + "\xC3\xA9" + "b";
    const std::string text = "reg=" + longText + "\naddr=$0123456789\nmode=" + longText + "\nname=" + accented +
                             "\n15:" + longText + "\n3:" + std::string(kIoRegTextMax, 'y') + "\n";
    const std::vector<IoRegDesc> regs = ParseIoRegText(text);
    ASSERT_EQ(regs.size(), 1u);
    EXPECT_EQ(regs[0].RegName, std::string(kIoRegNameMax, 'x'));
    EXPECT_EQ(regs[0].AddrText, "$012345");
    // The number is taken from the cut text. $012345 is 0x12345, its low ten bits are 0x345, and
    // clearing bit 0 gives 0x344; the uncut digits would have given 0x388.
    EXPECT_EQ(regs[0].Address, 0x344u);  // 0x12345 in the 1 KB area, halfword aligned
    EXPECT_EQ(regs[0].Mode, std::string(kIoRegModeMax, 'x'));
    // The two-byte character would take bytes 149 and 150; as it cannot be kept whole, the name
    // ends after the 148 letters.
    EXPECT_EQ(regs[0].LongName, std::string(148, 'a'));
    EXPECT_EQ(regs[0].BitText[15], std::string(kIoRegTextMax, 'x'));
    EXPECT_EQ(regs[0].BitText[3], std::string(kIoRegTextMax, 'y'));
}

TEST(IoRegDocParserTest, ACutNeverSplitsACharacterNorEmptiesAName) {
    // 17 letters leave two bytes before the limit of 19: a two-byte character still fits, while a
    // four-byte one does not and is dropped whole. In the last case stepping back over the stray
    // bytes to find the start of a character would lose nearly the whole name, so the cut is made
    // at byte 19.
    const std::string n17(17, 'n');
    const std::pair<std::string, std::string> cases[] = {
        {n17 + "\xF0\x9F\x98\x80", n17},                        // a four-byte character at the cut goes whole
        {n17 + "ab\xE2\x82\xAC", n17 + "ab"},                    // one that begins at the limit too
        {n17 + "\xC3\xA9" + "b", n17 + "\xC3\xA9"},              // one that fits stays
        {"B" + std::string(30, '\xB8'), "B" + std::string(18, '\xB8')},  // stray continuation bytes are cut as bytes
    };
    for (const auto& [name, kept] : cases) {
        const std::vector<IoRegDesc> regs = ParseIoRegText("reg=" + name + "\n");
        ASSERT_EQ(regs.size(), 1u);
        EXPECT_EQ(regs[0].RegName, kept);
    }
}

TEST(IoRegDocParserTest, AddressIsTheTrailingHexNumberInsideTheIoArea) {
    const std::pair<const char*, u32> cases[] = {
        {"$0000", 0x000}, {"$4C", 0x04C},  {"$0D6", 0x0D6}, {"$10a", 0x10A}, {"$0300", 0x300},
        {"$3FF", 0x3FE},  {"$0402", 0x002}, {"$12G4", 0x004}, {"$", 0x000},    {"", 0x000},
        {"0x0204", 0x204},  // the first character is never part of the number
    };
    // The number is the run of hex digits at the end of the text, taken modulo 0x400 and rounded
    // down to even: $0402 gives 2, $3FF gives 0x3FE, and $12G4 gives 4 because G breaks the run.
    // AddrText still keeps the text as given.
    for (const auto& [addr, address] : cases) {
        const std::vector<IoRegDesc> regs = ParseIoRegText("reg=A\naddr=" + std::string(addr) + "\n");
        ASSERT_EQ(regs.size(), 1u);
        EXPECT_EQ(regs[0].AddrText, addr);
        EXPECT_EQ(regs[0].Address, address) << addr;
    }
}

TEST(IoRegDocParserTest, TheTextEndsAtAZeroByteOrAnEmptyRegisterName) {
    using namespace std::string_literals;
    // The s suffix keeps the full length of the literal, so the zero byte and what follows it
    // reach the parser; as a plain C string the text would end there and the case would prove
    // nothing. The name keeps what came before the zero.
    EXPECT_EQ(ParseIoRegText("reg=A\nname=a\0b\nreg=B\n"s), std::vector<IoRegDesc>{Desc("A", "", 0, "", "a")});
    // The empty name stops the reading, so neither the address after it nor record B counts.
    EXPECT_EQ(ParseIoRegText("reg=A\n\nreg=\naddr=$0004\n\nreg=B\n"), std::vector<IoRegDesc>{Desc("A", "", 0, "", "")});
    EXPECT_TRUE(ParseIoRegText("").empty());
    EXPECT_TRUE(ParseIoRegText("\r\n\n").empty());
}

// Damaged documentation still gives records within every limit.
TEST(IoRegDocParserTest, DamagedTextStaysWithinTheLimits) {
    // A fixed seed repeats the same damage on each run of a build, so a failing round can be
    // reproduced.
    std::mt19937 random(20240611);
    const std::string_view original = IoRegText();
    // Bytes that matter to the format: line ends, the zero that ends the text, separators, the
    // address mark, digits, and the two halves of a two-byte character.
    const char pieces[] = {'\n', '\r', '\0', ':', '=', '$', '1', 'F', '\xC3', '\xA9'};
    for (int round = 0; round < 200; ++round) {
        std::string text(original);
        const int changes = 1 + static_cast<int>(random() % 64);
        for (int i = 0; i < changes; ++i) {
            // The remainder needs a text that is not empty; the refill at the end of the loop
            // ensures that after an erase has removed everything.
            const std::size_t at = random() % text.size();
            switch (random() % 4) {
            case 0: text[at] = pieces[random() % sizeof pieces]; break;
            case 1: text[at] = static_cast<char>(random()); break;
            case 2: text.erase(at, random() % 300); break;
            // substr makes a copy first, so inserting a piece of the text into itself is well
            // defined. A long piece can repeat whole records, which pushes their number towards
            // the limit.
            default: text.insert(at, text.substr(random() % text.size(), random() % 4000)); break;
            }
            if (text.empty()) text = "reg=";
        }
        for (const IoRegDesc& reg : ParseIoRegText(text)) {
            // An empty name ends the text, so no record may carry one.
            EXPECT_FALSE(reg.RegName.empty());
            EXPECT_LE(reg.RegName.size(), kIoRegNameMax);
            EXPECT_LE(reg.AddrText.size(), kIoRegAddrTextMax);
            EXPECT_LE(reg.Mode.size(), kIoRegModeMax);
            EXPECT_LE(reg.LongName.size(), kIoRegTextMax);
            for (const std::string& bit : reg.BitText) EXPECT_LE(bit.size(), kIoRegTextMax);
            EXPECT_LE(reg.Address, 0x3FEu);
            EXPECT_EQ(reg.Address % 2, 0u);
        }
        EXPECT_LE(ParseIoRegText(text).size(), kIoRegMaxRecords);
    }
}

}  // namespace
