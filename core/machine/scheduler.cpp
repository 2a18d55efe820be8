#include "core/machine/scheduler.h"

#include "core/cpu/cpu_state.h"
#include "core/cpu/arm_inline.h"
#include "core/cpu/cpu_step.h"
#include "core/cpu/thumb_inline.h"
#include "core/cpu/thumb_decode.h"
#include "core/machine/debug_exec.h"
#include "core/machine/dma.h"
#include "core/machine/irq.h"
#include "core/machine/lcd.h"
#include "core/machine/log.h"
#include "core/machine/state_check.h"
#include "core/machine/timers.h"
#include "core/machine/wait_loop.h"

SchedulerUnit Scheduler;

namespace {

SchedulerUnit& S = Scheduler;

inline u32 Min(u32 a, u32 b) { return a < b ? a : b; }

// True when the run loop may go on without an event pass.
inline bool FastMayContinue() {
    return !S.EventPassRequested && S.CpuCycles <= S.LcdCountdown && S.CpuCycles <= S.TimerCountdown;
}
inline bool DebugMayContinue() {
    return !S.EventPassRequested && S.CpuCycles < S.LcdCountdown && S.CpuCycles < S.TimerCountdown;
}

}  // namespace

void UpdateEventLimit() { S.EventLimit = S.EventPassRequested ? 0 : Min(S.LcdCountdown, S.TimerCountdown); }

void RequestEventPass() {
    S.EventPassRequested = 1;
    S.EventLimit = 0;
}

u32 EventPassOnce() {
    S.EventPassRequested = 0;
    if (S.TimerCountdown == 0) S.TimerCountdown = RunTimerEvent();
    if (S.LcdCountdown == 0) S.LcdCountdown = RunLcdEvent();
    const u32 m = Min(S.CpuCycles, Min(S.TimerCountdown, S.LcdCountdown));
    S.CpuCycles -= m;
    S.TimerCountdown -= m;
    S.LcdCountdown -= m;
    S.ElapsedCycles += m;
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
        if (TakeFrameDone()) {
            ResetIdleCountdowns();
            UpdateEventLimit();
            return true;
        }
    } while (S.CpuCycles != 0 || (debug && (S.LcdCountdown == 0 || S.TimerCountdown == 0)));
    return false;
}

// A frame whose CPU still had cycles (or slept) at the last pass starts with
// event passes; otherwise with the interrupt check alone, so that a request
// made between frames (cartridge, keypad, a register edited in the debugger,
// a loaded state) is taken before the first instruction.
bool BeginFrame(bool debug) {
    if (S.CpuCycles != 0) return EventPasses(debug);
    IrqEventPass();
    UpdateEventLimit();
    return false;
}

// The fast loops run one instruction set at a time, until the cycle count
// passes EventLimit: the smaller countdown, or 0 when an event pass is
// requested or the CPU changed state (CpuStateSwitched). The common
// instructions (arm_ops::RunInline, thumb_ops::RunInline: register
// operations and branches) run inline with the state in host registers
// (FastState). The loop is threaded code: each kind (arm_ops::InlineKind,
// thumb_ops::InlineKind) is a label that runs its instruction, fetches the
// next and jumps to that one's label (GNU computed goto). Any other
// instruction goes to its handler with the state written back first; runs
// of such instructions stay with the globals, and the state is read again
// at the next inline kind. An instruction that restarted the count (a DMA
// start, a power change) ends the loop: the count is then its cycles alone.
#define MIRELO_KINDS_1_9(X) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9)
#define MIRELO_KINDS_TENS(X, t) X(t##0) X(t##1) X(t##2) X(t##3) X(t##4) X(t##5) X(t##6) X(t##7) X(t##8) X(t##9)
#define MIRELO_ARM_KINDS(X)                                                                                 \
    MIRELO_KINDS_1_9(X) MIRELO_KINDS_TENS(X, 1) MIRELO_KINDS_TENS(X, 2) MIRELO_KINDS_TENS(X, 3)             \
    MIRELO_KINDS_TENS(X, 4) MIRELO_KINDS_TENS(X, 5) MIRELO_KINDS_TENS(X, 6) MIRELO_KINDS_TENS(X, 7)         \
    MIRELO_KINDS_TENS(X, 8) MIRELO_KINDS_TENS(X, 9) MIRELO_KINDS_TENS(X, 10) MIRELO_KINDS_TENS(X, 11)       \
    MIRELO_KINDS_TENS(X, 12) MIRELO_KINDS_TENS(X, 13) MIRELO_KINDS_TENS(X, 14) MIRELO_KINDS_TENS(X, 15)     \
    MIRELO_KINDS_TENS(X, 16) MIRELO_KINDS_TENS(X, 17) MIRELO_KINDS_TENS(X, 18) MIRELO_KINDS_TENS(X, 19)     \
    MIRELO_KINDS_TENS(X, 20) MIRELO_KINDS_TENS(X, 21) MIRELO_KINDS_TENS(X, 22)

