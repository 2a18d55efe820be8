#include "core/machine/timers.h"

#include "core/machine/state_check.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "core/machine/io.h"
#include "core/machine/irq.h"
#include "core/machine/scheduler.h"
#include "core/machine/sound_fifo.h"

TimerUnit Timers;
const u32 PrescalerTable[4] = {1, 64, 256, 1024};

namespace {


// The longest period: prescaler 1024 with reload 0.
constexpr u32 kMaxPeriod = 1024u * 0x10000u;

inline u16 CntH(u32 n) { return IoGet16(TimerCntHOffset(n)); }
inline u16 Storage(u32 n) { return IoGet16(TimerCntLOffset(n)); }
inline void SetStorage(u32 n, u16 v) { IoSet16(TimerCntLOffset(n), v); }

inline bool CountsDown(u32 n) {
    return (Timers.State & TimerEnableBit(n)) && !(Timers.State & TimerCountUpBit(n));
}
inline bool CountsUp(u32 n) { return n != 0 && (Timers.State & TimerEnableBit(n)) && (Timers.State & TimerCountUpBit(n)); }

// The step from the last timer event to the next: the nearest overflow of
// a timer that counts down. (A timer that counts up keeps the countdown it
// had when it counted down; that is no overflow.)
u32 NextStep() {
    u32 step = kTimerStopped;
    for (u32 n = 0; n < 4; ++n)
        if (CountsDown(n) && Timers.Remaining[n] < step) step = Timers.Remaining[n];
    return step;
}

// Cycles since the last timer event, whose time the countdowns are kept
// from. Time within the current scheduler pass is not seen: the timers see
// a write at the last event pass.
u32 SinceLastEvent() {
    if (!TimerEventsRun() || Timers.Step >= kTimerStopped) return 0;
    const u32 countdown = TimerEventCountdown();
    return countdown < Timers.Step ? Timers.Step - countdown : 0;
}

// The count of a timer that counts down: its reload plus the prescaler
// periods since its last overflow.
u16 CountDownValue(u32 n) {
    const u32 p = Timers.Prescaler[n];
    return static_cast<u16>(0x10000u - Timers.Remaining[n] / p + SinceLastEvent() / p);
}

// After a write: the next timer event is the nearest countdown again, told
// from the last timer event. (With nothing left counting down, the event
// that is due runs TimerIdle.)
void Reschedule(u32 since) {
    if (Timers.TickFn == TimerIdle) return;
    const u32 step = NextStep();
    const bool running = TimerEventsRun();
    const u32 countdown = step - since;
    if (running && step == Timers.Step && countdown == TimerEventCountdown()) return;
    Timers.Step = step;
    ScheduleTimerEvent(countdown);
}

// The register shows the counter of a timer that counts up, otherwise the
// reload that was written; a read replaces that by the count.
void ShowRegister(u32 n) { SetStorage(n, CountsUp(n) ? Timers.Count[n] : Timers.Latch[n]); }

void Overflow(u32 n) {
    if (CntH(n) & kTimerIrq) RaiseIrq(static_cast<u16>(IrqTimer0 << n));
    if (n == 0) SoundTimerTick();
    if (n < 3) Timers.Carry[n] = 1;
}

// The tick for one running set: Down holds bit n for each timer n that
// counts down, Up bit n for each timer n that counts up and runs.
template <u32 Down, u32 Up>
void TimerTick() {
    for (u32 n = 0; n < 4; ++n)
        if (Down & (1u << n)) Timers.Remaining[n] -= Timers.Step;
    bool overflowed = false;
    for (u32 n = 0; n < 4; ++n) {
        if ((Down & (1u << n)) && Timers.Remaining[n] == 0) {
            Overflow(n);
            Timers.Remaining[n] = Timers.Period[n];
            overflowed = true;
        }
    }
    // Overflows ripple through a chain of counting-up timers in one tick.
    for (u32 n = 1; n < 4; ++n) {
        if (!(Up & (1u << n)) || !Timers.Carry[n - 1]) continue;
        if (Timers.Count[n] == 0xFFFF) {
            Timers.Count[n] = Timers.Reload[n];
            if (CntH(n) & kTimerIrq) RaiseIrq(static_cast<u16>(IrqTimer0 << n));
            if (n < 3) Timers.Carry[n] = 1;
        } else {
            Timers.Count[n] = static_cast<u16>(Timers.Count[n] + 1);
        }
        Timers.Carry[n - 1] = 0;
        SetStorage(n, Timers.Count[n]);
    }
    if (overflowed) Timers.Step = NextStep();
}

// The running set of a state: a timer that counts up runs only while its
// predecessor runs. States with bit 3 or with a count-up bit but no enable
// bit do not occur; nothing runs in them.
struct RunningSet {
    u32 down;
    u32 up;
};
constexpr RunningSet RunningSetOf(u32 state) {
    if (state & 0x08) return {0, 0};
    for (u32 n = 1; n < 4; ++n)
        if ((state & TimerCountUpBit(n)) && !(state & TimerEnableBit(n))) return {0, 0};
    RunningSet set{0, 0};
    bool previousRuns = false;
    for (u32 n = 0; n < 4; ++n) {
        bool runs = false;
        if (state & TimerEnableBit(n)) {
            if (state & TimerCountUpBit(n)) {
                runs = previousRuns;
                if (runs) set.up |= 1u << n;
            } else {
                runs = true;
                set.down |= 1u << n;
            }
        }
        previousRuns = runs;
    }
    return set;
}

using TickFn = void (*)();
template <std::size_t... I>
constexpr std::array<TickFn, 128> MakeTicks(std::index_sequence<I...>) {
    // Index: down set (bits 0-3) * 8 + up set of timers 1-3 (bits 1-3) / 2.
    return {(I == 0 ? TimerIdle : TimerTick<I / 8, (I % 8) * 2>)...};
}
constexpr std::array<TickFn, 128> kTicks = MakeTicks(std::make_index_sequence<128>{});

// The tick routine of every state.
template <std::size_t... I>
constexpr std::array<TickFn, 256> MakeTickTable(std::index_sequence<I...>) {
    return {(RunningSetOf(I).down == 0 ? TimerIdle : kTicks[RunningSetOf(I).down * 8 + RunningSetOf(I).up / 2])...};
}
constexpr std::array<TickFn, 256> kTickTable = MakeTickTable(std::make_index_sequence<256>{});

}  // namespace

