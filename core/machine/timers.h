// The four 16-bit timers, ticked by the scheduler through TimerTickFn.
#pragma once

#include "core/types.h"

extern u32 TimerStep;
extern u32 TimerRemaining[4];

void TimerInit();
void TimerReset();
void TimerIdle();

extern void (*const TimerControlHook[4])();
extern void (*const TimerCounterReadHook[4])();

constexpr u32 kTimerStateSize = 67;
void TimerSaveState(u8* block);
bool TimerCheckState(const u8* block);
void TimerLoadState(const u8* block);