template <bool thumb>
[[gnu::always_inline]] inline void BeginFast(FastState<thumb>& st) {
    st.Load();
    st.total = S.CpuCycles;
    st.limit = S.EventLimit;
    S.CpuCyclesRestarted = 0;
}
// The limit passed after an inline instruction (which restarts no count).
template <bool thumb>
[[gnu::always_inline]] inline void EndFast(const FastState<thumb>& st) {
    st.Store();
    S.CpuCycles = st.total;
}

// The held instruction (its condition passed, if it has one) to its
// handler, with the state written back; returns its cycles, counted.
template <bool thumb>
[[gnu::always_inline]] inline u32 RunHeldByHandler(FastState<thumb>& st) {
    st.Store();
    const u32 cycles = thumb ? ThumbDecodeTable[ThumbOpcode >> 6]() : ArmDecodeTable[ArmDecodeIndex(ArmOpcode)]();
    st.total += cycles;
    return cycles;
}
// With the state in the globals, `cycles` those of the last instruction
// (counted): the instructions that go to their handlers, until one of an
// inline kind is held (returns its kind, the state read into st) or the
// count passes the limit (returns 0, the count stored).
template <bool thumb>
[[gnu::always_inline]] inline u32 RunHandled(FastState<thumb>& st, u32 cycles) {
    while (st.total <= S.EventLimit) {
        u32 kind;
        if constexpr (thumb) {
            const u32 index = ThumbOpcode >> 6;
            kind = thumb_ops::InlineKind[index];
            if (kind == 0) {
                cycles = ThumbDecodeTable[index]();
                st.total += cycles;
                continue;
            }
        } else {
            const u32 op = ArmOpcode;
            const u32 index = arm_ops::ArmDispatchIndex(op);
            kind = arm_ops::InlineKind[index];
            if (kind == arm_ops::kConditional) {
                if (!ArmConditionTest(op >> 28, Cpsr)) {
                    ArmFetchNext();
                    cycles = SeqFetchCost;
                    st.total += cycles;
                    continue;
                }
                kind = arm_ops::InlineKind[0xE000 | (index & 0xFFF)];
            }
            if (kind == arm_ops::kNotInline) {
                cycles = ArmDecodeTable[index & 0xFFF]();
                st.total += cycles;
                continue;
            }
        }
        st.Load();
        st.limit = S.EventLimit;
        return kind;
    }
    S.CpuCycles = S.CpuCyclesRestarted ? S.CpuCycles + cycles : st.total;
    return 0;
}

