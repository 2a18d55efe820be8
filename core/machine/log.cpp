#include "core/machine/log.h"

#include <cstdarg>
#include <cstdio>

EmuCallbackTable EmuCallbacks{};

char LogBuffer[kLogBufferSize];
u8 LogEnabled;
u8 LogInf;
u8 LogSwi;
u8 LogDma;
u8 LogIrq;
u8 LogDbg;
u8 LogPwr;
u8 LogSnd;
u8 LogFifo;

void EmitLogLine(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(LogBuffer, sizeof LogBuffer, fmt, args);
    va_end(args);
    if (EmuCallbacks.LogMessage) EmuCallbacks.LogMessage(LogBuffer);
}

void GetLogFifo(u8* out) { *out = LogFifo; }
void SetLogFifo(u8 value) { LogFifo = value; }

void SetLogFlags(u8 inf, u8 swi, u8 dma, u8 irq, u8 dbg, u8 pwr, u8 snd) {
    LogInf = inf;
    LogSwi = swi;
    LogDma = dma;
    LogIrq = irq;
    LogDbg = dbg;
    LogPwr = pwr;
    LogSnd = snd;
}
