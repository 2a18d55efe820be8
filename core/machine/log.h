// The core's logging rule: a site formats its line and hands it to the
// LogMessage callback when its category is switched on, the master switch is
// on (except for the few sites that log in fast mode too) and the callback is
// set. No prefix, no time stamp, no line end.
#pragma once

#include "core/machine/callbacks.h"
#include "core/types.h"

constexpr u32 kLogBufferSize = 224;

// The categories, as bits of a set.
enum LogCategory : u32 {
    LogInf = 1u << 0,  // machine reset, cartridge, backup, savestate, EEPROM bits
    LogSwi = 1u << 1,  // BIOS calls
    LogDma = 1u << 2,  // DMA
    LogIrq = 1u << 3,  // interrupt requests
    LogDbg = 1u << 4,  // undecodable instructions, breakpoints, debug SWIs, profilers
    LogPwr = 1u << 5,  // power states, POSTFLG/HALTCNT
    LogSnd = 1u << 6,  // sound FIFO resets and rates
    LogFifo = 1u << 7,  // FIFO ring messages (switched by SetLogFifo)
};
constexpr u32 kLogConsoleCategories = 0x7F;  // the seven of SetLogFlags

// The switches: category bits, and the master switch that debug mode turns
// on. Read by the inline tests below; set through the functions further down.
extern u32 LogSwitches;
constexpr u32 kLogMasterSwitch = 1u << 31;

// Formats into the log line buffer (cut to fit) and calls LogMessage.
// Callers test the switches first through CoreLog / CoreLogAlways.
void EmitLogLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

inline bool LogWanted(u32 category) {
    const u32 needed = category | kLogMasterSwitch;
    return (LogSwitches & needed) == needed && EmuCallbacks.LogMessage;
}
inline bool LogWantedAlways(u32 category) { return (LogSwitches & category) && EmuCallbacks.LogMessage; }

// A log site under the full rule.
#define CoreLog(category, ...)                              \
    do {                                                    \
        if (LogWanted(category)) EmitLogLine(__VA_ARGS__);  \
    } while (0)

// A log site that also logs in fast mode (DMA start, sound-DMA requests,
// cartridge loads): category and callback only.
#define CoreLogAlways(category, ...)                              \
    do {                                                          \
        if (LogWantedAlways(category)) EmitLogLine(__VA_ARGS__);  \
    } while (0)

void GetLogFifo(u8* out);
void SetLogFifo(u8 value);
// The seven console categories, in this order.
void SetLogFlags(u8 inf, u8 swi, u8 dma, u8 irq, u8 dbg, u8 pwr, u8 snd);
// The categories switched on (LogFifo included).
u32 LogCategoriesOn();
// The master switch: on in debug mode.
void SetLogEnabled(bool on);