// After a taken branch back by `back` bytes (the branch's address less its
// target's) over a short loop, with the state in the globals: the loop is
// offered to the wait-loop skip (wait_loop.h) unless it was found to be no
// wait in this frame. Returns the count. The fast loop first compares the
// loop with the last one found to be no wait (the common case, a short loop
// that is no wait, costs that comparison), and goes on after the call as
// after a handler. Its short branches back leave the threaded path before
// they run, for a block of their own (short_branch_back), so that no value
// is kept across the branch on the common path (the register allocator
// would otherwise keep the loop's state in memory throughout).
template <bool thumb>
[[gnu::noinline]] u32 OfferWaitLoop(u32 back, u32 total, u32 limit) {
    const WaitLoopKey key = WaitLoopKeyOf(FetchPtr, back);
    if (!WaitLoopWorthTrying(key)) return total;
    const u32 branchPc = CurBank[15] + back;
    return thumb ? TryWaitLoopSkipThumb(branchPc, key, total, limit) : TryWaitLoopSkipArm(branchPc, key, total, limit);
}
// Whether B, B<cond> and THUMB B go back over a short loop, from their
// offset fields (negative, from the end: the branch to itself is the second
// last; the offset plus one makes the last, a branch to the next
// instruction, 0), and by how many bytes.
constexpr u32 kShortArmBranches = kWaitLoopMaxArm + 2;
constexpr u32 kShortThumbBranches = kWaitLoopMaxThumb + 2;
constexpr bool ArmBranchIsShortBack(u32 op) { return ((op + 1) & 0xFFFFFF) > 0x1000001 - kShortArmBranches; }
constexpr bool ThumbCondBranchIsShortBack(u32 op) { return ((op + 1) & 0xFF) > 0x101 - kShortThumbBranches; }
constexpr bool ThumbBranchIsShortBack(u32 op) { return ((op + 1) & 0x7FF) > 0x801 - kShortThumbBranches; }
constexpr u32 ArmBranchBack(u32 op) { return ((0x1000000 - (op & 0xFFFFFF)) << 2) - 8; }
constexpr u32 ThumbCondBranchBack(u32 op) { return ((0x100 - (op & 0xFF)) << 1) - 4; }
constexpr u32 ThumbBranchBack(u32 op) { return ((0x800 - (op & 0x7FF)) << 1) - 4; }
static_assert(ArmBranchIsShortBack(0xEAFFFFFE) && ArmBranchBack(0xEAFFFFFE) == 0);  // B .
static_assert(ArmBranchIsShortBack(0xEAFFFFF7) && ArmBranchBack(0xEAFFFFF7) == 4 * (kWaitLoopMaxArm - 1));
static_assert(!ArmBranchIsShortBack(0xEAFFFFF6) && !ArmBranchIsShortBack(0xEAFFFFFF));
static_assert(ThumbCondBranchIsShortBack(0xD0FE) && ThumbCondBranchBack(0xD0FE) == 0);
static_assert(ThumbCondBranchIsShortBack(0xD0F3) && ThumbCondBranchBack(0xD0F3) == 2 * (kWaitLoopMaxThumb - 1));
static_assert(!ThumbCondBranchIsShortBack(0xD0F2) && !ThumbCondBranchIsShortBack(0xD0FF));
static_assert(ThumbBranchIsShortBack(0xE7FE) && ThumbBranchIsShortBack(0xE7F3) && !ThumbBranchIsShortBack(0xE7F2));
static_assert(!ThumbBranchIsShortBack(0xE7FF));

[[gnu::noinline]] void RunArmFast() {
    static_assert(arm_ops::kConditional == 230);
#define MIRELO_LABEL_ADDRESS(n) &&kind##n,
    static const void* const kLabels[] = {&&handler, MIRELO_ARM_KINDS(MIRELO_LABEL_ADDRESS) && conditional};
#undef MIRELO_LABEL_ADDRESS
    FastState<false> st;
    u32 cycles;
    BeginFast(st);
#define MIRELO_DISPATCH() goto* kLabels[arm_ops::InlineKind[arm_ops::ArmDispatchIndex(st.op)]]
    MIRELO_DISPATCH();
#define MIRELO_KIND(n)                                                                   \
    kind##n : if constexpr (n == arm_ops::kBranch + 1) {                                 \
        if (ArmBranchIsShortBack(st.op)) [[unlikely]]                                    \
            goto short_branch_back;                                                      \
    }                                                                                    \
    if (!arm_ops::RunInline<n>(st)) goto handler;                                        \
    if (st.total > st.limit) [[unlikely]] goto done;                                     \
    MIRELO_DISPATCH();
    MIRELO_ARM_KINDS(MIRELO_KIND)
#undef MIRELO_KIND
conditional:
    // Not AL: a failed condition is the sequential fetch alone.
    if (!ArmConditionTest(st.op >> 28, st.cpsr)) {
        st.Next();
        if (st.total > st.limit) [[unlikely]] goto done;
        MIRELO_DISPATCH();
    }
    goto* kLabels[arm_ops::InlineKind[0xE000 | ArmDecodeIndex(st.op)]];
