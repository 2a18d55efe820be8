#include "core/machine/dma.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/machine/backup.h"
#include "core/machine/io.h"
#include "core/machine/irq.h"
#include "core/machine/log.h"
#include "core/machine/memory.h"
#include "core/machine/renderer.h"
#include "core/machine/scheduler.h"
#include "core/machine/state_check.h"

DmaUnit Dma;

namespace {

constexpr u16 kCntStartMask = kDmaEnable | kDmaTimingCapture;  // enable and start timing

constexpr u32 kSadMask[4] = {0x07FFFFFF, 0x0FFFFFFF, 0x0FFFFFFF, 0x0FFFFFFF};
constexpr u32 kDadMask[4] = {0x07FFFFFF, 0x07FFFFFF, 0x07FFFFFF, 0x0FFFFFFF};

constexpr u32 kFifoA = kIoBase + kRegFifoA;
constexpr u32 kFifoB = kIoBase + kRegFifoB;
constexpr u32 kEepromAddress = 0x0D000000;

// The largest unit cost a start can set (32-bit units from EWRAM to EWRAM).
constexpr u32 kMaxUnitCost = 12;

inline u32 Sad(u32 n) { return IoGet32(DmaSadOffset(n)); }
inline u32 Dad(u32 n) { return IoGet32(DmaDadOffset(n)); }
inline u16 CntL(u32 n) { return IoGet16(DmaCntLOffset(n)); }
inline u16 CntH(u32 n) { return IoGet16(DmaCntHOffset(n)); }
inline void SetSad(u32 n, u32 v) { IoSet32(DmaSadOffset(n), v); }
inline void SetDad(u32 n, u32 v) { IoSet32(DmaDadOffset(n), v); }
inline void SetCntL(u32 n, u16 v) { IoSet16(DmaCntLOffset(n), v); }
inline void SetCntH(u32 n, u16 v) { IoSet16(DmaCntHOffset(n), v); }

// Bus descriptors of the unit cost: bit 8 a 16-bit bus, bits 0-3 the wait
// count of a sequential access.
u32 SourceBus(u32 address) {
    switch ((address >> 24) & 0xF) {
        case 0x8: case 0x9: case 0xA: case 0xB: case 0xC: return 0x131;
        case 0x2: return 0x122;
        case 0x5: return 0x100;
        default: return 0;
    }
}
u32 DestBus(u32 address) {
    switch ((address >> 24) & 0xF) {
        case 0x2: return 0x122;
        case 0x5: case 0x6: return 0x100;
        default: return 0;
    }
}

// A sound or capture channel holds the source it was set up with while it
// runs (repeat and special timing, enabled): stopped and started again
// without a new SAD, it starts from there, as sound libraries restart their
// buffer by the enable bit alone.
void UpdateHeldSource(u32 n) {
    constexpr u32 kHold = 0xB2;  // CNT_H bits 9, 12, 13 and 15 in the high byte
    const u32 c = CntH(n) >> 8;
    if ((c & kHold) == kHold) {
        if (!Dma.HeldSourceValid[n]) {
            Dma.HeldSourceValid[n] = 1;
            Dma.HeldSource[n] = Sad(n);
        }
    } else if (Dma.HeldSourceValid[n]) {
        SetSad(n, Dma.HeldSource[n]);
        Dma.HeldSourceValid[n] = 0;
    }
}

// A SAD written while a source is held is the address the channel restarts
// from.
void NoteSourceWrite(u32 n) {
    if (Dma.HeldSourceValid[n]) Dma.HeldSource[n] = Sad(n);
}

// The registers hold the marker after a program has read them: take the
// addresses from the record; otherwise record what the registers hold.
void TakeAddresses(u32 n) {
    DmaChannelState& ch = Dma.Channels[n];
    if (Sad(n) == kDmaReloadMarker)
        SetSad(n, ch.ReloadSrc);
    else
        ch.ReloadSrc = Sad(n);
    if (Dad(n) == kDmaReloadMarker)
        SetDad(n, ch.ReloadDst);
    else
        ch.ReloadDst = Dad(n);
}

void CommonStart(u32 n) {
    DmaChannelState& ch = Dma.Channels[n];
    SetPowerState(PowerDma);
    if (n < 3) {
        u16 count = CntL(n) & 0x3FFF;
        if (count == 0) count = 0x4000;
        SetCntL(n, count);
    }
    TakeAddresses(n);
    ch.ReloadCount = CntL(n);
    SetSad(n, Sad(n) & kSadMask[n]);
    SetDad(n, Dad(n) & kDadMask[n]);
    const u16 control = CntH(n);
    const bool words = (control & kDmaWords) != 0;
    if (LogWantedAlways(LogDma)) {
        const u32 count = (n == 3 && CntL(n) == 0) ? 0x10000 : CntL(n);
        EmitLogLine("DMA%u: 0x%X=>0x%X, %s=>%s, cr=0x%X, cnt=0x%X %i bit", n, Sad(n), Dad(n), RegionName(Sad(n)),
                    RegionName(Dad(n)), control, count, words ? 32 : 16);
    }
    ch.CyclesPerUnit = DmaUnitCost(Sad(n), Dad(n), words);
}

// ---- Copy loops ----------------------------------------------------------

using CopyFn = void (*)(u32* sad, u32* dad, u32 units);


template <u32 Size>
constexpr u32 StepOf(u32 mode) {
    return mode == kDmaDecrement ? 0u - Size : (mode == kDmaFixed ? 0u : Size);
}

template <u32 Size>
inline u32 ReadUnit(u32 address) {
    if constexpr (Size == 4)
        return Read32(address & ~3u);
    else
        return Read16(address & ~1u);
}
template <u32 Size>
inline void WriteUnit(u32 address, u32 value) {
    if constexpr (Size == 4)
        Write32(address & ~3u, value);
    else
        Write16(address & ~1u, static_cast<u16>(value));
}

// Unit by unit through the memory map: every unit reaches the region
// handlers and the I/O hooks.
template <u32 Size, u32 Src, u32 Dst>
void SlowCopy(u32* sad, u32* dad, u32 units) {
    if constexpr (Src == kDmaReload) {
        return;  // source mode 3 moves nothing; the count still runs down
    } else {
        constexpr u32 sstep = StepOf<Size>(Src);
        constexpr u32 dstep = StepOf<Size>(Dst);
        u32 s = *sad;
        u32 d = *dad;
        for (u32 i = 0; i < units; ++i) {
            WriteUnit<Size>(d, ReadUnit<Size>(s));
            s += sstep;
            d += dstep;
        }
        *sad = s;
        *dad = d;
    }
}

// The host bytes that `units` accesses starting at address touch when the
// address moves by mode, or null when they do not lie wholly inside one
// plain host array (a region with handlers that do more than store, or a
// range that crosses a region or wraps at a mirror).
template <u32 Size>
u8* HostRange(u32 address, u32 mode, u32 units, bool destination, u32* low) {
    const u32 a = address & ~(Size - 1);
    const u32 span = (mode == kDmaFixed) ? 0 : (units - 1) * Size;
    u32 lo = a;
    if (mode == kDmaDecrement) {
        if (a < span) return nullptr;
        lo = a - span;
    }
    const u32 hi = lo + span;
    if (hi < lo) return nullptr;
    const u32 group = RegionIndex(lo);
    if (RegionIndex(hi) != group) return nullptr;
    // Groups: 2 EWRAM, 3 IWRAM, 5 palette, 6 VRAM, 7 OAM, 8-9 ROM. BIOS,
    // unmapped, I/O, the EEPROM/ROM group 10 and SRAM have handlers that do
    // more than load. The palette write handler keeps the renderer's copy and
    // the cartridge ignores writes.
    const bool allowed = destination ? (group == 2 || group == 3 || group == 6 || group == 7)
                                     : (group == 2 || group == 3 || (group >= 5 && group <= 9));
    if (!allowed) return nullptr;
    if (HostExtent(lo) < span + Size) return nullptr;
    *low = lo;
    return HostPtr(lo);
}

inline bool Overlap(const u8* a, u32 alen, const u8* b, u32 blen) {
    const auto pa = reinterpret_cast<std::uintptr_t>(a);
    const auto pb = reinterpret_cast<std::uintptr_t>(b);
    return pa < pb + blen && pb < pa + alen;
}

// Host-memory copies that give exactly the slow loop's result; false when
// the ranges do not allow it (the caller then runs the slow loop).
template <u32 Size, u32 Src, u32 Dst>
bool FastCopy(u32* sad, u32* dad, u32 units) {
    constexpr bool srcMoves = Src == kDmaIncrement || Src == kDmaDecrement;
    constexpr bool blockCopy = Src == kDmaIncrement && (Dst == kDmaIncrement || Dst == kDmaReload);
    constexpr bool toFixed = srcMoves && Dst == kDmaFixed;
    constexpr bool fromFixed = Src == kDmaFixed;
    if constexpr (!blockCopy && !toFixed && !fromFixed) {
        return false;
    } else {
        u32 slo = 0;
        u32 dlo = 0;
        constexpr u32 dmode = Dst == kDmaReload ? kDmaIncrement : Dst;
        u8* src = HostRange<Size>(*sad, Src, units, false, &slo);
        if (!src) return false;
        u8* dst = HostRange<Size>(*dad, dmode, units, true, &dlo);
        if (!dst) return false;
        const u32 slen = (Src == kDmaFixed) ? Size : units * Size;
        const u32 dlen = (Dst == kDmaFixed) ? Size : units * Size;
        // Overlapping ranges see their own writes in the slow loop.
        if (Overlap(src, slen, dst, dlen)) return false;
        if constexpr (blockCopy) {
            std::memcpy(dst, src, units * Size);
        } else if constexpr (toFixed) {
            // Every unit lands on the same destination: the last one stays.
            const u8* last = (Src == kDmaIncrement) ? src + (units - 1) * Size : src;
            std::memcpy(dst, last, Size);
        } else {
            u8 value[Size];
            std::memcpy(value, src, Size);
            const u32 count = (Dst == kDmaFixed) ? 1 : units;
            for (u32 i = 0; i < count; ++i) std::memcpy(dst + i * Size, value, Size);
        }
        // The slow loop's OAM write handler tells the renderer; so does this.
        if (RegionIndex(dlo) == 7) MarkOamChanged();
        *sad += StepOf<Size>(Src) * units;
        *dad += StepOf<Size>(Dst) * units;
        return true;
    }
}

template <u32 Size, u32 Src, u32 Dst>
void FastOrSlowCopy(u32* sad, u32* dad, u32 units) {
    if (!FastCopy<Size, Src, Dst>(sad, dad, units)) SlowCopy<Size, Src, Dst>(sad, dad, units);
}

template <template <u32, u32, u32> class Loop, u32 Size, std::size_t... I>
constexpr auto MakeTable(std::index_sequence<I...>) {
    return std::array<CopyFn, 16>{Loop<Size, I / 4, I % 4>::Fn...};
}

template <u32 Size, u32 Src, u32 Dst>
struct SlowLoop {
    static constexpr CopyFn Fn = SlowCopy<Size, Src, Dst>;
};
template <u32 Size, u32 Src, u32 Dst>
struct FastLoop {
    static constexpr CopyFn Fn = FastOrSlowCopy<Size, Src, Dst>;
};

// Indexed by source mode * 4 + destination mode (CNT_H bits 5-8).
constexpr auto kSlow16 = MakeTable<SlowLoop, 2>(std::make_index_sequence<16>{});
constexpr auto kSlow32 = MakeTable<SlowLoop, 4>(std::make_index_sequence<16>{});
constexpr auto kFast16 = MakeTable<FastLoop, 2>(std::make_index_sequence<16>{});
constexpr auto kFast32 = MakeTable<FastLoop, 4>(std::make_index_sequence<16>{});

// Writes to I/O (a FIFO register included) and every other region with
// handlers take the slow loop: FastCopy refuses them itself. Tests may turn
// the fast loops off to compare both.
bool UseFastLoops = true;

}  // namespace

