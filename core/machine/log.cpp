/*
 * Keeps the set of log switches and formats each line that is to be logged into one shared buffer,
 * which is then handed to the LogMessage callback.
 */
#include "core/machine/log.h"

#include <cstdarg>
#include <cstdio>

EmuCallbackTable EmuCallbacks{};

u32 LogSwitches;

namespace {
char LogBuffer[kLogBufferSize];

void SetSwitch(u32 bit, bool on) { LogSwitches = on ? (LogSwitches | bit) : (LogSwitches & ~bit); }
}  // namespace

void EmitLogLine(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // A longer line is cut to 223 characters plus the terminator. The next line overwrites the
    // buffer, so a callback must copy what it wants to keep.
    std::vsnprintf(LogBuffer, sizeof LogBuffer, fmt, args);
    va_end(args);
    if (EmuCallbacks.LogMessage) EmuCallbacks.LogMessage(LogBuffer);
}

void GetLogFifo(u8* out) { *out = (LogSwitches & LogFifo) ? 1 : 0; }
void SetLogFifo(u8 value) { SetSwitch(LogFifo, value != 0); }

void SetLogFlags(u8 inf, u8 swi, u8 dma, u8 irq, u8 dbg, u8 pwr, u8 snd) {
    SetSwitch(LogInf, inf);
    SetSwitch(LogSwi, swi);
    SetSwitch(LogDma, dma);
    SetSwitch(LogIrq, irq);
    SetSwitch(LogDbg, dbg);
    SetSwitch(LogPwr, pwr);
    SetSwitch(LogSnd, snd);
}

u32 LogCategoriesOn() { return LogSwitches & ~kLogMasterSwitch; }
void SetLogEnabled(bool on) { SetSwitch(kLogMasterSwitch, on); }
