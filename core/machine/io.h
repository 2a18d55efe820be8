// The 1 KB I/O register file with its per-byte write masks, write and read
// hooks and group tags. Devices read and write registers through the
// accessors below; program accesses go through the region handlers, which
// apply the masks and run the hooks.
#pragma once

#include <span>

#include "core/machine/emulator.h"
#include "core/machine/memory.h"
#include "core/types.h"

using IoHook = void (*)();

extern u8 IoRam[kIoSize + kGuardBytes];
extern u8 IoWriteMask[kIoSize];
extern IoHook IoWriteHook[kIoSize];
extern IoHook IoReadHook[kIoSize];
// Group of each byte (0: none). A halfword or word write runs the hook of its
// first byte and of every further byte whose tag differs from the byte before
// it, so a register of several bytes reacts once per write, and a write that
// covers two registers runs both hooks.
extern u16 IoGroupTag[kIoSize];

// The register file's place in the address space.
constexpr u32 kIoBase = 0x04000000;

// Register offsets.
enum : u32 {
    kRegDispCnt = 0x000,
    kRegDispStat = 0x004,
    kRegVCount = 0x006,
    kRegBg0Cnt = 0x008,
    kRegBg1Cnt = 0x00A,
    kRegBg2Cnt = 0x00C,
    kRegBg3Cnt = 0x00E,
    kRegBg0HOfs = 0x010,
    kRegBg2Pa = 0x020,
    kRegBg2Pb = 0x022,
    kRegBg2Pc = 0x024,
    kRegBg2Pd = 0x026,
    kRegBg2X = 0x028,
    kRegBg2Y = 0x02C,
    kRegBg3Pa = 0x030,
    kRegBg3Pb = 0x032,
    kRegBg3Pc = 0x034,
    kRegBg3Pd = 0x036,
    kRegBg3X = 0x038,
    kRegBg3Y = 0x03C,
    kRegWin0H = 0x040,
    kRegWin1H = 0x042,
    kRegWin0V = 0x044,
    kRegWin1V = 0x046,
    kRegWinIn = 0x048,
    kRegWinOut = 0x04A,
    kRegMosaic = 0x04C,
    kRegBldCnt = 0x050,
    kRegBldAlpha = 0x052,
    kRegBldY = 0x054,
    kRegSoundCntL = 0x080,
    kRegSoundCntH = 0x082,
    kRegSoundCntX = 0x084,
    kRegFifoA = 0x0A0,
    kRegFifoB = 0x0A4,
    kRegDma0Sad = 0x0B0,
    kRegDma0Dad = 0x0B4,
    kRegDma0CntL = 0x0B8,
    kRegDma0CntH = 0x0BA,
    kRegTm0CntL = 0x100,
    kRegTm0CntH = 0x102,
    kRegKeyInput = 0x130,
    kRegKeyCnt = 0x132,
    kRegRCnt = 0x134,
    kRegIe = 0x200,
    kRegIf = 0x202,
    kRegWaitCnt = 0x204,
    kRegIme = 0x208,
    kRegPostFlg = 0x300,
    kRegHaltCnt = 0x301,
};

inline u8 IoGet8(u32 offset) { return IoRam[offset]; }
inline u8* IoRegisterFile() { return IoRam; }
inline u8 IoWriteMaskAt(u32 offset) { return IoWriteMask[offset & (kIoSize - 1)]; }
inline u16 IoGet16(u32 offset) { return LoadLe16(IoRam + offset); }
inline u32 IoGet32(u32 offset) { return LoadLe32(IoRam + offset); }
inline void IoSet8(u32 offset, u8 v) { IoRam[offset] = v; }
inline void IoSet16(u32 offset, u16 v) { StoreLe16(IoRam + offset, v); }
inline void IoSet32(u32 offset, u32 v) { StoreLe32(IoRam + offset, v); }

void NoOp();
void InitIoTables();
void ResetIoRegs();

// Region 0x04 handlers.
void IoWrite8(u32 address, u8 value);
void IoWrite16(u32 address, u16 value);
void IoWrite32(u32 address, u32 value);
u8 IoRead8(u32 address);
u16 IoRead16(u32 address);
u32 IoRead32(u32 address);
u8* IoHostPtr(u32 address);

void ReadKeyInputHook();

// The machine's registers with their write masks, in address order.
std::span<const emu::IoRegisterInfo> IoRegisterInfoTable();
