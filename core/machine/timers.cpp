#include "core/machine/timers.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "core/machine/io.h"
#include "core/machine/irq.h"
#include "core/machine/scheduler.h"
#include "core/machine/sound_fifo.h"

u16 TimerReload[4];
u32 TimerPrescaler[4] = {1, 1, 1, 1};
u32 TimerPeriod[4] = {kTimerStopped, kTimerStopped, kTimerStopped, kTimerStopped};
u32 TimerRemaining[4] = {kTimerStopped, kTimerStopped, kTimerStopped, kTimerStopped};
u8 TimerCarry[3];
u32 TimerStep = kTimerStopped;
u32 TimerState;
void (*TimerTickTable[256])();
const u32 PrescalerTable[4] = {1, 64, 256, 1024};
u16 TimerLatch[4];
u16 TimerCount[4];

namespace {

constexpr u16 kCntCountUp = 0x0004;
constexpr u16 kCntIrq = 0x0040;
constexpr u16 kCntEnable = 0x0080;

// The longest period: prescaler 1024 with reload 0.
constexpr u32 kMaxPeriod = 1024u * 0x10000u;

inline u16 CntH(u32 n) { return IoGet16(TimerCntHOffset(n)); }
inline u16 Storage(u32 n) { return IoGet16(TimerCntLOffset(n)); }
inline void SetStorage(u32 n, u16 v) { IoSet16(TimerCntLOffset(n), v); }

inline bool CountsDown(u32 n) {
    return (TimerState & TimerEnableBit(n)) && !(TimerState & TimerCountUpBit(n));
}
inline bool CountsUp(u32 n) { return n != 0 && (TimerState & TimerEnableBit(n)) && (TimerState & TimerCountUpBit(n)); }

// The step to the next overflow: the shortest period, limited by every
// countdown (compared by the sign of the difference, as the run loops do).
u32 NextStep() {
    u32 step = TimerPeriod[0];
    for (u32 n = 1; n < 4; ++n)
        if (TimerPeriod[n] < step) step = TimerPeriod[n];
    for (u32 n = 0; n < 4; ++n)
        if (static_cast<s32>(TimerRemaining[n] - step) < 0) step = TimerRemaining[n];
    return step;
}

// The count of a timer that counts down: its reload plus the prescaler
// periods since its last overflow. Time within the current scheduler pass
// is not seen: the count advances at event passes.
u16 CountDownValue(u32 n) {
    const u32 p = TimerPrescaler[n];
    return static_cast<u16>(0x10000u - TimerRemaining[n] / p + (TimerStep - TimerCountdown) / p);
}

// The register shows the counter of a timer that counts up, otherwise the
// reload that was written; a read replaces that by the count.
void ShowRegister(u32 n) { SetStorage(n, CountsUp(n) ? TimerCount[n] : TimerLatch[n]); }

void Overflow(u32 n) {
    if (CntH(n) & kCntIrq) RaiseIrq(static_cast<u16>(IrqTimer0 << n));
    if (n == 0) SoundTimerTick();
    if (n < 3) TimerCarry[n] = 1;
}

// The tick for one running set: Down holds bit n for each timer n that
// counts down, Up bit n for each timer n that counts up and runs.
template <u32 Down, u32 Up>
void TimerTick() {
    for (u32 n = 0; n < 4; ++n)
        if (Down & (1u << n)) TimerRemaining[n] -= TimerStep;
    bool overflowed = false;
    for (u32 n = 0; n < 4; ++n) {
        if ((Down & (1u << n)) && TimerRemaining[n] == 0) {
            Overflow(n);
            TimerRemaining[n] = TimerPeriod[n];
            overflowed = true;
        }
    }
    // Overflows ripple through a chain of counting-up timers in one tick.
    for (u32 n = 1; n < 4; ++n) {
        if (!(Up & (1u << n)) || !TimerCarry[n - 1]) continue;
        if (TimerCount[n] == 0xFFFF) {
            TimerCount[n] = TimerReload[n];
            if (CntH(n) & kCntIrq) RaiseIrq(static_cast<u16>(IrqTimer0 << n));
            if (n < 3) TimerCarry[n] = 1;
        } else {
            TimerCount[n] = static_cast<u16>(TimerCount[n] + 1);
        }
        TimerCarry[n - 1] = 0;
        SetStorage(n, TimerCount[n]);
    }
    if (overflowed) TimerStep = NextStep();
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

}  // namespace

void TimerInitTickTable() {
    for (u32 state = 0; state < 256; ++state) {
        const RunningSet set = RunningSetOf(state);
        TimerTickTable[state] = set.down == 0 ? TimerIdle : kTicks[set.down * 8 + set.up / 2];
    }
}

void TimerInit() {
    TimerInitTickTable();
    TimerReset();
}

void TimerReset() {
    for (u32 n = 0; n < 4; ++n) {
        TimerReload[n] = 0;
        TimerPrescaler[n] = 1;
        TimerPeriod[n] = kTimerStopped;
        TimerRemaining[n] = kTimerStopped;
        TimerLatch[n] = 0;
        TimerCount[n] = 0;
    }
    std::memset(TimerCarry, 0, sizeof TimerCarry);
    TimerStep = kTimerStopped;
    TimerState = 0;
    TimerTickFn = TimerIdle;
}

// No timer runs: no timer event until one starts.
void TimerIdle() {
    TimerStep = 0xFFFFFFFF;
    SetEventMask(0xFB);
}

void TimerWriteControl(u32 n) {
    const u16 control = CntH(n);
    const u32 enable = TimerEnableBit(n);
    const u32 up = TimerCountUpBit(n);
    const bool wasDown = CountsDown(n);
    const bool wasUp = CountsUp(n);
    const u16 before = wasDown ? CountDownValue(n) : TimerCount[n];
    if (control & kCntEnable) {
        TimerReload[n] = TimerLatch[n];
        if (n == 0 || !(control & kCntCountUp)) {
            const u32 p = PrescalerTable[control & 3];
            TimerPrescaler[n] = p;
            TimerPeriod[n] = TimerRemaining[n] = p * (0x10000u - TimerReload[n]);
            TimerStep = TimerPeriod[0];
            for (u32 k = 1; k < 4; ++k)
                if (TimerPeriod[k] < TimerStep) TimerStep = TimerPeriod[k];
            TimerState &= ~up;
        } else {
            // The counter loads the reload when the timer starts; a running
            // timer keeps counting from where it is.
            if (!wasDown && !wasUp) TimerCount[n] = TimerReload[n];
            else if (wasDown) TimerCount[n] = before;
            TimerState |= up;
        }
        TimerState |= enable;
        // The forced timer event applies the new step at once.
        SetEventMask(4);
        if (n == 0) {
            const u32 rate = TimerSoundRate();
            FifoASetRate(rate);
            FifoBSetRate(rate);
        }
    } else {
        // A stopped timer keeps the count it had.
        if (wasDown || wasUp) TimerCount[n] = before;
        TimerPeriod[n] = TimerRemaining[n] = kTimerStopped;
        TimerState &= ~(enable | up);
    }
    TimerTickFn = TimerTickTable[TimerState];
    ShowRegister(n);
}

void TimerReadCounter(u32 n) { SetStorage(n, CountsDown(n) ? CountDownValue(n) : TimerCount[n]); }

u32 TimerSoundRate() { return 16776000u / TimerPrescaler[0] / (0x10000u - TimerReload[0]); }

namespace {
template <u32 N>
void ReloadHook() {
    TimerLatch[N] = Storage(N);
    TimerWriteControl(N);
}
template <u32 N>
void ControlHook() {
    TimerWriteControl(N);
}
template <u32 N>
void CounterReadHook() {
    TimerReadCounter(N);
}
}  // namespace

void (*const TimerReloadHook[4])() = {ReloadHook<0>, ReloadHook<1>, ReloadHook<2>, ReloadHook<3>};
void (*const TimerControlHook[4])() = {ControlHook<0>, ControlHook<1>, ControlHook<2>, ControlHook<3>};
void (*const TimerCounterReadHook[4])() = {CounterReadHook<0>, CounterReadHook<1>, CounterReadHook<2>,
                                           CounterReadHook<3>};

void TimerSaveState(u8* block) {
    std::memset(block, 0, kTimerStateSize);
    for (u32 n = 0; n < 4; ++n) {
        StoreLe16(block + 2 * n, TimerReload[n]);
        StoreLe32(block + 11 + 4 * n, TimerPrescaler[n]);
        StoreLe32(block + 27 + 4 * n, TimerPeriod[n]);
        StoreLe32(block + 47 + 4 * n, TimerRemaining[n]);
    }
    for (u32 n = 0; n < 3; ++n) block[8 + n] = TimerCarry[n];
    StoreLe32(block + 63, TimerState);
}

bool TimerCheckState(const u8* block) {
    for (u32 n = 0; n < 4; ++n) {
        const u32 p = LoadLe32(block + 11 + 4 * n);
        if (p != 1 && p != 64 && p != 256 && p != 1024) return false;
        const u32 period = LoadLe32(block + 27 + 4 * n);
        if (period == 0 || (period > kMaxPeriod && period != kTimerStopped)) return false;
        // A countdown of 0 at rest would stop the scheduler on one instant.
        const u32 remaining = LoadLe32(block + 47 + 4 * n);
        if (remaining == 0 || remaining > kTimerStopped) return false;
    }
    for (u32 n = 0; n < 3; ++n)
        if (block[8 + n] > 1) return false;
    const u32 state = LoadLe32(block + 63);
    if (state > 0xFF || (state & 0x08)) return false;
    for (u32 n = 1; n < 4; ++n)
        if ((state & TimerCountUpBit(n)) && !(state & TimerEnableBit(n))) return false;
    return true;
}

void TimerLoadState(const u8* block) {
    for (u32 n = 0; n < 4; ++n) {
        TimerReload[n] = LoadLe16(block + 2 * n);
        TimerPrescaler[n] = LoadLe32(block + 11 + 4 * n);
        TimerPeriod[n] = LoadLe32(block + 27 + 4 * n);
        TimerRemaining[n] = LoadLe32(block + 47 + 4 * n);
    }
    for (u32 n = 0; n < 3; ++n) TimerCarry[n] = block[8 + n];
    TimerState = LoadLe32(block + 63);
    TimerTickFn = TimerTickTable[TimerState];
    // The step is rebuilt as the last timer event left it; a machine whose
    // timers were idle before the load would otherwise keep the idle step
    // and never tick the loaded timers.
    TimerStep = TimerTickFn == TimerIdle ? 0xFFFFFFFF : NextStep();
    // The registers (loaded before this block) show a counting-up timer's
    // counter and otherwise the reload or the last count read. An enabled
    // timer's written reload is the one it took at its enable.
    for (u32 n = 0; n < 4; ++n) {
        TimerCount[n] = Storage(n);
        TimerLatch[n] = (TimerState & TimerEnableBit(n)) ? TimerReload[n] : Storage(n);
    }
}
