/*
 * Translates between input codes, their text names and evdev key codes. One table holds the named
 * keyboard keys: parsing searches it by name, while naming goes through an array indexed by code
 * that is built from it on first use. Joystick codes are negative numbers and are handled by
 * arithmetic and fixed comparisons instead of the table. Evdev codes are mapped separately, and
 * some results have no name in the table.
 */
#include "frontend/app/key_names.h"

#include <array>
#include <cstdio>

namespace {

// Names must stay unique, because ParseKeyName returns the first match; with a repeated code, the
// later name would win in NamesByCode.
constexpr KeyName kTable[] = {
    {0x02, "1"},          {0x03, "2"},         {0x04, "3"},          {0x05, "4"},         {0x06, "5"},
    {0x07, "6"},          {0x08, "7"},         {0x09, "8"},          {0x0A, "9"},         {0x0B, "0"},
    {0x0C, "MINUS"},      {0x0D, "EQUALS"},    {0x0E, "BACK"},       {0x0F, "TAB"},       {0x10, "Q"},
    {0x11, "W"},          {0x12, "E"},         {0x13, "R"},          {0x14, "T"},         {0x15, "Y"},
    {0x16, "U"},          {0x17, "I"},         {0x18, "O"},          {0x19, "P"},         {0x1A, "LBRACKET"},
    {0x1B, "RBRACKET"},   {0x1C, "RETURN"},    {0x1D, "LCONTROL"},   {0x1E, "A"},         {0x1F, "S"},
    {0x20, "D"},          {0x21, "F"},         {0x22, "G"},          {0x23, "H"},         {0x24, "J"},
    {0x25, "K"},          {0x26, "L"},         {0x27, "SEMICOLON"},  {0x28, "APOSTROPHE"}, {0x29, "GRAVE"},
    {0x2A, "LSHIFT"},     {0x2B, "BACKSLASH"}, {0x2C, "Z"},          {0x2D, "X"},         {0x2E, "C"},
    {0x2F, "V"},          {0x30, "B"},         {0x31, "N"},          {0x32, "M"},         {0x33, "COMMA"},
    {0x34, "PERIOD"},     {0x35, "SLASH"},     {0x36, "RSHIFT"},     {0x37, "MULTIPLY"},  {0x38, "LMENU"},
    {0x39, "SPACE"},      {0x3A, "CAPITAL"},   {0x3B, "F1"},         {0x3C, "F2"},        {0x3D, "F3"},
    {0x3E, "F4"},         {0x3F, "F5"},        {0x40, "F6"},         {0x41, "F7"},        {0x42, "F8"},
    {0x43, "F9"},         {0x44, "F10"},       {0x45, "NUMLOCK"},    {0x46, "SCROLL"},    {0x47, "NUMPAD7"},
    {0x48, "NUMPAD8"},    {0x49, "NUMPAD9"},   {0x4A, "SUBTRACT"},   {0x4B, "NUMPAD4"},   {0x4C, "NUMPAD5"},
    {0x4D, "NUMPAD6"},    {0x4E, "ADD"},       {0x4F, "NUMPAD1"},    {0x50, "NUMPAD2"},   {0x51, "NUMPAD3"},
    {0x52, "NUMPAD0"},    {0x53, "DECIMAL"},   {0x57, "F11"},        {0x58, "F12"},       {0x9C, "NUMPADENTER"},
    {0x9D, "RCONTROL"},   {0xB5, "DIVIDE"},    {0xB8, "RMENU"},      {0xC5, "PAUSE"},     {0xC7, "HOME"},
    {0xC8, "UP"},         {0xC9, "PRIOR"},     {0xCB, "LEFT"},       {0xCD, "RIGHT"},     {0xCF, "END"},
    {0xD0, "DOWN"},       {0xD1, "NEXT"},      {0xD2, "INSERT"},     {0xD3, "DELETE"},    {0xDB, "LWIN"},
    {0xDC, "RWIN"},
};
static_assert(std::size(kTable) == 101);

// Names by code, built from the table.
const std::array<const char*, 256>& NamesByCode() {
    // Built once, on the first call, and read-only afterwards. Codes without a table entry stay
    // null, which is how IsNamedKey and KeyCodeName recognise them.
    static const std::array<const char*, 256> names = [] {
        std::array<const char*, 256> n{};
        for (const KeyName& k : kTable) n[k.code] = k.name;
        return n;
    }();
    return names;
}

// Evdev codes 1-88 are the set-1 scan codes themselves; these are the
// extended keys above them.
struct EvdevKey {
    u16 evdev;
    u8 code;
};
// 0xB7 and 0xDD are mapped here but have no entry in kTable, so KeyCodeName shows them as "B7" and
// "DD".
constexpr EvdevKey kExtended[] = {
    {96, 0x9C},   // keypad Enter
    {97, 0x9D},   // right Ctrl
    {98, 0xB5},   // keypad /
    {99, 0xB7},   // SysRq
    {100, 0xB8},  // right Alt
    {102, 0xC7},  // Home
    {103, 0xC8},  // Up
    {104, 0xC9},  // Page Up
    {105, 0xCB},  // Left
    {106, 0xCD},  // Right
    {107, 0xCF},  // End
    {108, 0xD0},  // Down
    {109, 0xD1},  // Page Down
    {110, 0xD2},  // Insert
    {111, 0xD3},  // Delete
    {119, 0xC5},  // Pause
    {125, 0xDB},  // left Super
    {126, 0xDC},  // right Super
    {127, 0xDD},  // Menu
};

// substr clamps to the text's length, so a text shorter than the prefix compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

const char* const kHandheldKeyNames[kHandheldKeys] = {"A",     "B",    "SELECT", "START", "RIGHT",
                                                      "LEFT",  "UP",   "DOWN",   "R",     "L"};
// Slots match kHandheldKeyNames: slot 8, R, defaults to the key "G".
const char* const kDefaultKeyNames[kHandheldKeys] = {"V",    "B",  "SPACE", "RETURN", "RIGHT",
                                                     "LEFT", "UP", "DOWN",  "G",      "F"};

std::span<const KeyName> KeyNameTable() { return kTable; }

// The range test comes first because joystick codes and kNoInput are negative and must not index
// the array.
bool IsNamedKey(int code) { return code >= 0 && code < 256 && NamesByCode()[static_cast<size_t>(code)] != nullptr; }

InputCode ParseKeyName(std::string_view name) {
    if (name.empty()) return kNoInput;
    // A bare "PAD " has no fifth character, so it falls through to the table search and gives
    // kNoInput.
    if (name.size() > 4 && StartsWith(name, "PAD ")) {
        const std::string_view rest = name.substr(4);
        if (StartsWith(rest, "RIGHT")) return kPadRight;
        if (StartsWith(rest, "LEFT")) return kPadLeft;
        if (StartsWith(rest, "DOWN")) return kPadDown;
        if (StartsWith(rest, "UP")) return kPadUp;
        // Only the buttons a joystick has: a number beyond them would read
        // outside the button state.
        int n = 0;
        for (char c : rest) {
            if (c < '0' || c > '9') return kNoInput;
            n = n * 10 + (c - '0');
            // Checked after each digit, which also keeps n from overflowing on long numbers. "PAD
            // 31" goes through 3 to 31 and is accepted; "PAD 32" is refused at its second digit.
            // Leading zeros pass, so "PAD 07" is button 7.
            if (n >= kPadButtons) return kNoInput;
        }
        return kPadButton0 + n;
    }
    for (const KeyName& k : kTable)
        if (name == k.name) return k.code;
    return kNoInput;
}

std::string KeyCodeName(InputCode code) {
    // Must precede the negative case below: -1 with its top bit masked off would read "PAD
    // 2147483647".
    if (code == kNoInput) return "";
    if (code >= 0 && code < 256) {
        if (const char* name = NamesByCode()[static_cast<size_t>(code)]) return name;
        char hex[8];
        std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(code));
        return hex;
    }
    // The four directions are negative too, so they are matched before the button case, which
    // would turn kPadLeft into "PAD 1073741824".
    if (code == kPadLeft) return "PAD LEFT";
    if (code == kPadRight) return "PAD RIGHT";
    if (code == kPadUp) return "PAD UP";
    if (code == kPadDown) return "PAD DOWN";
    // Clearing the top bit leaves the button number: 0x80000005 gives "PAD 5".
    if (code < 0) return "PAD " + std::to_string(static_cast<u32>(code) & 0x7FFFFFFFu);
    return "";
}

u8 KeyCodeOfEvdev(u32 evdev) {
    // 0x59 is 89, so codes 1 to 88 pass through unchanged, including 84 (0x54), which has no name.
    if (evdev >= 1 && evdev < 0x59) return static_cast<u8>(evdev);
    for (const EvdevKey& k : kExtended)
        if (k.evdev == evdev) return k.code;
    return 0;
}
