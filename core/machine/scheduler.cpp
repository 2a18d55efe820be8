#include "core/machine/scheduler.h"

#include "core/cpu/cpu_state.h"
#include "core/cpu/cpu_step.h"
#include "core/machine/dma.h"
#include "core/machine/irq.h"
#include "core/machine/lcd.h"
#include "core/machine/timers.h"

u32 CpuCycles;
u32 TimerCountdown;
u32 LcdCountdown;
u8 EventMask;
void (*TimerTickFn)() = TimerIdle;
u32 (*LcdEventFn)();
u8 FrameDone;
u8 SkipFrame;
u32 (*RunFrameFn)() = RunFrame;
u32 (*CpuStepFn)() = CpuStepFast;
u32 EventLimit;

namespace {
u8 EventPassRequested;
// Set when SetEventMask restarts CpuCycles; the fast loop, which counts in a
// register, then keeps the restart instead of its own total.
u8 CpuCyclesRestarted;

inline u32 Min(u32 a, u32 b) { return a < b ? a : b; }

// True when the run loop may go on without an event pass.
inline bool FastMayContinue() {
    return !EventPassRequested && CpuCycles <= LcdCountdown && CpuCycles <= TimerCountdown;
}
inline bool DebugMayContinue() {
    return !EventPassRequested && CpuCycles < LcdCountdown && CpuCycles < TimerCountdown;
}
}  // namespace

void UpdateEventLimit() { EventLimit = EventPassRequested ? 0 : Min(LcdCountdown, TimerCountdown); }

void RequestEventPass() {
    EventPassRequested = 1;
    EventLimit = 0;
}

u32 EventPassOnce() {
    EventPassRequested = 0;
    if (TimerCountdown == 0) {
        for (u32 n = 0; n < 4; ++n)
            if (static_cast<s32>(TimerRemaining[n] - TimerStep) < 0) TimerStep = TimerRemaining[n];
        TimerTickFn();
        TimerCountdown = TimerStep;
    }
    if (LcdCountdown == 0) LcdCountdown = LcdEventFn();
    const u32 m = Min(CpuCycles, Min(TimerCountdown, LcdCountdown));
    CpuCycles -= m;
    TimerCountdown -= m;
    LcdCountdown -= m;
    // Interrupts are taken here, between instructions, after the events of
    // this pass have raised theirs.
    IrqEventPass();
    UpdateEventLimit();
    return m;
}

namespace {
// Event passes until the CPU has cycles to run again. Returns true when the
// frame has ended. The debug loop also runs an event whose countdown the
// last pass brought to exactly zero before the next instruction; the fast
// loop lets one more instruction run first.
bool EventPasses(bool debug) {
    do {
        EventPassOnce();
        if (FrameDone) {
            FrameDone = 0;
            ResetIdleCountdowns();
            UpdateEventLimit();
            return true;
        }
    } while (CpuCycles != 0 || (debug && (LcdCountdown == 0 || TimerCountdown == 0)));
    return false;
}

// A frame whose CPU still had cycles (or slept) at the last pass starts with
// event passes; otherwise with the interrupt check alone, so that a request
// made between frames (cartridge, keypad, a register edited in the debugger,
// a loaded state) is taken before the first instruction.
bool BeginFrame(bool debug) {
    if (CpuCycles != 0) return EventPasses(debug);
    IrqEventPass();
    UpdateEventLimit();
    return false;
}
}  // namespace

namespace {
// The fast loop runs one instruction set at a time with one limit test per
// instruction. EventLimit is the smaller countdown, or 0 when an event pass
// is requested or the CPU changed state (CpuStateSwitched).
[[gnu::always_inline]] inline void RunArmFast() {
    u32 total = CpuCycles;
    u32 cycles;
    CpuCyclesRestarted = 0;
    do {
        const u32 op = ArmOpcode;
        if ((op >> 28) == 0xE) [[likely]]
            cycles = ArmDecodeTable[ArmDecodeIndex(op)]();
        else if (ArmConditionTest(op >> 28, Cpsr))
            cycles = ArmDecodeTable[ArmDecodeIndex(op)]();
        else {
            ArmFetchNext();
            cycles = SeqFetchCost;
        }
        total += cycles;
    } while (total <= EventLimit);
    // An instruction that restarted the count (a DMA start, a power change)
    // ends the loop: the count is then its cycles alone.
    CpuCycles = CpuCyclesRestarted ? CpuCycles + cycles : total;
}

[[gnu::always_inline]] inline void RunThumbFast() {
    u32 total = CpuCycles;
    u32 cycles;
    CpuCyclesRestarted = 0;
    do {
        cycles = ThumbDecodeTable[ThumbOpcode >> 6]();
        total += cycles;
    } while (total <= EventLimit);
    CpuCycles = CpuCyclesRestarted ? CpuCycles + cycles : total;
}
}  // namespace