short_branch_back: {
    const u32 back = ArmBranchBack(st.op);
    if (!arm_ops::RunInline<arm_ops::kBranch + 1>(st)) goto handler;
    if (WaitLoopKeyOf(st.fetch, back) != WaitLoops.LastRejected) [[unlikely]] {
        st.Store();
        st.total = OfferWaitLoop<false>(back, st.total, st.limit);
        cycles = 0;  // an instruction that restarted the count has counted itself there
        goto handled;
    }
    if (st.total > st.limit) [[unlikely]] goto done;
    MIRELO_DISPATCH();
}
#undef MIRELO_DISPATCH
handler:
    // The held instruction's condition has passed (or it has none).
    cycles = RunHeldByHandler(st);
handled:
    if (const u32 kind = RunHandled(st, cycles)) goto* kLabels[kind];
    return;
done:
    EndFast(st);
}

// THUMB B<cond> and B with a short offset back (a B<cond> only when its
// condition holds, checked there, for it leaves the flags).
template <ThumbForm f>
constexpr bool IsThumbBranch() {
    return (f >= ThumbForm::Beq && f <= ThumbForm::Ble) || f == ThumbForm::Branch;
}
template <ThumbForm f>
inline bool ThumbIsShortBack(u32 op) {
    return f == ThumbForm::Branch ? ThumbBranchIsShortBack(op) : ThumbCondBranchIsShortBack(op);
}

[[gnu::noinline]] void RunThumbFast() {
#define MIRELO_LABEL_ADDRESS(name) &&form##name,
    static const void* const kLabels[thumb_ops::kInlineKinds] = {
        &&handler, MIRELO_THUMB_FORMS(MIRELO_LABEL_ADDRESS)};
#undef MIRELO_LABEL_ADDRESS
    FastState<true> st;
    u32 cycles;
    BeginFast(st);
#define MIRELO_DISPATCH() goto* kLabels[thumb_ops::InlineKind[st.op >> 6]]
    MIRELO_DISPATCH();
#define MIRELO_FORM(name)                                                                      \
    form##name : if constexpr (IsThumbBranch<ThumbForm::name>()) {                             \
        if (ThumbIsShortBack<ThumbForm::name>(st.op)) [[unlikely]]                             \
            goto short_branch_back;                                                            \
    }                                                                                          \
    if (!thumb_ops::RunInline<ThumbForm::name>(st)) goto handler;                              \
    if (st.total > st.limit) [[unlikely]] goto done;                                           \
    MIRELO_DISPATCH();
    MIRELO_THUMB_FORMS(MIRELO_FORM)
#undef MIRELO_FORM
short_branch_back: {
    // The branch runs as its form does; one taken goes back to the loop.
    const u32 op = st.op;
    const u32 pc = st.regs[15];
    bool ran;
    if ((op & 0xF800) == 0xE000) {
        ran = thumb_ops::RunInline<ThumbForm::Branch>(st);
    } else {
        switch ((op >> 8) & 0xF) {
#define MIRELO_COND_CASE(name)                                                                          \
    case static_cast<u32>(ThumbForm::name) - static_cast<u32>(ThumbForm::Beq):                         \
        ran = thumb_ops::RunInline<ThumbForm::name>(st);                                               \
        break;
            MIRELO_THUMB_CONDITIONS(MIRELO_COND_CASE)
#undef MIRELO_COND_CASE
            default: __builtin_unreachable();  // conditions 14 and 15 are other forms
        }
    }
    if (!ran) goto handler;
    if (st.regs[15] != pc + 2) {  // taken
        const u32 back = (op & 0xF800) == 0xE000 ? ThumbBranchBack(op) : ThumbCondBranchBack(op);
        if (WaitLoopKeyOf(st.fetch, back) != WaitLoops.LastRejected) [[unlikely]] {
            st.Store();
            st.total = OfferWaitLoop<true>(back, st.total, st.limit);
            cycles = 0;
            goto handled;
        }
    }
    if (st.total > st.limit) [[unlikely]] goto done;
    MIRELO_DISPATCH();
}
#undef MIRELO_DISPATCH
handler:
    cycles = RunHeldByHandler(st);
handled:
    if (const u32 kind = RunHandled(st, cycles)) goto* kLabels[kind];
    return;
