// The four 16-bit timers. A running timer is not counted cycle by cycle: it
// keeps the cycles left to its next overflow, and the scheduler calls one
// tick routine, TimerTickFn, each time the common step TimerStep has
// elapsed. The routine comes from TimerTickTable by TimerState, so it serves
// exactly the set of timers that runs. A timer that counts up on its
// predecessor's overflow keeps its count in its register.
#pragma once

#include <string>

#include "core/types.h"

// TMxCNT_H bits: count up on the previous timer's overflow, interrupt on
// overflow, enable (bits 0-1 select the prescaler).
constexpr u16 kTimerCountUp = 0x0004;
constexpr u16 kTimerIrq = 0x0040;
constexpr u16 kTimerEnable = 0x0080;

// TimerState bits: timer n enabled, and timers 1-3 counting up.
constexpr u32 TimerEnableBit(u32 n) { return 0x80u >> n; }
constexpr u32 TimerCountUpBit(u32 n) { return n == 0 ? 0 : 0x08u >> n; }

constexpr u32 kTimerStopped = 0x7FFFFFFF;  // period and countdown of a stopped timer

extern const u32 PrescalerTable[4];

void TimerIdle();

// The timers' own state. Other units reach it through the functions below;
// tests read and set it directly.
struct TimerUnit {
    u16 Reload[4] = {};  // the reload in effect: taken at the enable, or written since
    u32 Prescaler[4] = {1, 1, 1, 1};  // 1, 64, 256 or 1024
    u32 Period[4] = {kTimerStopped, kTimerStopped, kTimerStopped, kTimerStopped};  // cycles per overflow
    // Cycles to the next overflow as of the last timer event.
    u32 Remaining[4] = {kTimerStopped, kTimerStopped, kTimerStopped, kTimerStopped};
    u8 Carry[3] = {};  // timers 1-3: the predecessor overflowed since this one counted
    u32 Step = kTimerStopped;  // cycles between the last timer event and the next
    u32 State = 0;             // TimerEnableBit and TimerCountUpBit of each timer
    // The reload as last written to TMxCNT_L, apart from the count that reads
    // show, and the count of a timer that does not count down (stopped, or
    // counting up).
    u16 Latch[4] = {};
    u16 Count[4] = {};
    void (*TickFn)() = TimerIdle;  // the tick routine of the running set
};
extern TimerUnit Timers;

constexpr u32 TimerCntLOffset(u32 n) { return 0x100 + 4 * n; }
constexpr u32 TimerCntHOffset(u32 n) { return 0x102 + 4 * n; }

void TimerInit();
void TimerReset();
// The due timer event: ticks the running timers and returns the cycles to
// the next timer event.
u32 RunTimerEvent();
// The tick routine that serves exactly the timers of a TimerUnit::State.
using TimerTickRoutine = void (*)();
TimerTickRoutine TimerTickFor(u32 state);
void TimerWriteControl(u32 n);
void TimerReadCounter(u32 n);
// Timer 0's overflow rate in Hz for a 16776000 Hz clock.
u32 TimerSoundRate();

// I/O hooks: writes of TMxCNT_L take a new reload (a running timer reloads
// it at its next overflow), writes of TMxCNT_H start, stop or change the
// timer, reads of TMxCNT_L show the count.
template <u32 N>
void TimerReloadHook();
template <u32 N>
void TimerControlHook();
template <u32 N>
void TimerCounterReadHook();

constexpr u32 kTimerStateSize = 67;
void TimerSaveState(u8* block);
// False when the block is not one this machine can run (changes nothing).
bool TimerCheckState(const u8* block, std::string* why = nullptr);
void TimerLoadState(const u8* block);