void DmaSetFastLoops(bool on) { UseFastLoops = on; }

void DmaTransfer(u16 control, u32* sad, u32* dad, u32 units) {
    const u32 index = (control >> 5) & 15;
    const bool words = (control & kDmaWords) != 0;
    const auto& table = UseFastLoops ? (words ? kFast32 : kFast16) : (words ? kSlow32 : kSlow16);
    table[index](sad, dad, units);
}

u32 DmaUnitCost(u32 sad, u32 dad, bool words) {
    const u32 s = SourceBus(sad);
    const u32 d = DestBus(dad);
    const u32 ss = s & 0xF;
    const u32 sd = d & 0xF;
    if (!words) return ss + sd + 2;
    const bool s16 = (s & 0x100) != 0;
    const bool d16 = (d & 0x100) != 0;
    // A 32-bit unit on a 16-bit bus takes two accesses.
    if (s16 && d16) return 2 * ss + 2 * sd + 4;
    if (s16) return 2 * ss + sd + 3;
    if (d16) return ss + 2 * sd + 3;
    return ss + sd + 2;
}

void DmaUnitInit() { DmaReset(); }

void DmaReset() { Dma = DmaUnit{}; }

bool DmaChannelActive(u32 channel) { return channel < 4 && Dma.Channels[channel].Active; }