TimerTickRoutine TimerTickFor(u32 state) { return kTickTable[state & 0xFF]; }

void TimerInit() { TimerReset(); }

void TimerReset() { Timers = TimerUnit{}; }

u32 RunTimerEvent() {
    for (u32 n = 0; n < 4; ++n)
        if (CountsDown(n) && static_cast<s32>(Timers.Remaining[n] - Timers.Step) < 0) Timers.Step = Timers.Remaining[n];
    Timers.TickFn();
    return Timers.Step;
}

// No timer runs: no timer event until one starts.
void TimerIdle() {
    Timers.Step = 0xFFFFFFFF;
    StopTimerEvents();
}

// A timer that starts counts a whole period before its first overflow. A
// write to a running timer that leaves it enabled does not restart it: a new
// reload applies at the next overflow, a new prescaler from now on, and a
// switch between counting down and counting up keeps the count.
void TimerWriteControl(u32 n) {
    const u16 control = CntH(n);
    const u32 enable = TimerEnableBit(n);
    const u32 up = TimerCountUpBit(n);
    const bool wasRunning = (Timers.State & enable) != 0;
    const bool wasDown = CountsDown(n);
    const u32 since = SinceLastEvent();
    const u16 count = wasDown ? CountDownValue(n) : Timers.Count[n];
    if (control & kTimerEnable) {
        const bool countsUp = n != 0 && (control & kTimerCountUp);
        const u32 p = PrescalerTable[control & 3];
        Timers.Reload[n] = Timers.Latch[n];
        if (countsUp) {
            // The counter loads the reload when the timer starts; a running
            // timer keeps counting from where it is.
            if (!wasRunning)
                Timers.Count[n] = Timers.Reload[n];
            else if (wasDown)
                Timers.Count[n] = count;
            Timers.State |= up;
        } else {
            // A new countdown from the count there is; a timer that starts
            // counts its whole period.
            const bool newCountdown = !wasRunning || !wasDown || p != Timers.Prescaler[n];
            Timers.Prescaler[n] = p;
            Timers.Period[n] = p * (0x10000u - Timers.Reload[n]);
            if (newCountdown) {
                const u32 left = wasRunning ? p * (0x10000u - count) : Timers.Period[n];
                Timers.Remaining[n] = left + since;
            }
            Timers.State &= ~up;
        }
        Timers.State |= enable;
        if (n == 0) {
            const u32 rate = TimerSoundRate();
            FifoASetRate(rate);
            FifoBSetRate(rate);
        }
    } else {
        // A stopped timer keeps the count it had.
        if (wasRunning) Timers.Count[n] = count;
        Timers.Period[n] = Timers.Remaining[n] = kTimerStopped;
        Timers.State &= ~(enable | up);
    }
    Timers.TickFn = TimerTickFor(Timers.State);
    Reschedule(since);
    ShowRegister(n);
}

