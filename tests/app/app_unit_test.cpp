// The program's pieces that need no window: helpers, command numbers, key
// names and codes, the picture's colours and the command line's cartridge.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "frontend/app/app.h"
#include "frontend/app/command_ids.h"
#include "frontend/app/display_panel.h"
#include "frontend/app/helpers.h"
#include "frontend/app/hex_edit.h"
#include "frontend/app/key_names.h"
#include "tests/support/files.h"

namespace {

// The number is read from the end of the text backwards, which is why "r15=1234" gives 0x1234 and
// "1234x" gives 0. A result of 0 therefore does not tell a real zero from text without a trailing
// digit.
TEST(Helpers, HexToNumberSumsTheTrailingHexDigits) {
    struct Case {
        const char* text;
        u32 value;
    };
    const Case cases[] = {
        {"", 0},
        {"0", 0},
        {"1F", 0x1F},
        {"abcDEF", 0xABCDEF},
        {"08000000", 0x08000000},
        {"FFFFFFFF", 0xFFFFFFFF},
        {"r15=1234", 0x1234},     // stops at the first other character, from the end
        {"12 34", 0x34},
        {"1234x", 0},             // the last character is no digit
        {"123456789", 0x23456789},  // digits beyond the eighth fall off the top
        {"G", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(HexToNumber(c.text), c.value) << c.text;
}

// The second argument is a minimum width: 0xA at width 4 gains three zeros, while 0xABCDE at width
// 4 keeps its five digits. Width 0 still gives one digit for zero, and widths above eight go on
// padding.
TEST(Helpers, NumberToHexPadsButNeverCuts) {
    EXPECT_EQ(NumberToHex(0x1F, 2), "1F");
    EXPECT_EQ(NumberToHex(0xA, 4), "000A");
    EXPECT_EQ(NumberToHex(0xABCDE, 4), "ABCDE");
    EXPECT_EQ(NumberToHex(0, 0), "0");
    EXPECT_EQ(NumberToHex(0xDEADBEEF, 8), "DEADBEEF");
    EXPECT_EQ(NumberToHex(0x12, 10), "0000000012");
}

TEST(Helpers, FileNameAndFolderOfAPath) {
    struct Case {
        const char* path;
        const char* name;
        const char* dir;
    };
    // The folder keeps its final slash, so folder plus name gives the path back in each case: "a
    // b/" and "c d.gba" make "a b/c d.gba". A path without a slash has an empty folder, and one
    // ending in a slash has an empty name.
    const Case cases[] = {
        {"/home/u/games/pong.gba", "pong.gba", "/home/u/games/"},
        {"pong.gba", "pong.gba", ""},
        {"/pong.gba", "pong.gba", "/"},
        {"games/", "", "games/"},
        {"", "", ""},
        {"a b/c d.gba", "c d.gba", "a b/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileNameOfPath(c.path), c.name) << c.path;
        EXPECT_EQ(DirOfPath(c.path), c.dir) << c.path;
    }
}

// Command numbers from 32771 up do not fit below 0x7FFF (32767), so they are moved: 32771 becomes
// 10003. Both directions are checked, because menus are built and read through this pair of
// functions.
TEST(CommandIds, EveryCommandMapsIntoWxsRangeAndBack) {
    std::vector<int> commands = {cmd::kFifoLog};
    for (int c = 32771; c <= 32905; ++c) commands.push_back(c);
    for (int c = cmd::kRecentFirst; c <= cmd::kRecentLast; ++c) commands.push_back(c);
    std::set<int> ids;
    for (int c : commands) {
        const int id = WxIdOf(c);
        EXPECT_GT(id, 0) << c;
        EXPECT_LT(id, 0x7FFF) << c;
        // Clear of wx's own ids (wxID_LOWEST 4999 to wxID_HIGHEST 5999).
        EXPECT_TRUE(id < 4999 || id > 5999) << c;
        EXPECT_EQ(CommandOf(id), c);
        ids.insert(id);
    }
    // The set drops duplicates, so equal sizes prove that no two commands share an id. This also
    // needs the list above to name each command once.
    EXPECT_EQ(ids.size(), commands.size());
    EXPECT_EQ(WxIdOf(32771), 10003);
    EXPECT_EQ(WxIdOf(1093), 1093);
    EXPECT_EQ(WxIdOf(0xE100), wxID_NONE);
    // Standard wx ids and command numbers stay apart in both directions: wxID_OK is no command,
    // and a number that is no command gets wxID_NONE, not an id that might belong to something
    // else.
    EXPECT_EQ(CommandOf(wxID_OK), -1);
    EXPECT_EQ(WxIdOf(wxID_OK), wxID_NONE);
}

TEST(KeyNames, TheTableHoldsTheHundredAndOneKeysInCodeOrder) {
    const auto table = KeyNameTable();
    ASSERT_EQ(table.size(), 101u);
    // Strictly rising codes also rule out two names for one code, which the round trip below
    // depends on.
    for (size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].code, table[i].code) << table[i].name;
    size_t longest = 0;
    for (const KeyName& k : table) {
        EXPECT_EQ(ParseKeyName(k.name), k.code) << k.name;
        EXPECT_EQ(KeyCodeName(k.code), k.name);
        longest = std::max(longest, std::string(k.name).size());
    }
    EXPECT_EQ(longest, 11u);  // NUMPADENTER, kept whole
    struct Case {
        const char* name;
        int code;
    };
    const Case known[] = {{"1", 0x02},  {"A", 0x1E},      {"SPACE", 0x39}, {"RETURN", 0x1C}, {"UP", 0xC8},
                          {"RWIN", 0xDC}, {"NUMPADENTER", 0x9C}, {"RCONTROL", 0x9D}, {"F12", 0x58}, {"V", 0x2F}};
    for (const Case& c : known) EXPECT_EQ(ParseKeyName(c.name), c.code) << c.name;
}

TEST(KeyNames, ParseKeyNameReadsJoystickNamesAndRefusesTheRest) {
    struct Case {
        const char* name;
        InputCode code;
    };
    // The button number has to lie in 0 to 31. 99999999999 does not fit in 32 bits and must be
    // refused like 32, not wrapped to some other button.
    const Case cases[] = {
        {"PAD 0", kPadButton0},
        {"PAD 3", kPadButton0 + 3},
        {"PAD 31", kPadButton0 + 31},
        {"PAD RIGHT", kPadRight},
        {"PAD LEFT", kPadLeft},
        {"PAD UP", kPadUp},
        {"PAD DOWN", kPadDown},
        {"PAD 32", kNoInput},  // beyond the joystick's buttons
        {"PAD -1", kNoInput},
        {"PAD 99999999999", kNoInput},
        {"PAD x", kNoInput},
        {"PAD ", kNoInput},
        {"PAD", kNoInput},
        {"", kNoInput},
        {"a", kNoInput},  // names are case-sensitive
        {"space", kNoInput},
        {"ESCAPE", kNoInput},  // not in the table
    };
    for (const Case& c : cases) EXPECT_EQ(ParseKeyName(c.name), c.code) << c.name;
}

TEST(KeyNames, KeyCodeNameNamesEveryCode) {
    EXPECT_EQ(KeyCodeName(kNoInput), "");
    EXPECT_EQ(KeyCodeName(0x01), "1");  // Escape: not in the table, shown in hexadecimal
    // The hexadecimal fallback is for display and cannot be read back: code 0x01 shows as "1", but
    // ParseKeyName takes "1" as the key with code 0x02. IsNamedKey tells the two kinds of code
    // apart.
    EXPECT_FALSE(IsNamedKey(0x01));
    EXPECT_EQ(KeyCodeName(0xDD), "DD");
    EXPECT_EQ(KeyCodeName(kPadButton0 + 7), "PAD 7");
    EXPECT_EQ(KeyCodeName(kPadLeft), "PAD LEFT");
    EXPECT_EQ(KeyCodeName(kPadRight), "PAD RIGHT");
    EXPECT_EQ(KeyCodeName(kPadUp), "PAD UP");
    EXPECT_EQ(KeyCodeName(kPadDown), "PAD DOWN");
    // Unlike the hexadecimal fallback, joystick names must survive the round trip; both ends of
    // the button range and the four directions are tried.
    for (InputCode pad : {kPadButton0, kPadButton0 + 31, kPadLeft, kPadRight, kPadUp, kPadDown})
        EXPECT_EQ(ParseKeyName(KeyCodeName(pad)), pad);
}

TEST(KeyNames, DefaultBindingsAreAllInTheTable) {
    // The position matters: index i is the key at bit i of the handheld's key register, so "V" at
    // 0 is A and "UP" at 6 is Up. The list must have at least kHandheldKeys entries, or the loop
    // reads past its end.
    const char* expected[] = {"V", "B", "SPACE", "RETURN", "RIGHT", "LEFT", "UP", "DOWN", "G", "F"};
    for (int i = 0; i < kHandheldKeys; ++i) {
        EXPECT_STREQ(kDefaultKeyNames[i], expected[i]);
        EXPECT_NE(ParseKeyName(kDefaultKeyNames[i]), kNoInput);
    }
}

TEST(KeyNames, EvdevCodesMapToTheTableByPosition) {
    struct Case {
        u32 evdev;
        const char* name;
    };
    // Some codes are the same on both sides, such as 30 (0x1E) for A and 88 (0x58) for F12. Others
    // need translating: 96 becomes 0x9C for NUMPADENTER and 103 becomes 0xC8 for UP.
    const Case cases[] = {
        {2, "1"},  {30, "A"},     {44, "Z"},       {47, "V"},           {28, "RETURN"},    {57, "SPACE"},
        {87, "F11"}, {88, "F12"}, {103, "UP"},     {108, "DOWN"},       {105, "LEFT"},     {106, "RIGHT"},
        {96, "NUMPADENTER"},      {97, "RCONTROL"}, {100, "RMENU"},     {98, "DIVIDE"},    {111, "DELETE"},
        {102, "HOME"}, {104, "PRIOR"}, {109, "NEXT"}, {110, "INSERT"}, {107, "END"}, {119, "PAUSE"},
        {125, "LWIN"}, {126, "RWIN"},
    };
    for (const Case& c : cases) EXPECT_EQ(KeyCodeName(KeyCodeOfEvdev(c.evdev)), c.name) << c.evdev;
    // Codes without a counterpart give 0.
    EXPECT_EQ(KeyCodeOfEvdev(0), 0);
    EXPECT_EQ(KeyCodeOfEvdev(200), 0);
    EXPECT_EQ(KeyCodeOfEvdev(1), 0x01);  // Escape keeps its code; the table has no name for it
}

TEST(Display, PixelsTakeEachComponentIntoTheTopBitsOfItsByte) {
    struct Case {
        u16 bgr555;
        u32 argb;
    };
    // Red sits in the low five bits, then green, then blue. 0x1234 splits into red 20, green 17
    // and blue 4; shifted left by three they become A0, 88 and 20, hence 0xFFA08820. The low three
    // bits stay zero, so full white is F8F8F8, and alpha is FF throughout.
    const Case cases[] = {
        {0x0000, 0xFF000000}, {0x001F, 0xFFF80000}, {0x03E0, 0xFF00F800}, {0x7C00, 0xFF0000F8},
        {0x7FFF, 0xFFF8F8F8}, {0x8000, 0xFF000000},  // the blend mark is ignored
        {0xFFFF, 0xFFF8F8F8}, {0x1234, 0xFFA08820},
    };
    for (const Case& c : cases) EXPECT_EQ(PixelToArgb(c.bgr555), c.argb) << std::hex << c.bgr555;
}

TEST(CommandLine, ARelativeCartridgeIsTriedInTheCurrentFolderThenBesideTheProgram) {
    testing_support::TempDir current, program;
    testing_support::WriteBytes(current.Path("here.gba"), {1});
    testing_support::WriteBytes(program.Path("there.gba"), {1});
    // The same name in both folders shows which one wins; without this file the test could not
    // tell the order of the search.
    testing_support::WriteBytes(program.Path("here.gba"), {1});
    // The two folders are passed in different forms: the current one without a final slash, the
    // program's with one.
    const std::string cur = current.Dir().string(), prog = program.Dir().string() + "/";
    EXPECT_EQ(EmuApp::CartridgeOfCommandLine("", cur, prog), "");
    EXPECT_EQ(EmuApp::CartridgeOfCommandLine("here.gba", cur, prog), current.Path("here.gba"));
    EXPECT_EQ(EmuApp::CartridgeOfCommandLine("there.gba", cur, prog), program.Path("there.gba"));
    // Absolute paths stand as they are, whether they exist or not.
    EXPECT_EQ(EmuApp::CartridgeOfCommandLine("/x/y z.gba", cur, prog), "/x/y z.gba");
    // Found nowhere: the current folder's, so that loading it says why.
    EXPECT_EQ(EmuApp::CartridgeOfCommandLine("none.gba", cur, prog), current.Path("none.gba"));
}

TEST(HexEditFilter, OnlyHexDigitsPassLowerCaseBecomesUpper) {
    const std::string passing = "0123456789ABCDEF";
    for (char c : passing) EXPECT_EQ(HexEdit::Accepted(c), static_cast<wxChar>(c));
    const std::string lower = "abcdef";
    // Accepted returns the character to insert, so 'b' comes back as 'B'; 0 means the key is
    // dropped.
    for (char c : lower) EXPECT_EQ(HexEdit::Accepted(c), static_cast<wxChar>(c - 'a' + 'A'));
    // Holds the direct neighbours of the accepted ranges, where a comparison off by one would
    // show: '/' and ':' around the digits, '@' and 'G' around the capitals, '`' and 'g' around the
    // small letters.
    const std::string dropped = "gGzZ -x+.:/@`[";
    for (char c : dropped) EXPECT_EQ(HexEdit::Accepted(c), 0) << c;
    EXPECT_EQ(HexEdit::Accepted(0xE9), 0);  // é
}

}  // namespace
