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

void NoOp() {}

namespace {

// A write to a reference point during HBlank clears its running flag, so
// the renderer reloads it from the register before the next line.
template <u32 Flag>
void AffineRefHook() {
    if (IoGet16(kRegDispStat) & 0x2) RestartAffineRef(Flag);
}

struct IoRow {
    const char* name;
    u16 first, last;  // byte range
    u8 mask;
    IoHook write;
    IoHook read;
    u16 tag;
};

}  // namespace

namespace {

// The machine's registers, as a program's manual lists them. The write
// masks come from IoWriteMask, so this list says only what exists where.
struct IoRegisterName {
    u16 offset;
    u8 size;
    const char* name;
};
constexpr IoRegisterName kIoRegisterNames[] = {
    {0x000, 2, "DISPCNT"},     {0x004, 2, "DISPSTAT"},    {0x006, 2, "VCOUNT"},      {0x008, 2, "BG0CNT"},
    {0x00A, 2, "BG1CNT"},      {0x00C, 2, "BG2CNT"},      {0x00E, 2, "BG3CNT"},      {0x010, 2, "BG0HOFS"},
    {0x012, 2, "BG0VOFS"},     {0x014, 2, "BG1HOFS"},     {0x016, 2, "BG1VOFS"},     {0x018, 2, "BG2HOFS"},
    {0x01A, 2, "BG2VOFS"},     {0x01C, 2, "BG3HOFS"},     {0x01E, 2, "BG3VOFS"},     {0x020, 2, "BG2PA"},
    {0x022, 2, "BG2PB"},       {0x024, 2, "BG2PC"},       {0x026, 2, "BG2PD"},       {0x028, 4, "BG2X"},
    {0x02C, 4, "BG2Y"},        {0x030, 2, "BG3PA"},       {0x032, 2, "BG3PB"},       {0x034, 2, "BG3PC"},
    {0x036, 2, "BG3PD"},       {0x038, 4, "BG3X"},        {0x03C, 4, "BG3Y"},        {0x040, 2, "WIN0H"},
    {0x042, 2, "WIN1H"},       {0x044, 2, "WIN0V"},       {0x046, 2, "WIN1V"},       {0x048, 2, "WININ"},
    {0x04A, 2, "WINOUT"},      {0x04C, 2, "MOSAIC"},      {0x050, 2, "BLDCNT"},      {0x052, 2, "BLDALPHA"},
    {0x054, 2, "BLDY"},        {0x060, 2, "SOUND1CNT_L"}, {0x062, 2, "SOUND1CNT_H"}, {0x064, 2, "SOUND1CNT_X"},
    {0x068, 2, "SOUND2CNT_L"}, {0x06C, 2, "SOUND2CNT_H"}, {0x070, 2, "SOUND3CNT_L"}, {0x072, 2, "SOUND3CNT_H"},
    {0x074, 2, "SOUND3CNT_X"}, {0x078, 2, "SOUND4CNT_L"}, {0x07C, 2, "SOUND4CNT_H"}, {0x080, 2, "SOUNDCNT_L"},
    {0x082, 2, "SOUNDCNT_H"},  {0x084, 2, "SOUNDCNT_X"},  {0x088, 2, "SOUNDBIAS"},   {0x090, 2, "WAVE_RAM0_L"},
    {0x092, 2, "WAVE_RAM0_H"}, {0x094, 2, "WAVE_RAM1_L"}, {0x096, 2, "WAVE_RAM1_H"}, {0x098, 2, "WAVE_RAM2_L"},
    {0x09A, 2, "WAVE_RAM2_H"}, {0x09C, 2, "WAVE_RAM3_L"}, {0x09E, 2, "WAVE_RAM3_H"}, {0x0A0, 4, "FIFO_A"},
    {0x0A4, 4, "FIFO_B"},      {0x0B0, 4, "DMA0SAD"},     {0x0B4, 4, "DMA0DAD"},     {0x0B8, 2, "DMA0CNT_L"},
    {0x0BA, 2, "DMA0CNT_H"},   {0x0BC, 4, "DMA1SAD"},     {0x0C0, 4, "DMA1DAD"},     {0x0C4, 2, "DMA1CNT_L"},
    {0x0C6, 2, "DMA1CNT_H"},   {0x0C8, 4, "DMA2SAD"},     {0x0CC, 4, "DMA2DAD"},     {0x0D0, 2, "DMA2CNT_L"},
    {0x0D2, 2, "DMA2CNT_H"},   {0x0D4, 4, "DMA3SAD"},     {0x0D8, 4, "DMA3DAD"},     {0x0DC, 2, "DMA3CNT_L"},
    {0x0DE, 2, "DMA3CNT_H"},   {0x100, 2, "TM0CNT_L"},    {0x102, 2, "TM0CNT_H"},    {0x104, 2, "TM1CNT_L"},
    {0x106, 2, "TM1CNT_H"},    {0x108, 2, "TM2CNT_L"},    {0x10A, 2, "TM2CNT_H"},    {0x10C, 2, "TM3CNT_L"},
    {0x10E, 2, "TM3CNT_H"},    {0x120, 2, "SIOMULTI0"},   {0x122, 2, "SIOMULTI1"},   {0x124, 2, "SIOMULTI2"},
    {0x126, 2, "SIOMULTI3"},   {0x128, 2, "SIOCNT"},      {0x12A, 2, "SIOMLT_SEND"}, {0x130, 2, "KEYINPUT"},
    {0x132, 2, "KEYCNT"},      {0x134, 2, "RCNT"},        {0x140, 2, "JOYCNT"},      {0x150, 4, "JOY_RECV"},
    {0x154, 4, "JOY_TRANS"},   {0x158, 2, "JOYSTAT"},     {0x200, 2, "IE"},          {0x202, 2, "IF"},
    {0x204, 2, "WAITCNT"},     {0x208, 2, "IME"},         {0x300, 1, "POSTFLG"},     {0x301, 1, "HALTCNT"},
};
constexpr size_t kIoRegisterCount = sizeof kIoRegisterNames / sizeof kIoRegisterNames[0];

constexpr bool InAddressOrder() {
    for (size_t i = 1; i < kIoRegisterCount; ++i)
        if (kIoRegisterNames[i].offset < kIoRegisterNames[i - 1].offset + kIoRegisterNames[i - 1].size) return false;
    return true;
}
static_assert(InAddressOrder(), "registers in address order, none overlapping");

emu::IoRegisterInfo IoRegisterRows[kIoRegisterCount];

}  // namespace