void TimerReadCounter(u32 n) { SetStorage(n, CountsDown(n) ? CountDownValue(n) : Timers.Count[n]); }

u32 TimerSoundRate() { return 16776000u / Timers.Prescaler[0] / (0x10000u - Timers.Reload[0]); }

template <u32 N>
void TimerReloadHook() {
    Timers.Latch[N] = Storage(N);
    TimerWriteControl(N);
}
template <u32 N>
void TimerControlHook() {
    TimerWriteControl(N);
}
template <u32 N>
void TimerCounterReadHook() {
    TimerReadCounter(N);
}

#define MIRELO_TIMER_HOOKS(n)                \
    template void TimerReloadHook<n>();      \
    template void TimerControlHook<n>();     \
    template void TimerCounterReadHook<n>();
MIRELO_TIMER_HOOKS(0)
MIRELO_TIMER_HOOKS(1)
MIRELO_TIMER_HOOKS(2)
MIRELO_TIMER_HOOKS(3)
#undef MIRELO_TIMER_HOOKS

void TimerSaveState(u8* block) {
    std::memset(block, 0, kTimerStateSize);
    for (u32 n = 0; n < 4; ++n) {
        StoreLe16(block + 2 * n, Timers.Reload[n]);
        StoreLe32(block + 11 + 4 * n, Timers.Prescaler[n]);
        StoreLe32(block + 27 + 4 * n, Timers.Period[n]);
        StoreLe32(block + 47 + 4 * n, Timers.Remaining[n]);
    }
    for (u32 n = 0; n < 3; ++n) block[8 + n] = Timers.Carry[n];
    StoreLe32(block + 63, Timers.State);
}

bool TimerCheckState(const u8* block, std::string* why) {
    for (u32 n = 0; n < 4; ++n) {
        const u32 p = LoadLe32(block + 11 + 4 * n);
        if (p != 1 && p != 64 && p != 256 && p != 1024)
            return RefuseState(why, "timer %u prescaler %u (1, 64, 256 or 1024)", n, p);
        const u32 period = LoadLe32(block + 27 + 4 * n);
        if (period == 0 || (period > kMaxPeriod && period != kTimerStopped))
            return RefuseState(why, "timer %u period %u", n, period);
        // A countdown of 0 at rest would stop the scheduler on one instant.
        const u32 remaining = LoadLe32(block + 47 + 4 * n);
        if (remaining == 0 || remaining > kTimerStopped)
            return RefuseState(why, "timer %u countdown %u", n, remaining);
    }
    for (u32 n = 0; n < 3; ++n)
        if (block[8 + n] > 1) return RefuseState(why, "timer %u carry flag %u (0 or 1)", n, block[8 + n]);
    const u32 state = LoadLe32(block + 63);
    if (state > 0xFF || (state & 0x08)) return RefuseState(why, "tick routine bits 0x%X", state);
    for (u32 n = 1; n < 4; ++n)
        if ((state & TimerCountUpBit(n)) && !(state & TimerEnableBit(n)))
            return RefuseState(why, "tick routine bits 0x%X: timer %u counts up but is stopped", state, n);
    return true;
}

void TimerLoadState(const u8* block) {
    for (u32 n = 0; n < 4; ++n) {
        Timers.Reload[n] = LoadLe16(block + 2 * n);
        Timers.Prescaler[n] = LoadLe32(block + 11 + 4 * n);
        Timers.Period[n] = LoadLe32(block + 27 + 4 * n);
        Timers.Remaining[n] = LoadLe32(block + 47 + 4 * n);
    }
    for (u32 n = 0; n < 3; ++n) Timers.Carry[n] = block[8 + n];
    Timers.State = LoadLe32(block + 63);
    Timers.TickFn = TimerTickFor(Timers.State);
    // The step is rebuilt as the last timer event left it; a machine whose
    // timers were idle before the load would otherwise keep the idle step
    // and never tick the loaded timers.
    Timers.Step = Timers.TickFn == TimerIdle ? 0xFFFFFFFF : NextStep();
    // The registers (loaded before this block) show a counting-up timer's
    // counter and otherwise the reload or the last count read. An enabled
    // timer's written reload is the one it took at its enable.
    for (u32 n = 0; n < 4; ++n) {
        Timers.Count[n] = Storage(n);
        Timers.Latch[n] = (Timers.State & TimerEnableBit(n)) ? Timers.Reload[n] : Storage(n);
    }
}