done:
    EndFast(st);
}
#undef MIRELO_ARM_KINDS
#undef MIRELO_KINDS_TENS
#undef MIRELO_KINDS_1_9
}  // namespace

u32 RunFrame() {
    ForgetRejectedWaitLoops();
    if (BeginFrame(false)) return 0;
    for (;;) {
        switch (S.PowerState) {
            case PowerNormal:
                if (Cpsr & kFlagT)
                    RunThumbFast();
                else
                    RunArmFast();
                break;
            case PowerDma:
                S.CpuCycles += DmaStep();
                break;
            default:  // halt, stop: the CPU sleeps, only events run
                S.CpuCycles = 0xFFFFFFFF;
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
        switch (S.PowerState) {
            case PowerNormal:
                do {
                    const u32 cycles = S.CpuStepFn();
                    if (cycles == 0) return 1;  // breakpoint: the instruction did not run
                    S.CpuCycles += cycles;
                } while (S.CpuCycles < S.EventLimit);
                break;
            case PowerDma:
                S.CpuCycles += DmaStep();
                break;
            default:
                S.CpuCycles = 0xFFFFFFFF;
                break;
        }
        if (DebugMayContinue()) {
            UpdateEventLimit();
            continue;
        }
        if (EventPasses(true)) return 0;
    }
}

u32 RunFrameDebugWith(u32 (*step)()) {
    u32 (*const modeStep)() = S.CpuStepFn;
    S.CpuStepFn = step;
    const u32 result = RunFrameDebug();
    S.CpuStepFn = modeStep;
    return result;
}

u32 StepOneInstruction(u64* elapsed) {
    bool executed = false;
    for (;;) {
        if (executed) return kStepDone;
        if (S.CpuCycles == 0 && S.TimerCountdown != 0 && S.LcdCountdown != 0) {
            u32 c;
            switch (S.PowerState) {
                case PowerNormal:
                    c = S.CpuStepFn();
                    if (c == 0) return kStepStopped;
                    executed = true;
                    break;
                case PowerDma: c = DmaStep(); break;
                default: c = 0xFFFFFFFF; break;  // halt, stop: only events run
            }
            S.CpuCycles = c;
        }
        if (!executed && *elapsed >= kFrameCycles) return kStepLimit;
        *elapsed += EventPassOnce();
    }
}

void SetEventMask(u8 code) {
    switch (code) {
        case kMaskCpuRuns:
            S.EventMask = static_cast<u8>((S.EventMask | EventCpu) & ~EventDma);
            S.CpuCycles = 0;
            S.CpuCyclesRestarted = 1;
            break;
        case kMaskDmaRuns:
            S.EventMask = static_cast<u8>((S.EventMask | EventDma) & ~EventCpu);
            S.CpuCycles = 0;
            S.CpuCyclesRestarted = 1;
            break;
        case kMaskTimersRun:
            S.EventMask |= EventTimers;
            S.TimerCountdown = 0;
            break;
        case kMaskTimersStop:
        case kMaskDmaStops:
        case kMaskCpuStops:
            S.EventMask &= code;
            break;
        default:
            return;
    }
    // A power change or a due timer event must be seen before the next
    // instruction, also when it happens inside one.
    RequestEventPass();
}

void ScheduleTimerEvent(u32 cycles) {
    S.EventMask |= EventTimers;
    S.TimerCountdown = cycles;
    RequestEventPass();
}

u32 CyclesToNextEvent() {
    u32 best = 0xFFFFFFFF;
    auto consider = [&](u32 v) {
        if (v != 0 && v < best) best = v;
    };
    if (S.EventMask == 0) return 0xFFFFFFFF;
    if (S.EventMask & (EventCpu | EventDma)) consider(S.CpuCycles);
    if (S.EventMask & EventTimers) consider(S.TimerCountdown);
    consider(S.LcdCountdown);
    return best;
}

void ResetIdleCountdowns() {
    switch (S.EventMask) {
        case 0:
            S.CpuCycles = 0xFFFFFFFF;
            S.TimerCountdown = 0xFFFFFFFF;
            break;
        case EventCpu:
        case EventDma:
            S.TimerCountdown = 0xFFFFFFFF;
            break;
        case EventTimers:
            S.CpuCycles = 0xFFFFFFFF;
            break;
        default:
            break;
    }
}

void SelectRunLoops(bool debug) {
    S.RunFrameFn = debug ? RunFrameDebug : RunFrame;
    S.CpuStepFn = debug ? CpuStepDebug : CpuStepFast;
}

void ResetScheduler() {
    S.EventMask = EventCpu;
    S.CpuCycles = 0;
    S.TimerCountdown = 0;
    S.LcdCountdown = 0;
    S.EventPassRequested = 0;
    S.CpuCyclesRestarted = 0;
    S.PowerState = PowerNormal;
    S.PrevPowerState = PowerNormal;
    S.ElapsedCycles = 0;
    UpdateEventLimit();
}

// ---- Power state ----

namespace {
void LogPowerState() {
    static constexpr const char* kNames[4] = {"CPU: pwr normal", "CPU: pwr halt", "CPU: pwr stop", "CPU: pwr dma"};
    CoreLog(LogPwr, "%s", kNames[S.PowerState & 3]);
}

bool AnyDmaActive() {
    for (u32 ch = 0; ch < 4; ++ch)
        if (DmaChannelActive(ch)) return true;
    return false;
}
}  // namespace

void SetPowerState(u32 state) {
    const u32 old = S.PowerState;
    if (state == old) return;
    if (old == PowerDma) {
        // A channel that ends asks for normal; the CPU returns to the state
        // it was in before the transfer (a halt stays a halt unless a request
        // woke it, which the interrupt unit records), and only once the last
        // channel has ended. A halt or stop asked for during the transfer
        // (a transfer that writes HALTCNT) follows it.
        if (state != PowerNormal) S.PrevPowerState = state;
        if (AnyDmaActive()) return;
        if (S.PrevPowerState == PowerNormal)
            ResumeCpu();
        else
            StopDmaEvents();
        S.PowerState = S.PrevPowerState;
        LogPowerState();
        // Requests that arrived during the transfer, or that end the restored
        // sleep, are checked now.
        DispatchIrq();
        return;
    }
    if (state == PowerDma) {
        S.PrevPowerState = old;
        StallCpuForDma();
    } else if (old == PowerNormal) {
        SleepCpu();  // halt or stop
    } else if (state == PowerNormal) {
        ResumeCpu();
    }
    S.PowerState = state;
    LogPowerState();
}

void WakeAfterDma() { S.PrevPowerState = PowerNormal; }

// ---- Savestate blocks ----

void SaveSchedulerState(u8* block) {
    StoreLe32(block + 0, S.CpuCycles);
    StoreLe32(block + 4, S.TimerCountdown);
    StoreLe32(block + 8, S.LcdCountdown);
    block[12] = S.EventMask;
}

bool CheckSchedulerState(const u8* block, std::string* why) {
    const u32 lcd = LoadLe32(block + 8);
    if (lcd > kLcdLineCycles) return RefuseState(why, "LCD countdown %u (at most a line, %u cycles)", lcd, kLcdLineCycles);
    if (block[12] & ~(EventCpu | EventDma | EventTimers)) return RefuseState(why, "event mask 0x%02X", block[12]);
    return true;
}

void LoadSchedulerState(const u8* block) {
    S.CpuCycles = LoadLe32(block + 0);
    S.TimerCountdown = LoadLe32(block + 4);
    S.LcdCountdown = LoadLe32(block + 8);
    S.EventMask = block[12];
    S.EventPassRequested = 0;
    UpdateEventLimit();
}

void SavePowerState(u8* block) {
    StoreLe32(block + 0, S.PowerState);
    StoreLe32(block + 4, S.PrevPowerState);
}

bool CheckPowerState(const u8* block, std::string* why) {
    const u32 power = LoadLe32(block + 0), previous = LoadLe32(block + 4);
    if (power > PowerDma) return RefuseState(why, "power state %u (0 to %u)", power, PowerDma);
    if (previous >= PowerDma) return RefuseState(why, "power state after DMA %u (0 to %u)", previous, PowerDma - 1);
    return true;
}

void LoadPowerState(const u8* block) {
    S.PowerState = LoadLe32(block + 0);
    S.PrevPowerState = LoadLe32(block + 4);
}

bool PowerStateStallsForDma(const u8* block) { return LoadLe32(block + 0) == PowerDma; }