u32 RunFrame() {
    if (BeginFrame(false)) return 0;
    for (;;) {
        switch (PowerState) {
            case PowerNormal:
                if (Cpsr & kFlagT)
                    RunThumbFast();
                else
                    RunArmFast();
                break;
            case PowerDma:
                CpuCycles += DmaStep();
                break;
            default:  // halt, stop: the CPU sleeps, only events run
                CpuCycles = 0xFFFFFFFF;
                break;
        }
        if (FastMayContinue()) {
            UpdateEventLimit();
            continue;
        }
        if (EventPasses(false)) return 0;
    }
}

u32 RunFrameDebug() {
    if (BeginFrame(true)) return 0;
    for (;;) {
        switch (PowerState) {
            case PowerNormal:
                do {
                    const u32 cycles = CpuStepFn();
                    if (cycles == 0) return 1;  // breakpoint: the instruction did not run
                    CpuCycles += cycles;
                } while (CpuCycles < EventLimit);
                break;
            case PowerDma:
                CpuCycles += DmaStep();
                break;
            default:
                CpuCycles = 0xFFFFFFFF;
                break;
        }
        if (DebugMayContinue()) {
            UpdateEventLimit();
            continue;
        }
        if (EventPasses(true)) return 0;
    }
}

void SetEventMask(u8 value) {
    switch (value) {
        case 1:
            EventMask = static_cast<u8>((EventMask | EventCpu) & ~EventDma);
            CpuCycles = 0;
            CpuCyclesRestarted = 1;
            break;
        case 2:
            EventMask = static_cast<u8>((EventMask | EventDma) & ~EventCpu);
            CpuCycles = 0;
            CpuCyclesRestarted = 1;
            break;
        case 4:
            EventMask |= EventTimers;
            TimerCountdown = 0;
            break;
        case 0xFB:
        case 0xFD:
        case 0xFE:
            EventMask &= value;
            break;
        default:
            return;
    }
    // A power change or a due timer event must be seen before the next
    // instruction, also when it happens inside one.
    RequestEventPass();
}

u32 CyclesToNextEvent() {
    u32 best = 0xFFFFFFFF;
    auto consider = [&](u32 v) {
        if (v != 0 && v < best) best = v;
    };
    if (EventMask == 0) return 0xFFFFFFFF;
    if (EventMask & (EventCpu | EventDma)) consider(CpuCycles);
    if (EventMask & EventTimers) consider(TimerCountdown);
    consider(LcdCountdown);
    return best;
}

void ResetIdleCountdowns() {
    switch (EventMask) {
        case 0:
            CpuCycles = 0xFFFFFFFF;
            TimerCountdown = 0xFFFFFFFF;
            break;
        case 1:
        case 2:
            TimerCountdown = 0xFFFFFFFF;
            break;
        case 4:
            CpuCycles = 0xFFFFFFFF;
            break;
        default:
            break;
    }
}

void ResetScheduler() {
    EventMask = EventCpu;
    CpuCycles = 0;
    TimerCountdown = 0;
    LcdCountdown = 0;
    EventPassRequested = 0;
    UpdateEventLimit();
}

void SaveSchedulerState(u8* block) {
    StoreLe32(block + 0, CpuCycles);
    StoreLe32(block + 4, TimerCountdown);
    StoreLe32(block + 8, LcdCountdown);
    block[12] = EventMask;
    StoreLe16(block + 13, IrqPending);
    StoreLe16(block + 15, IfCopy);
}

bool CheckSchedulerState(const u8* block) {
    return LoadLe32(block + 8) <= kLcdLineCycles && (block[12] & ~(EventCpu | EventDma | EventTimers)) == 0;
}

void LoadSchedulerState(const u8* block) {
    CpuCycles = LoadLe32(block + 0);
    TimerCountdown = LoadLe32(block + 4);
    LcdCountdown = LoadLe32(block + 8);
    EventMask = block[12];
    IrqPending = LoadLe16(block + 13);
    IfCopy = LoadLe16(block + 15);
    EventPassRequested = 0;
    UpdateEventLimit();
}
