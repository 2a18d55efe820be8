// The frame run loops and the event scheduler. A frame runs in passes: the
// CPU (or a DMA chunk) runs while CpuCycles has not passed the LCD and timer
// countdowns; then an event pass fires the due events and subtracts the
// smallest counter from all three.
#pragma once

#include "core/types.h"

extern u32 CpuCycles;       // cycles since the last event pass; 0xFFFFFFFF while the CPU sleeps
extern u32 TimerCountdown;  // cycles to the next timer event; 0 = due
extern u32 LcdCountdown;    // cycles to the next LCD event; 0 = due
extern u8 EventMask;        // bit 0 CPU runs, bit 1 DMA runs, bit 2 timers run

enum : u8 { EventCpu = 1, EventDma = 2, EventTimers = 4 };

extern void (*TimerTickFn)();
extern u32 (*LcdEventFn)();
extern u8 FrameDone;
extern u8 SkipFrame;

extern u32 (*RunFrameFn)();
extern u32 (*CpuStepFn)();

// The smaller of the two countdowns, kept in step with them so the fast loop
// tests one limit per instruction. RequestEventPass sets it to 0 so the loop
// leaves for an event pass before the next instruction (used when an
// interrupt becomes deliverable or the power state changes mid-instruction).
extern u32 EventLimit;
void UpdateEventLimit();
void RequestEventPass();
// The CPU changed between ARM and THUMB state: the fast loop, which runs one
// instruction set at a time, leaves its inner loop to pick the other one.
inline void CpuStateSwitched() { EventLimit = 0; }

u32 RunFrame();
u32 RunFrameDebug();

// 1 CPU runs, 2 DMA runs, 4 timers run; 0xFB, 0xFD, 0xFE clear bit 2, 1, 0.
void SetEventMask(u8 value);
u32 CyclesToNextEvent();
void ResetIdleCountdowns();
void ResetScheduler();

// Runs the due events of one pass (timers, then LCD) and subtracts the
// smallest counter from all three. Shared by the run loops and the debugger's
// stepping functions. Returns the cycles the pass moved the machine on.
u32 EventPassOnce();

constexpr u32 kSchedulerStateSize = 17;
void SaveSchedulerState(u8* block);
// The LCD is never more than a line away and only three event-mask bits
// exist; a countdown beyond that would stall the frame.
bool CheckSchedulerState(const u8* block);
void LoadSchedulerState(const u8* block);
