// The core's logging rule: a site formats its line into LogBuffer and hands
// it to the LogMessage callback when its category switch is on, the master
// switch LogEnabled is on (except for the few sites that log in fast mode too)
// and the callback is set. No prefix, no time stamp, no line end.
#pragma once

#include "core/machine/callbacks.h"
#include "core/types.h"

constexpr u32 kLogBufferSize = 224;
extern char LogBuffer[kLogBufferSize];

extern u8 LogEnabled;
extern u8 LogInf;   // machine reset, cartridge, backup, savestate, EEPROM bits
extern u8 LogSwi;   // BIOS calls
extern u8 LogDma;   // DMA
extern u8 LogIrq;   // interrupt requests
extern u8 LogDbg;   // undecodable instructions, breakpoints, debug SWIs, profilers
extern u8 LogPwr;   // power states, POSTFLG/HALTCNT
extern u8 LogSnd;   // sound FIFO resets and rates
extern u8 LogFifo;  // FIFO ring messages

// Formats into LogBuffer (cut to fit) and calls LogMessage. Callers test the
// switches first through CoreLog / CoreLogAlways.
void EmitLogLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

inline bool LogWanted(u8 category) { return category && LogEnabled && EmuCallbacks.LogMessage; }
inline bool LogWantedAlways(u8 category) { return category && EmuCallbacks.LogMessage; }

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
void SetLogFlags(u8 inf, u8 swi, u8 dma, u8 irq, u8 dbg, u8 pwr, u8 snd);
