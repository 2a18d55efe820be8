// The emulated address space: seven tables of 256 handlers indexed by the
// top eight bits of an address, the host arrays behind the regions, and the
// memory block of the savestate.
#pragma once

#include "core/types.h"

using Read8Fn = u8 (*)(u32 address);
using Read16Fn = u16 (*)(u32 address);
using Read32Fn = u32 (*)(u32 address);
using Write8Fn = void (*)(u32 address, u8 value);
using Write16Fn = void (*)(u32 address, u16 value);
using Write32Fn = void (*)(u32 address, u32 value);
using HostPtrFn = u8* (*)(u32 address);

extern Read8Fn Read8Table[256];
extern Read16Fn Read16Table[256];
extern Read32Fn Read32Table[256];
extern Write8Fn Write8Table[256];
extern Write16Fn Write16Table[256];
extern Write32Fn Write32Table[256];
extern HostPtrFn HostPtrTable[256];

inline u8 Read8(u32 address) { return Read8Table[address >> 24](address); }
inline u16 Read16(u32 address) { return Read16Table[address >> 24](address); }
inline u32 Read32(u32 address) { return Read32Table[address >> 24](address); }
inline void Write8(u32 address, u8 value) { Write8Table[address >> 24](address, value); }
inline void Write16(u32 address, u16 value) { Write16Table[address >> 24](address, value); }
inline void Write32(u32 address, u32 value) { Write32Table[address >> 24](address, value); }
inline u8* HostPtr(u32 address) { return HostPtrTable[address >> 24](address); }

// Every host array that code can run from ends in a guard tail. The prefetch
// walks a host array by index without bounds checks, so a program that runs
// off the end of a region reaches the guard instead of foreign host memory.
// The guard word is undefined in both instruction sets (a coprocessor word
// in ARM; 0xDEFE and 0xEE00 in THUMB), so execution holds there.
constexpr u32 kGuardBytes = 16;
constexpr u32 kGuardWord = 0xEE00DEFE;
void FillGuard(u8* tail);  // writes kGuardBytes of guard words

constexpr u32 kEwramSize = 0x40000;
constexpr u32 kIwramSize = 0x8000;
constexpr u32 kIoSize = 0x400;
constexpr u32 kPaletteSize = 0x400;
constexpr u32 kVramSize = 0x20000;
constexpr u32 kOamSize = 0x400;
constexpr u32 kPrintBufferSize = 0x400;

extern u8 Ewram[kEwramSize + kGuardBytes];
extern u8 Iwram[kIwramSize + kGuardBytes];
extern u8 PaletteRam[kPaletteSize + kGuardBytes];
extern u8 Vram[kVramSize + kGuardBytes];
extern u8 Oam[kOamSize + kGuardBytes];
extern u8 DebugPrintBuffer[kPrintBufferSize + kGuardBytes];

// The host bytes of a work RAM address (EWRAM, IWRAM and their mirrors),
// aligned down to `size` bytes as that region's read and write functions
// align it; null for every other region. Work RAM reads and writes have no
// side effects, so the CPU's single transfers do them here directly and
// leave the region tables to the other regions.
inline u8* WorkRamHost(u32 address, u32 size) {
    const u32 region = address >> 24;
    if (region == 0x03) return Iwram + (address & (kIwramSize - 1) & ~(size - 1));
    if (region == 0x02) return Ewram + (address & (kEwramSize - 1) & ~(size - 1));
    return nullptr;
}

// Constant read of a word from outside the BIOS while code outside it runs.
constexpr u32 kBiosOutsideWord = 0xE129F000;

void InitRegionTables();
void InitMemoryGlobals();  // start-up construction of the memory globals
void ClearMemory();

constexpr u32 kMemoryStateSize = 430080;
void SaveMemoryState(u8* block);
void LoadMemoryState(const u8* block);
// Where a memory block keeps the I/O registers.
const u8* IoRegistersOfMemoryState(const u8* block);

// Number of bytes of host memory from address to the end of its region's
// array (0 when the address has none). Used to clip host-pointer ranges.
u32 HostExtent(u32 address);

const char* RegionName(u32 address);
u32 RegionIndex(u32 address);

// The aligned halfword or word at address as emu::Peek16/Peek32 read it
// (no I/O hooks, no EEPROM bit, no BIOS protection), 0 where there is no
// memory. For the disassemblers and tests.
u32 PeekMemory32(u32 address);
u16 PeekMemory16(u32 address);

class Sram;
class Eeprom;
class RomImage;

// The cartridge that the ROM and backup regions serve; set by InsertRom and
// cleared when that cartridge is deleted. Its image is padded with zeros to
// a multiple of four bytes and ends in a guard tail.
void AttachCartridge(RomImage* rom);
bool CartridgeInserted();
// The serial EEPROM of the cartridge (DMA channel 3 drives it); null without
// a cartridge.
Eeprom* CartridgeEeprom();