void InitIoTables() {
    for (u32 i = 0; i < kIoSize; ++i) {
        IoWriteMask[i] = 0xFF;
        IoWriteHook[i] = NoOp;
        IoReadHook[i] = NoOp;
        IoGroupTag[i] = 0;
    }
    const IoRow rows[] = {
        {"DISPSTAT (flags)", 0x004, 0x004, 0xF8, nullptr, nullptr, 0},
        // Read-only: a program that moved VCOUNT past the last line would
        // send the renderer outside the frame.
        {"VCOUNT", 0x006, 0x007, 0x00, nullptr, nullptr, 0},
        {"BG2X", 0x028, 0x02B, 0xFF, AffineRefHook<0>, nullptr, 1},
        {"BG2Y", 0x02C, 0x02F, 0xFF, AffineRefHook<2>, nullptr, 2},
        {"BG3X", 0x038, 0x03B, 0xFF, AffineRefHook<1>, nullptr, 3},
        {"BG3Y", 0x03C, 0x03F, 0xFF, AffineRefHook<3>, nullptr, 4},
        {"SOUNDCNT_L/H/X", 0x080, 0x085, 0xFF, WriteSoundCntH, nullptr, 13},
        {"FIFO_A", 0x0A0, 0x0A3, 0xFF, FifoAWriteHook, nullptr, 14},
        {"FIFO_B", 0x0A4, 0x0A7, 0xFF, FifoBWriteHook, nullptr, 15},
        {"DMA0SAD (low)", 0x0B0, 0x0B1, 0xFF, DmaSourceWriteHook[0], DmaAddressReadHook[0], 5},
        {"DMA0SAD (high)", 0x0B2, 0x0B3, 0xFF, DmaSourceHighWriteHook[0], nullptr, 0},
        {"DMA0DAD (low)", 0x0B4, 0x0B5, 0xFF, DmaControlHook[0], DmaAddressReadHook[0], 5},
        {"DMA0CNT", 0x0B8, 0x0BB, 0xFF, DmaControlHook[0], nullptr, 5},
        {"DMA1SAD (low)", 0x0BC, 0x0BD, 0xFF, DmaSourceWriteHook[1], DmaAddressReadHook[1], 6},
        {"DMA1SAD (high)", 0x0BE, 0x0BF, 0xFF, DmaSourceHighWriteHook[1], nullptr, 0},
        {"DMA1DAD (low)", 0x0C0, 0x0C1, 0xFF, DmaControlHook[1], DmaAddressReadHook[1], 6},
        {"DMA1CNT", 0x0C4, 0x0C7, 0xFF, DmaControlHook[1], nullptr, 6},
        {"DMA2SAD (low)", 0x0C8, 0x0C9, 0xFF, DmaSourceWriteHook[2], DmaAddressReadHook[2], 7},
        {"DMA2SAD (high)", 0x0CA, 0x0CB, 0xFF, DmaSourceHighWriteHook[2], nullptr, 0},
        {"DMA2DAD (low)", 0x0CC, 0x0CD, 0xFF, DmaControlHook[2], DmaAddressReadHook[2], 7},
        {"DMA2CNT", 0x0D0, 0x0D3, 0xFF, DmaControlHook[2], nullptr, 7},
        {"DMA3SAD (low)", 0x0D4, 0x0D5, 0xFF, DmaSourceWriteHook[3], DmaAddressReadHook[3], 8},
        {"DMA3SAD (high)", 0x0D6, 0x0D7, 0xFF, DmaSourceHighWriteHook[3], nullptr, 0},
        {"DMA3DAD (low)", 0x0D8, 0x0D9, 0xFF, DmaControlHook[3], DmaAddressReadHook[3], 8},
        {"DMA3CNT", 0x0DC, 0x0DF, 0xFF, DmaControlHook[3], nullptr, 8},
        {"TM0CNT_L", 0x100, 0x101, 0xFF, TimerReloadHook[0], TimerCounterReadHook[0], 9},
        {"TM0CNT_H", 0x102, 0x103, 0xFF, TimerControlHook[0], nullptr, 9},
        {"TM1CNT_L", 0x104, 0x105, 0xFF, TimerReloadHook[1], TimerCounterReadHook[1], 10},
        {"TM1CNT_H", 0x106, 0x107, 0xFF, TimerControlHook[1], nullptr, 10},
        {"TM2CNT_L", 0x108, 0x109, 0xFF, TimerReloadHook[2], TimerCounterReadHook[2], 11},
        {"TM2CNT_H", 0x10A, 0x10B, 0xFF, TimerControlHook[2], nullptr, 11},
        {"TM3CNT_L", 0x10C, 0x10D, 0xFF, TimerReloadHook[3], TimerCounterReadHook[3], 12},
        {"TM3CNT_H", 0x10E, 0x10F, 0xFF, TimerControlHook[3], nullptr, 12},
        // Only ReadKeys writes the key state.
        {"KEYINPUT", 0x130, 0x131, 0x00, nullptr, ReadKeyInputHook, 0},
        {"IE", 0x200, 0x201, 0xFF, WriteIe, nullptr, 18},
        {"IF (low)", 0x202, 0x202, 0xFF, WriteIfLow, nullptr, 17},
        {"IF (high)", 0x203, 0x203, 0xFF, WriteIfHigh, nullptr, 19},
        {"IME", 0x208, 0x209, 0xFF, WriteIme, nullptr, 20},
        {"POSTFLG", 0x300, 0x300, 0xFF, WritePostFlg, nullptr, 16},
        {"HALTCNT", 0x301, 0x301, 0xFF, WriteHaltCnt, nullptr, 16},
    };
    for (const IoRow& row : rows) {
        for (u32 i = row.first; i <= row.last; ++i) {
            IoWriteMask[i] = row.mask;
            if (row.write) IoWriteHook[i] = row.write;
            if (row.read) IoReadHook[i] = row.read;
            IoGroupTag[i] = row.tag;
        }
    }
    for (size_t i = 0; i < kIoRegisterCount; ++i) {
        const IoRegisterName& r = kIoRegisterNames[i];
        u32 mask = 0;
        for (u32 b = 0; b < r.size; ++b) mask |= u32{IoWriteMask[r.offset + b]} << (8 * b);
        IoRegisterRows[i] = {r.offset, r.size, mask, r.name};
    }
}

std::span<const emu::IoRegisterInfo> IoRegisterInfoTable() { return IoRegisterRows; }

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
