// The frame run loops, the event scheduler and the CPU's power state. A
// frame runs in passes: the CPU (or a DMA chunk) runs while its cycle count
// has not passed the LCD and timer countdowns; then an event pass fires the
// due events and subtracts the smallest counter from all three.
#pragma once

#include <string>

#include "core/types.h"

// Power states of the CPU: running, halted until an interrupt, stopped until
// a keypad or cartridge interrupt, stalled while a DMA transfer runs.
enum : u32 { PowerNormal = 0, PowerHalt = 1, PowerStop = 2, PowerDma = 3 };

// What runs between events: the bits of the event mask.
enum : u8 { EventCpu = 1, EventDma = 2, EventTimers = 4 };

u32 RunFrame();
u32 RunFrameDebug();
u32 CpuStepFast();  // the plain step (cpu_step.h)

// The scheduler's own state. Other units reach it through the functions
// below; tests read and set it directly.
struct SchedulerUnit {
    u32 CpuCycles = 0;       // cycles since the last event pass; 0xFFFFFFFF while the CPU sleeps
    u32 TimerCountdown = 0;  // cycles to the next timer event; 0 = due
    u32 LcdCountdown = 0;    // cycles to the next LCD event; 0 = due
    u8 EventMask = EventCpu;
    // The smaller of the two countdowns, kept in step with them so the fast
    // loop tests one limit per instruction; 0 while an event pass is due.
    u32 EventLimit = 0;
    u8 EventPassRequested = 0;
    // Set when the event mask restarts CpuCycles; the fast loop, which
    // counts in a register, then keeps the restart instead of its own total.
    u8 CpuCyclesRestarted = 0;
    u32 PowerState = PowerNormal;
    u32 PrevPowerState = PowerNormal;  // the state a DMA transfer returns the CPU to
    // Cycles the event passes have moved the machine on since the reset
    // (not saved in states).
    u64 ElapsedCycles = 0;
    // The run-one-frame and execute-one-instruction functions of the current
    // mode (SelectFastMode, SelectDebugMode); a reset keeps them.
    u32 (*RunFrameFn)() = RunFrame;
    u32 (*CpuStepFn)() = CpuStepFast;
};
extern SchedulerUnit Scheduler;

// ---- Event mask ----

// SetEventMask's codes.
enum EventMaskCode : u8 {
    kMaskCpuRuns = 1,     // the CPU runs, DMA does not; the CPU's count restarts
    kMaskDmaRuns = 2,     // DMA runs, the CPU does not; the count restarts
    kMaskTimersRun = 4,   // the timers run; a timer event is due at once
    kMaskTimersStop = 0xFB,
    kMaskDmaStops = 0xFD,  // DMA stops and the CPU stays asleep
    kMaskCpuStops = 0xFE,  // the CPU sleeps (halt, stop)
};
// Any other code does nothing. A change is seen before the next instruction,
// also when it happens inside one.
void SetEventMask(u8 code);
inline void ResumeCpu() { SetEventMask(kMaskCpuRuns); }
inline void StallCpuForDma() { SetEventMask(kMaskDmaRuns); }
inline void StartTimerEvents() { SetEventMask(kMaskTimersRun); }
inline void StopTimerEvents() { SetEventMask(kMaskTimersStop); }
inline void StopDmaEvents() { SetEventMask(kMaskDmaStops); }
inline void SleepCpu() { SetEventMask(kMaskCpuStops); }

// Cycles until the next event of what runs (the CPU's count, a timer event,
// the LCD); each DMA chunk moves at most that many units.
u32 CyclesToNextEvent();
// The cycles left to the next timer event (the timers' counts advance at
// event passes).
inline u32 TimerEventCountdown() { return Scheduler.TimerCountdown; }
inline bool TimerEventsRun() { return (Scheduler.EventMask & EventTimers) != 0; }
// The timers run and their next event comes `cycles` after the last event
// pass (0: at the next pass), seen before the next instruction.
void ScheduleTimerEvent(u32 cycles);

// Asks for an event pass before the next instruction (an interrupt became
// deliverable, the power state changed mid-instruction).
void RequestEventPass();
void UpdateEventLimit();
// The CPU changed between ARM and THUMB state: the fast loop, which runs one
// instruction set at a time, leaves its inner loop to pick the other one.
inline void CpuStateSwitched() { Scheduler.EventLimit = 0; }

// ---- Power state ----

inline u32 CpuPowerState() { return Scheduler.PowerState; }
inline u32 PowerStateAfterDma() { return Scheduler.PrevPowerState; }
// Enters a power state. From the DMA state the CPU returns to the state it
// was in before the transfer, and only when the last channel has ended; a
// halt or stop asked for during the transfer follows it.
void SetPowerState(u32 state);
// A request ended the sleep that the CPU would return to after the transfer.
void WakeAfterDma();

// ---- Run loops and modes ----

// One frame of the current mode's run loop (RunFrameFn): 0 when the frame
// ended, 1 when the debug loop stopped at a breakpoint.
inline u32 RunModeFrame() { return Scheduler.RunFrameFn(); }
// One frame through the debug loop with `step` as the step function.
u32 RunFrameDebugWith(u32 (*step)());
// Picks the run loop and the step of fast or debug mode.
void SelectRunLoops(bool debug);
void ResetIdleCountdowns();
// Counters, event mask and power state as after a reset; the mode stays.
void ResetScheduler();

// Runs the due events of one pass (timers, then LCD) and subtracts the
// smallest counter from all three. Returns the cycles the pass moved the
// machine on.
u32 EventPassOnce();

// Results of the step commands.
enum : u32 {
    kStepDone = 0,     // the step completed
    kStepStopped = 1,  // a breakpoint or numbered breakpoint stopped it first
    kStepLimit = 2,    // a frame's worth of cycles passed first (a sleeping CPU, a call that does not return)
};
// One instruction through the event handling: the cycles an instruction
// leaves unused are used up before the next one executes, and an event that
// has become due runs before it, as in the debug run loop. `elapsed` counts
// the machine's cycles across calls; a sleeping or stalled CPU gives up once
// a frame's worth has passed.
u32 StepOneInstruction(u64* elapsed);

// ---- Savestate blocks ----

// The scheduler's counters and event mask.
constexpr u32 kSchedulerStateSize = 13;
void SaveSchedulerState(u8* block);
// The LCD is never more than a line away and only three event-mask bits
// exist; a countdown beyond that would stall the frame.
bool CheckSchedulerState(const u8* block, std::string* why = nullptr);
void LoadSchedulerState(const u8* block);

// The power state and the state to return to after DMA.
constexpr u32 kPowerStateSize = 8;
void SavePowerState(u8* block);
// Power states 0-3, and a state to return to from DMA that is not DMA.
bool CheckPowerState(const u8* block, std::string* why = nullptr);
void LoadPowerState(const u8* block);
// The block's CPU is stalled for DMA.
bool PowerStateStallsForDma(const u8* block);
