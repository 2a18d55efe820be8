#include "core/machine/debug_exec.h"

#include <cstring>

#include "core/cpu/cpu_state.h"
#include "core/cpu/cpu_step.h"
#include "core/machine/dma.h"
#include "core/machine/lcd.h"
#include "core/machine/log.h"
#include "core/machine/memory.h"
#include "core/machine/scheduler.h"

u8 DebugSwiEnabled;
u32 BreakpointAddr = kNoBreakpoint;
u8 BranchLinkSeen;
u8 BreakLatch;
u8 SwiBreakLatch;
u32 BreakLatchAddr;
u8 ProfilerMask;
u32 ProfilerCycles[4];
u16 LoopCallCount;
u8 LoopStatFrames;

namespace {

// Set for the first instruction of a step that resumes at a numbered
// breakpoint's stop; the first debug SWI of the step consumes it.
u8 SwiResumeArmed;

void SkipInstruction() {
    if (InThumbState())
        ThumbFetchNext();
    else
        ArmFetchNext();
}

u32 DebugSwiNumber() { return InThumbState() ? (ThumbOpcode & 0xFF) : ((ArmOpcode >> 16) & 0xFF); }

void LatchStop(bool numbered) {
    BreakLatch = 1;
    SwiBreakLatch = numbered ? 1 : 0;
    BreakLatchAddr = CurrentInstructionAddress();
}

void PrintBuffer() {
    const void* end = std::memchr(DebugPrintBuffer, 0, kPrintBufferSize);
    const int length = end ? static_cast<int>(static_cast<const u8*>(end) - DebugPrintBuffer) : kPrintBufferSize;
    // The text goes out as it stands: a '%' in it is not a format.
    CoreLog(LogDbg, "%.*s", length, reinterpret_cast<const char*>(DebugPrintBuffer));
}

}  // namespace

u8 CheckBreakpoint() {
    const u32 addr = CurrentInstructionAddress();
    const bool resuming = BreakLatch && BreakLatchAddr == addr;
    BreakLatch = 0;
    if (BreakpointAddr == kNoBreakpoint || addr != BreakpointAddr || resuming) return 0;
    LatchStop(false);
    CoreLog(LogDbg, "BreakPoint");
    return 1;
}

u8 DebugSwi() {
    const bool resuming = SwiResumeArmed;
    SwiResumeArmed = 0;
    const u32 number = DebugSwiNumber();
    if (number >= 0x90) {
        if (!resuming) {
            LatchStop(true);
            CoreLog(LogDbg, "BreakPoint n\xB0%u", number - 0x90);
            return 0;
        }
    } else if (number == 0x50) {
        PrintBuffer();
    } else if (number == 0x55) {
        LoopCallCount = static_cast<u16>(LoopCallCount + 1);
    } else if (number >= 0x58 && number <= 0x5F) {
        const u32 n = (number - 0x58) >> 1;
        if ((number & 1) == 0) {
            ProfilerCycles[n] = 0;
            ProfilerMask = static_cast<u8>(ProfilerMask | (1u << n));
        } else {
            CoreLog(LogDbg, "Profiling %u length %i cycles", n, static_cast<int>(ProfilerCycles[n]));
            ProfilerMask = static_cast<u8>(ProfilerMask & ~(1u << n));
        }
    } else {
        CoreLog(LogDbg, "SWI 0x%X (unknown debug instruction n\xB0%i)", number, static_cast<int>(number - 0x50));
    }
    SkipInstruction();
    return 1;
}

// A debug SWI costs no cycles and never ends a step by itself: the step
// that meets it also executes the next instruction. The breakpoint is tested
// once per step, before its first instruction.
u32 CpuStepDebug() {
    const bool swiResume = SwiBreakLatch && BreakLatchAddr == CurrentInstructionAddress();
    SwiBreakLatch = 0;
    if (CheckBreakpoint()) return 0;
    SwiResumeArmed = swiResume ? 1 : 0;
    u32 c = CpuStepFast();
    while (c == 0) {
        if (!DebugSwi()) return 0;
        c = CpuStepFast();
    }
    SwiResumeArmed = 0;
    for (u32 n = 0; n < 4; ++n)
        if (ProfilerMask & (1u << n)) ProfilerCycles[n] += c;
    return c;
}

void LoopStatTick() {
    const u8 f = static_cast<u8>(LoopStatFrames + 1);
    if (f < 60 || LoopCallCount == 0) {
        LoopStatFrames = f;
        return;
    }
    CoreLog(LogDbg, "%.4f loop call per/VBlank", static_cast<double>(LoopCallCount) / f);
    LoopCallCount = 0;
    LoopStatFrames = 0;
}

void ResetDebugState() {
    BreakLatch = 0;
    SwiBreakLatch = 0;
    SwiResumeArmed = 0;
    ProfilerMask = 0;
    LoopCallCount = 0;
    LoopStatFrames = 0;
}

namespace {

// One instruction through the scheduler's event handling: the cycles an
// instruction leaves unused are used up by the next call before its
// instruction executes, and an event that has become due runs before it, as
// in the debug run loop. `elapsed` counts the machine's cycles across calls;
// a sleeping CPU or one stalled for good gives up once a frame's worth has
// passed.
u32 StepCounted(u64* elapsed) {
    bool executed = false;
    for (;;) {
        if (executed) return kStepDone;
        if (CpuCycles == 0 && TimerCountdown != 0 && LcdCountdown != 0) {
            u32 c;
            switch (PowerState) {
                case PowerNormal:
                    c = CpuStepFn();
                    if (c == 0) return kStepStopped;
                    executed = true;
                    break;
                case PowerDma: c = DmaStep(); break;
                default: c = 0xFFFFFFFF; break;  // halt, stop: only events run
            }
            CpuCycles = c;
        }
        if (!executed && *elapsed >= kFrameCycles) return kStepLimit;
        *elapsed += EventPassOnce();
    }
}

}  // namespace

u32 StepInstruction() {
    u64 elapsed = 0;
    const u32 r = StepCounted(&elapsed);
    if (r == kStepLimit) CoreLog(LogDbg, "Step stopped after a frame: no instruction ran");
    return r;
}

u32 StepOver() {
    BranchLinkSeen = 0;
    const u32 target = CurBank[15] - (InThumbState() ? 2 : 4);
    u64 elapsed = 0;
    u32 r = StepCounted(&elapsed);
    if (r == kStepDone && BranchLinkSeen) {
        while (CurrentInstructionAddress() != target) {
            if (elapsed >= kFrameCycles) {
                r = kStepLimit;
                break;
            }
            r = StepCounted(&elapsed);
            if (r != kStepDone) break;
        }
    }
    if (r == kStepLimit) CoreLog(LogDbg, "Step over stopped after a frame: the call has not returned");
    return r;
}

u32 RunToNextLine() {
    for (;;) {
        const u32 r = StepInstruction();
        if (r != kStepDone) return r;
        if (LineStarted) {
            LineStarted = 0;
            return kStepDone;
        }
    }
}
