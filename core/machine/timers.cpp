#include "core/machine/timers.h"

#include <cstring>

#include "core/machine/scheduler.h"

u32 TimerStep = 0x7FFFFFFF;
u32 TimerRemaining[4] = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};

// First version: timers never run; the timer unit fills this in.
void TimerInit() { TimerReset(); }

void TimerReset() {
    TimerStep = 0x7FFFFFFF;
    for (u32& r : TimerRemaining) r = 0x7FFFFFFF;
    TimerTickFn = TimerIdle;
}

// No timer runs: drop the timers from the event mask.
void TimerIdle() { SetEventMask(0xFB); }

namespace {
template <u32 N>
void ControlHook() {}
template <u32 N>
void CounterReadHook() {}
}  // namespace

void (*const TimerControlHook[4])() = {ControlHook<0>, ControlHook<1>, ControlHook<2>, ControlHook<3>};
void (*const TimerCounterReadHook[4])() = {CounterReadHook<0>, CounterReadHook<1>, CounterReadHook<2>,
                                           CounterReadHook<3>};

void TimerSaveState(u8* block) { std::memset(block, 0, kTimerStateSize); }
bool TimerCheckState(const u8*) { return true; }
void TimerLoadState(const u8*) {}
