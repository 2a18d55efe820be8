/*
 * Executes the program one instruction at a time under debugger control. CpuStepDebug tests the PC
 * breakpoint, then calls CpuStepFast; a zero result hands the held SWI to DebugSwi, and this
 * repeats until an instruction returns cycles or a stop is due. A stop records its address in the
 * shared DebugExec state, which the next step compares with its own address to tell whether it is
 * resuming.
 */
#include "core/machine/debug_exec.h"

#include <cstring>

#include "core/cpu/cpu_state.h"
#include "core/cpu/cpu_step.h"
#include "core/machine/lcd.h"
#include "core/machine/log.h"
#include "core/machine/memory.h"

DebugExecUnit DebugExec;

namespace {

DebugExecUnit& D = DebugExec;

void SkipInstruction() {
    if (InThumbState())
        ThumbFetchNext();
    else
        ArmFetchNext();
}

// Thumb keeps the number in the low byte, ARM in bits 16-23 here: 0xDF55 and 0xEF550000 both give
// 0x55.
u32 DebugSwiNumber() { return InThumbState() ? (HeldOpcode() & 0xFF) : ((HeldOpcode() >> 16) & 0xFF); }

void LatchStop(bool numbered) {
    D.BreakLatch = 1;
    D.SwiBreakLatch = numbered ? 1 : 0;
    D.BreakLatchAddr = CurrentInstructionAddress();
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
    // Worked out before the latch is cleared: a latch serves one step, so coming back to this
    // address later stops again.
    const bool resuming = D.BreakLatch && D.BreakLatchAddr == addr;
    D.BreakLatch = 0;
    if (D.BreakpointAddr == kNoBreakpoint || addr != D.BreakpointAddr || resuming) return 0;
    LatchStop(false);
    CoreLog(LogDbg, "BreakPoint");
    return 1;
}

u8 DebugSwi() {
    const bool resuming = D.SwiResumeArmed;
    D.SwiResumeArmed = 0;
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
        D.LoopCallCount = static_cast<u16>(D.LoopCallCount + 1);
    } else if (number >= 0x58 && number <= 0x5F) {
        // Each profiler has an even start number and the odd stop number after it: 0x5A and 0x5B
        // both give n = 1.
        const u32 n = (number - 0x58) >> 1;
        if ((number & 1) == 0) {
            D.ProfilerCycles[n] = 0;
            D.ProfilerMask = static_cast<u8>(D.ProfilerMask | (1u << n));
        } else {
            CoreLog(LogDbg, "Profiling %u length %i cycles", n, static_cast<int>(D.ProfilerCycles[n]));
            D.ProfilerMask = static_cast<u8>(D.ProfilerMask & ~(1u << n));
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
    // Read before CheckBreakpoint, which can rewrite the latches. With the PC breakpoint on a
    // numbered SWI, the PC stop comes first, resuming stops at the SWI, and the next resume passes
    // both.
    const bool swiResume = D.SwiBreakLatch && D.BreakLatchAddr == CurrentInstructionAddress();
    D.SwiBreakLatch = 0;
    if (CheckBreakpoint()) return 0;
    D.SwiResumeArmed = swiResume ? 1 : 0;
    u32 c = CpuStepFast();
    while (c == 0) {
        if (!DebugSwi()) return 0;
        c = CpuStepFast();
    }
    D.SwiResumeArmed = 0;
    // Any debug SWI of this step has already run, so the instruction after a start SWI is counted
    // and the one after a stop SWI is not.
    for (u32 n = 0; n < 4; ++n)
        if (D.ProfilerMask & (1u << n)) D.ProfilerCycles[n] += c;
    return c;
}

void LoopStatTick() {
    const u8 f = static_cast<u8>(D.LoopStatFrames + 1);
    // Without calls the window stays open past 60 frames, so the average divides by f: 120 calls
    // in 60 frames print 2.0000.
    if (f < 60 || D.LoopCallCount == 0) {
        D.LoopStatFrames = f;
        return;
    }
    CoreLog(LogDbg, "%.4f loop call per/VBlank", static_cast<double>(D.LoopCallCount) / f);
    D.LoopCallCount = 0;
    D.LoopStatFrames = 0;
}

void ResetDebugState() {
    D.BreakLatch = 0;
    D.SwiBreakLatch = 0;
    D.SwiResumeArmed = 0;
    D.ProfilerMask = 0;
    D.LoopCallCount = 0;
    D.LoopStatFrames = 0;
}

void SetDebugSwis(bool on) { D.SwisEnabled = on ? 1 : 0; }
bool DebugSwisEnabled() { return D.SwisEnabled != 0; }
void SetBreakpoint(u32 address) { D.BreakpointAddr = address; }
u32 Breakpoint() { return D.BreakpointAddr; }

u32 StepInstruction() {
    u64 elapsed = 0;
    const u32 r = StepOneInstruction(&elapsed);
    if (r == kStepLimit) CoreLog(LogDbg, "Step stopped after a frame: no instruction ran");
    return r;
}

u32 StepOver() {
    ClearBranchLinkSeen();
    const u32 target = CpuPc() - (InThumbState() ? 2 : 4);
    u64 elapsed = 0;
    u32 r = StepOneInstruction(&elapsed);
    if (r == kStepDone && BranchLinkWasSeen()) {
        while (CurrentInstructionAddress() != target) {
            // elapsed carries over from step to step, so the whole call shares one frame's budget
            // and a routine that does not return ends with kStepLimit.
            if (elapsed >= kFrameCycles) {
                r = kStepLimit;
                break;
            }
            r = StepOneInstruction(&elapsed);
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
        if (TakeLineStarted()) return kStepDone;
    }
}