void DmaStart(u32 n, u32 timing) {
    DmaChannelState& ch = Dma.Channels[n];
    if (timing == kDmaTimingImmediate) {
        UpdateHeldSource(n);
        if ((CntH(n) & kCntStartMask) != kDmaEnable) return;
        // A sound channel set up with immediate timing would pour the whole
        // buffer into its FIFO at once.
        const u32 dad = Dad(n);
        if (n == 1 && (dad == kFifoA || dad == kFifoB)) return;
        if (n == 2 && (dad == kFifoB || dad == kFifoB + 4)) return;
        CommonStart(n);
        SetCntH(n, static_cast<u16>(CntH(n) & ~kDmaEnable));
        ch.Active = 1;
        return;
    }
    if (timing == kDmaTimingCapture && n != 3) return;
    if ((CntH(n) & kCntStartMask) != (kDmaEnable | timing)) return;
    CommonStart(n);
    if (CntH(n) & kDmaRepeat)
        ch.ReloadSrc = kDmaKeepAddresses;
    else
        SetCntH(n, static_cast<u16>(CntH(n) & ~kDmaEnable));
    ch.Active = 1;
}

bool DmaSoundRequest(u32 n) {
    if (n != 1 && n != 2) return false;
    if ((CntH(n) & kCntStartMask) != (kDmaEnable | kDmaTimingCapture)) return false;
    DmaChannelState& ch = Dma.Channels[n];
    SetPowerState(PowerDma);
    TakeAddresses(n);
    ch.ReloadCount = CntL(n);
    // Each request moves four units into the FIFO register.
    SetCntL(n, 4);
    SetSad(n, Sad(n) & 0x0FFFFFFF);
    SetDad(n, n == 1 ? kFifoA : kFifoB);
    SetCntH(n, static_cast<u16>((CntH(n) & ~0x0060) | 0x0040));
    if (LogWantedAlways(LogSnd))
        EmitLogLine("DMA%u: 0x%X=>0x%X, %s=>%s, cr=0x%X (DS DMA request)", n, Sad(n), Dad(n), RegionName(Sad(n)),
                    n == 1 ? "FIFOA" : "FIFOB", CntH(n));
    const u32 s = SourceBus(Sad(n));
    ch.CyclesPerUnit = (s & 0x100) ? 2 * (s & 0xF) + 3 : (s & 0xF) + 2;
    if (CntH(n) & kDmaRepeat)
        ch.ReloadSrc = kDmaKeepAddresses;
    else
        SetCntH(n, static_cast<u16>(CntH(n) & ~kDmaEnable));
    ch.Active = 1;
    return true;
}

