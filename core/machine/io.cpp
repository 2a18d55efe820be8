#include "core/machine/io.h"

#include <cstring>

#include "core/machine/callbacks.h"
#include "core/machine/dma.h"
#include "core/machine/irq.h"
#include "core/machine/renderer.h"
#include "core/machine/sound_fifo.h"
#include "core/machine/timers.h"

u8 IoRam[kIoSize + kGuardBytes];
u8 IoWriteMask[kIoSize];
IoHook IoWriteHook[kIoSize];
IoHook IoReadHook[kIoSize];
u16 IoGroupTag[kIoSize];

namespace {

// A write to a reference point during HBlank clears its running flag, so
// the renderer reloads it from the register before the next line.
template <u32 Flag>
void AffineRefHook() {
    if (IoGet16(kRegDispStat) & 0x2) RestartAffineRef(Flag);
}

// The machine's registers, as a program's manual lists them, with what a
// write may change and what reacts to accesses. A register that is not
// listed, and every unused byte, is plain storage a program may write.
struct IoRegisterRow {
    const char* name;
    u16 offset;
    u8 size;           // bytes
    u32 writeMask;     // the bits a program's write changes
    IoHook write;      // runs once for a write that touches the register (null: none)
    IoHook read;       // runs for a read that starts in the register (null: none)
    // The register reacts together with the one before it: a write that
    // covers both runs only the first one's hook.
    bool withPrevious;
    // IF is acknowledged a byte at a time: its upper byte has a hook (and
    // a group) of its own.
    IoHook writeUpper;
};

constexpr u32 kAll16 = 0xFFFF;
constexpr u32 kAll32 = 0xFFFFFFFF;

#define MIRELO_DMA_ROWS(n, base)                                                                   \
    {"DMA" #n "SAD_L", base + 0x0, 2, kAll16, DmaSourceWriteHook<n>, DmaAddressReadHook<n>, false, nullptr}, \
    {"DMA" #n "SAD_H", base + 0x2, 2, kAll16, DmaSourceHighWriteHook<n>, nullptr, false, nullptr},         \
    {"DMA" #n "DAD_L", base + 0x4, 2, kAll16, DmaControlHook<n>, DmaAddressReadHook<n>, false, nullptr},    \
    {"DMA" #n "DAD_H", base + 0x6, 2, kAll16, nullptr, nullptr, false, nullptr},                          \
    {"DMA" #n "CNT_L", base + 0x8, 2, kAll16, DmaControlHook<n>, nullptr, false, nullptr},                 \
    {"DMA" #n "CNT_H", base + 0xA, 2, kAll16, DmaControlHook<n>, nullptr, true, nullptr}
#define MIRELO_TIMER_ROWS(n, base)                                                                     \
    {"TM" #n "CNT_L", base + 0x0, 2, kAll16, TimerReloadHook<n>, TimerCounterReadHook<n>, false, nullptr}, \
    {"TM" #n "CNT_H", base + 0x2, 2, kAll16, TimerControlHook<n>, nullptr, true, nullptr}

constexpr IoRegisterRow kIoRegisters[] = {
    {"DISPCNT", 0x000, 2, kAll16, nullptr, nullptr, false, nullptr},
    // The LCD's flags (bits 0-2) are read-only.
    {"DISPSTAT", 0x004, 2, 0xFFF8, nullptr, nullptr, false, nullptr},
    // Read-only: a program that moved VCOUNT past the last line would send
    // the renderer outside the frame.
    {"VCOUNT", 0x006, 2, 0x0000, nullptr, nullptr, false, nullptr},
    {"BG0CNT", 0x008, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"BG1CNT", 0x00A, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"BG2CNT", 0x00C, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"BG3CNT", 0x00E, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"BG0HOFS", 0x010, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"BG0VOFS", 0x012, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"BG1HOFS", 0x014, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"BG1VOFS", 0x016, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"BG2HOFS", 0x018, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"BG2VOFS", 0x01A, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"BG3HOFS", 0x01C, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"BG3VOFS", 0x01E, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"BG2PA", 0x020, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"BG2PB", 0x022, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"BG2PC", 0x024, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"BG2PD", 0x026, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"BG2X", 0x028, 4, kAll32, AffineRefHook<0>, nullptr, false, nullptr},
    {"BG2Y", 0x02C, 4, kAll32, AffineRefHook<2>, nullptr, false, nullptr},
    {"BG3PA", 0x030, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"BG3PB", 0x032, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"BG3PC", 0x034, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"BG3PD", 0x036, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"BG3X", 0x038, 4, kAll32, AffineRefHook<1>, nullptr, false, nullptr},
    {"BG3Y", 0x03C, 4, kAll32, AffineRefHook<3>, nullptr, false, nullptr},
    {"WIN0H", 0x040, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"WIN1H", 0x042, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"WIN0V", 0x044, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"WIN1V", 0x046, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"WININ", 0x048, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"WINOUT", 0x04A, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"MOSAIC", 0x04C, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"BLDCNT", 0x050, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"BLDALPHA", 0x052, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"BLDY", 0x054, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"SOUND1CNT_L", 0x060, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"SOUND1CNT_H", 0x062, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"SOUND1CNT_X", 0x064, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"SOUND2CNT_L", 0x068, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"SOUND2CNT_H", 0x06C, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"SOUND3CNT_L", 0x070, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"SOUND3CNT_H", 0x072, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"SOUND3CNT_X", 0x074, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"SOUND4CNT_L", 0x078, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"SOUND4CNT_H", 0x07C, 2, kAll16, nullptr, nullptr, false, nullptr},
    // The direct-sound routing is read at every write of the three.
    {"SOUNDCNT_L", 0x080, 2, kAll16, WriteSoundCntH, nullptr, false, nullptr},
    {"SOUNDCNT_H", 0x082, 2, kAll16, WriteSoundCntH, nullptr, true, nullptr},
    {"SOUNDCNT_X", 0x084, 2, kAll16, WriteSoundCntH, nullptr, true, nullptr},
    {"SOUNDBIAS", 0x088, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"WAVE_RAM0", 0x090, 4, kAll32, nullptr, nullptr, false, nullptr},
    {"WAVE_RAM1", 0x094, 4, kAll32, nullptr, nullptr, false, nullptr},
    {"WAVE_RAM2", 0x098, 4, kAll32, nullptr, nullptr, false, nullptr},
    {"WAVE_RAM3", 0x09C, 4, kAll32, nullptr, nullptr, false, nullptr},
    {"FIFO_A", 0x0A0, 4, kAll32, FifoAWriteHook, nullptr, false, nullptr},
    {"FIFO_B", 0x0A4, 4, kAll32, FifoBWriteHook, nullptr, false, nullptr},
    MIRELO_DMA_ROWS(0, 0x0B0),
    MIRELO_DMA_ROWS(1, 0x0BC),
    MIRELO_DMA_ROWS(2, 0x0C8),
    MIRELO_DMA_ROWS(3, 0x0D4),
    MIRELO_TIMER_ROWS(0, 0x100),
    MIRELO_TIMER_ROWS(1, 0x104),
    MIRELO_TIMER_ROWS(2, 0x108),
    MIRELO_TIMER_ROWS(3, 0x10C),
    {"SIOMULTI0", 0x120, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"SIOMULTI1", 0x122, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"SIOMULTI2", 0x124, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"SIOMULTI3", 0x126, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"SIOCNT", 0x128, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"SIOMLT_SEND", 0x12A, 2, kAll16, nullptr, nullptr, false, nullptr},
    // Only ReadKeys writes the key state; every read fetches it.
    {"KEYINPUT", 0x130, 2, 0x0000, nullptr, ReadKeyInputHook, false, nullptr},
    {"KEYCNT", 0x132, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"RCNT", 0x134, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"JOYCNT", 0x140, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"JOY_RECV", 0x150, 4, kAll32, nullptr, nullptr, false, nullptr},
    {"JOY_TRANS", 0x154, 4, kAll32, nullptr, nullptr, false, nullptr},
    {"JOYSTAT", 0x158, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"IE", 0x200, 2, kAll16, WriteIe, nullptr, false, nullptr},
    {"IF", 0x202, 2, kAll16, WriteIfLow, nullptr, false, WriteIfHigh},
    {"WAITCNT", 0x204, 2, kAll16, nullptr, nullptr, false, nullptr},
    {"IME", 0x208, 2, kAll16, WriteIme, nullptr, false, nullptr},
    // A halfword write of the two runs only POSTFLG's hook.
    {"POSTFLG", 0x300, 1, 0xFF, WritePostFlg, nullptr, false, nullptr},
    {"HALTCNT", 0x301, 1, 0xFF, WriteHaltCnt, nullptr, true, nullptr},
};
#undef MIRELO_DMA_ROWS
#undef MIRELO_TIMER_ROWS

constexpr bool RowsAreSound() {
    u32 end = 0;
    for (const IoRegisterRow& r : kIoRegisters) {
        if (r.offset < end || r.offset + r.size > kIoSize) return false;
        if (r.size != 1 && r.size != 2 && r.size != 4) return false;
        if (r.size < 4 && (r.writeMask >> (8 * r.size)) != 0) return false;
        end = r.offset + r.size;
    }
    return !kIoRegisters[0].withPrevious;
}
static_assert(RowsAreSound(), "registers in address order, within the area, masks within their size");

constexpr size_t kIoRegisterCount = sizeof kIoRegisters / sizeof kIoRegisters[0];
emu::IoRegisterInfo IoRegisterInfos[kIoRegisterCount];

}  // namespace

void NoOp() {}

void InitIoTables() {
    for (u32 i = 0; i < kIoSize; ++i) {
        IoWriteMask[i] = 0xFF;
        IoWriteHook[i] = NoOp;
        IoReadHook[i] = NoOp;
        IoGroupTag[i] = 0;
    }
    // Groups are numbered from 1 in address order; a register that reacts
    // with the one before it shares its group.
    u16 group = 0;
    for (size_t i = 0; i < kIoRegisterCount; ++i) {
        const IoRegisterRow& r = kIoRegisters[i];
        if (!r.withPrevious) ++group;
        for (u32 b = 0; b < r.size; ++b) {
            const u32 o = r.offset + b;
            IoWriteMask[o] = static_cast<u8>(r.writeMask >> (8 * b));
            if (r.write) IoWriteHook[o] = r.write;
            if (r.read) IoReadHook[o] = r.read;
            IoGroupTag[o] = group;
        }
        if (r.writeUpper) {
            ++group;
            IoWriteHook[r.offset + r.size - 1] = r.writeUpper;
            IoGroupTag[r.offset + r.size - 1] = group;
        }
        IoRegisterInfos[i] = {r.offset, r.size, r.writeMask, r.name};
    }
}

std::span<const emu::IoRegisterInfo> IoRegisterInfoTable() { return IoRegisterInfos; }

void ResetIoRegs() {
    std::memset(IoRam, 0, kIoSize);
    IoSet16(kRegDispCnt, 0x0080);
    IoSet16(kRegBg2Pa, 0x0100);
    IoSet16(kRegBg2Pd, 0x0100);
    IoSet16(kRegBg3Pa, 0x0100);
    IoSet16(kRegBg3Pd, 0x0100);
    IoSet16(kRegKeyInput, 0x03FF);
}

namespace {
inline u8 Merge(u32 o, u8 value) {
    const u8 mask = IoWriteMask[o];
    return static_cast<u8>((IoRam[o] & ~mask) | (value & mask));
}
}  // namespace

void IoWrite8(u32 address, u8 value) {
    const u32 o = address & 0x3FF;
    if (IoWriteMask[o] == 0) return;
    IoRam[o] = Merge(o, value);
    IoWriteHook[o]();
}

void IoWrite16(u32 address, u16 value) {
    const u32 o = address & 0x3FE;
    IoRam[o] = Merge(o, static_cast<u8>(value));
    IoRam[o + 1] = Merge(o + 1, static_cast<u8>(value >> 8));
    IoWriteHook[o]();
    if (IoGroupTag[o + 1] != IoGroupTag[o]) IoWriteHook[o + 1]();
}

void IoWrite32(u32 address, u32 value) {
    const u32 o = address & 0x3FC;
    for (u32 i = 0; i < 4; ++i) IoRam[o + i] = Merge(o + i, static_cast<u8>(value >> (8 * i)));
    IoWriteHook[o]();
    for (u32 i = 1; i < 4; ++i)
        if (IoGroupTag[o + i] != IoGroupTag[o + i - 1]) IoWriteHook[o + i]();
}

u8 IoRead8(u32 address) {
    const u32 o = address & 0x3FF;
    IoReadHook[o]();
    return IoRam[o];
}

u16 IoRead16(u32 address) {
    const u32 o = address & 0x3FE;
    IoReadHook[o]();
    return IoGet16(o);
}

u32 IoRead32(u32 address) {
    const u32 o = address & 0x3FC;
    IoReadHook[o]();
    return IoGet32(o);
}

// Looking at the registers (debugger views, dumps, imports) must not change
// the machine, so the host pointer runs no hook.
u8* IoHostPtr(u32 address) { return IoRam + (address & 0x3FF); }

void ReadKeyInputHook() {
    if (EmuCallbacks.ReadKeys) EmuCallbacks.ReadKeys();
}
