// Input codes and their names: the names of the settings file's KEYS
// section and of the Key Config dialog.
//
// An input code is
//   0-255               a keyboard key, numbered as the key table below
//                       (the PC keyboard's set-1 scan codes, extended keys
//                       with 0x80 added)
//   0x80000000 + n      joystick button n (0-31)
//   0xC0000000 / +1     joystick X axis left / right
//   0xA0000000 / +1     joystick Y axis up / down
//   -1                  no input
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/types.h"

using InputCode = s32;
constexpr InputCode kNoInput = -1;
constexpr InputCode kPadButton0 = static_cast<InputCode>(0x80000000u);
constexpr InputCode kPadLeft = static_cast<InputCode>(0xC0000000u);
constexpr InputCode kPadRight = static_cast<InputCode>(0xC0000001u);
constexpr InputCode kPadUp = static_cast<InputCode>(0xA0000000u);
constexpr InputCode kPadDown = static_cast<InputCode>(0xA0000001u);
constexpr int kPadButtons = 32;

struct KeyName {
    u8 code;
    const char* name;
};
// The 101 named keys in ascending code order.
std::span<const KeyName> KeyNameTable();

// The code of a name: a table name (exact, case-sensitive), "PAD n" for n
// 0-31, or "PAD " followed by a text that starts with RIGHT, LEFT, DOWN or
// UP. Anything else, the empty name included, gives kNoInput.
InputCode ParseKeyName(std::string_view name);

// The name of a code: the table name; a keyboard code the table lacks in
// upper-case hexadecimal (which ParseKeyName does not read back); "PAD n",
// "PAD LEFT", "PAD RIGHT", "PAD UP", "PAD DOWN"; empty for kNoInput.
std::string KeyCodeName(InputCode code);

// Whether a keyboard code has a table name.
bool IsNamedKey(int code);

// The keyboard code of a Linux input (evdev) key code, which is the X
// keycode minus 8; 0 for keys the table cannot hold.
u8 KeyCodeOfEvdev(u32 evdev);

// The ten handheld keys in KEYINPUT bit order.
constexpr int kHandheldKeys = 10;
extern const char* const kHandheldKeyNames[kHandheldKeys];  // "A", "B", "SELECT", ...
// The default bindings: V, B, SPACE, RETURN, the arrows, G and F.
extern const char* const kDefaultKeyNames[kHandheldKeys];