u32 DmaStep() {
    for (u32 n = 0; n < 4; ++n)
        if (Dma.Channels[n].Active) return DmaStep(n);
    // The dma power state without an active channel (a state loaded that
    // way): return to the state before the transfer.
    SetPowerState(PowerNormal);
    return 0;
}

u32 DmaStep(u32 n) {
    DmaChannelState& ch = Dma.Channels[n];
    u32 remaining = CntL(n);
    if (remaining == 0) {
        if (n == 3) {
            remaining = 0x10000;
        } else {
            // Channels 0-2 never start with 0; a transfer that wrote its own
            // count runs the full length rather than forever.
            remaining = 0x4000;
            SetCntL(n, 0x4000);
        }
    }
    const u32 next = CyclesToNextEvent();
    const u32 units = remaining < next ? remaining : next;
    const u16 control = CntH(n);
    const bool halfwords = (control & kDmaWords) == 0;
    if (n == 3 && halfwords && Sad(n) == kEepromAddress) {
        if (Dma.EepromArmed) {
            if (Eeprom* eeprom = CartridgeEeprom()) eeprom->Read(Dad(n));
            Dma.EepromArmed = 0;
        }
    } else if (n == 3 && halfwords && Dad(n) == kEepromAddress) {
        if (Dma.EepromArmed) {
            if (Eeprom* eeprom = CartridgeEeprom()) eeprom->Write(remaining, Sad(n));
            Dma.EepromArmed = 0;
        }
    } else {
        u32 sad = Sad(n);
        u32 dad = Dad(n);
        DmaTransfer(control, &sad, &dad, units);
        SetSad(n, sad);
        SetDad(n, dad);
    }
    const u16 left = static_cast<u16>(CntL(n) - units);
    SetCntL(n, left);
    if (left == 0) {
        if (ch.ReloadSrc != kDmaKeepAddresses) {
            SetSad(n, ch.ReloadSrc);
            SetDad(n, ch.ReloadDst);
        } else {
            SetCntL(n, ch.ReloadCount);
        }
        const u16 endControl = CntH(n);
        if (((endControl >> 5) & 3) == kDmaReload) SetDad(n, ch.ReloadDst);
        if (endControl & kDmaIrq) RaiseIrq(static_cast<u16>(IrqDma0 << n));
        ch.Active = 0;
        SetPowerState(PowerNormal);
        if (n == 3) Dma.EepromArmed = 1;
    }
    return units * ch.CyclesPerUnit;
}

