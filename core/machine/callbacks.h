// The front end's side of the core: six function pointers the front end
// fills at start-up. Every entry may be null; the core checks before calling.
#pragma once

#include "core/types.h"

struct EmuCallbackTable {
    void (*ClearLog)();
    void (*LogMessage)(const char* line);
    void (*ReadKeys)();  // writes the current key state into KEYINPUT
    void (*SetChannelOn)(u32 channel, u32 on);
    void (*SetChannelPan)(u32 channel, u32 left, u32 right);
    void (*SetChannelRate)(u32 channel, u32 hz);
};

extern EmuCallbackTable EmuCallbacks;