template <u32 N>
void DmaControlHook() {
    DmaStart(N, kDmaTimingImmediate);
}
template <u32 N>
void DmaSourceWriteHook() {
    NoteSourceWrite(N);
    DmaStart(N, kDmaTimingImmediate);
}
template <u32 N>
void DmaSourceHighWriteHook() {
    NoteSourceWrite(N);
}

// A program reads the marker; the record keeps the addresses for the next
// start. A register that already shows the marker (read twice, or SAD then
// DAD) keeps its record.
template <u32 N>
void DmaAddressReadHook() {
    DmaChannelState& ch = Dma.Channels[N];
    if (Sad(N) != kDmaReloadMarker) {
        ch.ReloadSrc = Sad(N);
        SetSad(N, kDmaReloadMarker);
    }
    if (Dad(N) != kDmaReloadMarker) {
        ch.ReloadDst = Dad(N);
        SetDad(N, kDmaReloadMarker);
    }
}

#define MIRELO_DMA_HOOKS(n)                      \
    template void DmaControlHook<n>();           \
    template void DmaSourceWriteHook<n>();       \
    template void DmaSourceHighWriteHook<n>();   \
    template void DmaAddressReadHook<n>();
MIRELO_DMA_HOOKS(0)
MIRELO_DMA_HOOKS(1)
MIRELO_DMA_HOOKS(2)
MIRELO_DMA_HOOKS(3)
#undef MIRELO_DMA_HOOKS

void SaveDmaState(u8* block) {
    std::memset(block, 0, kDmaStateSize);
    for (u32 n = 0; n < 4; ++n) {
        const DmaChannelState& ch = Dma.Channels[n];
        StoreLe32(block + 4 * n, ch.ReloadSrc);
        StoreLe32(block + 16 + 4 * n, ch.ReloadDst);
        StoreLe16(block + 32 + 2 * n, ch.ReloadCount);
        block[44 + n] = ch.Active;
        StoreLe32(block + 48 + 4 * n, ch.CyclesPerUnit);
    }
}

bool CheckDmaState(const u8* block, std::string* why) {
    for (u32 n = 0; n < 4; ++n) {
        const u8 active = block[44 + n];
        const u32 cost = LoadLe32(block + 48 + 4 * n);
        if (active > 1) return RefuseState(why, "channel %u active flag %u (0 or 1)", n, active);
        if (cost > kMaxUnitCost) return RefuseState(why, "channel %u unit cost %u (at most %u)", n, cost, kMaxUnitCost);
        if (active && cost == 0) return RefuseState(why, "channel %u is active with a unit cost of 0", n);
    }
    return true;
}

void LoadDmaState(const u8* block) {
    for (u32 n = 0; n < 4; ++n) {
        DmaChannelState& ch = Dma.Channels[n];
        ch.ReloadSrc = LoadLe32(block + 4 * n);
        ch.ReloadDst = LoadLe32(block + 16 + 4 * n);
        ch.ReloadCount = LoadLe16(block + 32 + 2 * n);
        ch.Active = block[44 + n];
        ch.CyclesPerUnit = LoadLe32(block + 48 + 4 * n);
    }
    // Held sources and the EEPROM arming belong to the machine that ran
    // before the load.
    for (u32 n = 0; n < 4; ++n) {
        Dma.HeldSourceValid[n] = 0;
        Dma.HeldSource[n] = 0;
    }
    Dma.EepromArmed = 1;
}

bool DmaStateAnyActive(const u8* block) {
    for (u32 n = 0; n < 4; ++n)
        if (block[44 + n] != 0) return true;
    return false;
}
