/*
 * Carries each memory access of the emulated machine to a handler picked by region, the top byte
 * of the address, from tables that InitRegionTables fills. The handlers mask the address into a
 * backing array and do the extra work a region needs, such as updating the renderer's palette
 * copy. AttachCartridge sets the pointers that the ROM, SRAM and EEPROM handlers read. Peeks,
 * pokes and file transfers mostly bypass the handlers through host pointers, so after a direct
 * write they call AfterDirectWrite to bring derived data up to date.
 */
#include "core/machine/memory.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/cpu/cpu_state.h"
#include "core/machine/backup.h"
#include "core/machine/bios.h"
#include "core/machine/emulator.h"
#include "core/machine/io.h"
#include "core/machine/log.h"
#include "core/machine/renderer.h"
#include "core/machine/rom_image.h"
#include "core/machine/scheduler.h"
#include "platform/files/file_replace.h"

// Indexed by the top address byte: 0x03001234 picks entry 3. All entries are null until
// InitRegionTables has run, so no access may go through the tables before that.
Read8Fn Read8Table[256];
Read16Fn Read16Table[256];
Read32Fn Read32Table[256];
Write8Fn Write8Table[256];
Write16Fn Write16Table[256];
Write32Fn Write32Table[256];
HostPtrFn HostPtrTable[256];

// Each array is longer than its region by kGuardBytes. Host code that reads on from a pointer near
// the end meets the guard words there before it can reach another array.
u8 Ewram[kEwramSize + kGuardBytes];
u8 Iwram[kIwramSize + kGuardBytes];
u8 PaletteRam[kPaletteSize + kGuardBytes];
u8 Vram[kVramSize + kGuardBytes];
u8 Oam[kOamSize + kGuardBytes];
u8 DebugPrintBuffer[kPrintBufferSize + kGuardBytes];

namespace {
// The attached cartridge.
const u8* RomData;
// Zero whenever no cartridge is attached, so the bounds test in the ROM handlers also keeps them
// from using a null RomData.
u32 RomSize;
Sram* RomSram;
Eeprom* RomEeprom;
}  // namespace

void FillGuard(u8* tail) {
    // Stores whole words, so kGuardBytes must be a multiple of 4 for the last store to stay inside
    // the tail.
    for (u32 i = 0; i < kGuardBytes; i += 4) StoreLe32(tail + i, kGuardWord);
}

void AttachCartridge(RomImage* rom) {
    // Must run before RomData and RomSize change, because the range to forget belongs to the
    // outgoing image: its size rounded up to a word (0x101 becomes 0x104) plus the guard.
    // Attaching the same image again skips this step, but the refill region below is forgotten on
    // every call.
    if (RomData && (!rom || rom->data != RomData))
        ForgetCodeIn(RomData, RomData + ((RomSize + 3) & ~3u) + kGuardBytes);
    RomData = rom ? rom->data : nullptr;
    RomSize = rom ? rom->size : 0;
    RomSram = rom ? rom->sram : nullptr;
    RomEeprom = rom ? rom->eeprom : nullptr;
    ForgetRefillRegion();
}

bool CartridgeInserted() { return RomData != nullptr; }
Eeprom* CartridgeEeprom() { return RomEeprom; }

namespace {

// Keeps the low 25 bits, so 0x08000000, 0x0A000000 and 0x0C000000 all map to offset 0 of the
// image, and 0x09000000 to offset 0x1000000.
constexpr u32 kRomMask = 0x1FFFFFF;
constexpr u32 kSramMask = 0xFFFF;

// Open bus: the value comes from the memory at the program counter, the
// most recently fetched instruction. All ones while a DMA runs or when the
// PC has no host memory.
const u8* OpenBusSource() {
    if (CpuPowerState() == PowerDma) return nullptr;
    return HostPtr(CpuPc());
}
u8 OpenBus8(u32 address) {
    const u8* p = OpenBusSource();
    // The low address bits choose the byte counted from the program counter: an address ending in
    // 2 gets the third byte there.
    return p ? p[address & 3] : 0xFF;
}
u16 OpenBus16(u32 address) {
    const u8* p = OpenBusSource();
    return p ? LoadLe16(p + (address & 2)) : 0xFFFF;
}
u32 OpenBus32(u32 address) {
    const u8* p = OpenBusSource();
    if (!p) return 0xFFFFFFFF;
    const u32 v = LoadLe32(p);
    // Only offset 3 swaps the halfwords, turning 0x11223344 into 0x33441122. Offsets 1 and 2
    // return the word unchanged. BiosRead32 follows the same rule for reads from outside.
    return (address & 3) == 3 ? std::rotr(v, 16) : v;
}

// These fill the table entries of regions that drop writes or have no host memory, so every entry
// can be called without a null test.
void Ignore8(u32, u8) {}
void Ignore16(u32, u16) {}
void Ignore32(u32, u32) {}
u8* NoHost(u32) { return nullptr; }

// Plain RAM regions: the mask keeps every offset inside the array.
template <u8* Base, u32 Mask>
u8 RamRead8(u32 a) {
    return Base[a & Mask];
}
template <u8* Base, u32 Mask>
u16 RamRead16(u32 a) {
    // Misaligned addresses are rounded down after the mask has folded mirrors. With a mask of
    // 0x3FF, address 0x05000403 becomes offset 3 and then 2. The mask must be a power of two minus
    // one.
    return LoadLe16(Base + (a & Mask & ~1u));
}
template <u8* Base, u32 Mask>
u32 RamRead32(u32 a) {
    return LoadLe32(Base + (a & Mask & ~3u));
}
template <u8* Base, u32 Mask>
void RamWrite8(u32 a, u8 v) {
    Base[a & Mask] = v;
}
template <u8* Base, u32 Mask>
void RamWrite16(u32 a, u16 v) {
    StoreLe16(Base + (a & Mask & ~1u), v);
}
template <u8* Base, u32 Mask>
void RamWrite32(u32 a, u32 v) {
    StoreLe32(Base + (a & Mask & ~3u), v);
}
template <u8* Base, u32 Mask>
u8* RamHost(u32 a) {
    return Base + (a & Mask);
}

// BIOS: readable only while code in the BIOS runs, and then not in user
// mode. Reads from outside see the constant word of the BIOS bus.
enum class BiosAccess { Image, Zero, OpenBus, Outside };
BiosAccess ClassifyBiosRead(u32 a) {
    // The program counter is tested before the address, so code inside the BIOS gets the image
    // even for an address past its end; the callers' masks then wrap it, and 0x4004 reads offset
    // 4. A program counter of exactly 0x4000 still counts as inside.
    if (CpuPc() <= 0x4000) return CpuMode() == ModeUser ? BiosAccess::Zero : BiosAccess::Image;
    if (a >= 0x4000) return BiosAccess::OpenBus;
    return BiosAccess::Outside;
}
u8 BiosRead8(u32 a) {
    switch (ClassifyBiosRead(a)) {
        case BiosAccess::Image: return BiosImage.Image[a & 0x3FFF];
        case BiosAccess::Zero: return 0;
        case BiosAccess::OpenBus: return OpenBus8(a);
        // Moves the byte that the address selects down to bit 0: an address ending in 1 shifts by
        // 8, one ending in 3 by 24.
        case BiosAccess::Outside: return static_cast<u8>(kBiosOutsideWord >> ((a & 3) * 8));
    }
    return 0;
}
u16 BiosRead16(u32 a) {
    switch (ClassifyBiosRead(a)) {
        case BiosAccess::Image: return LoadLe16(BiosImage.Image + (a & 0x3FFE));
        case BiosAccess::Zero: return 0;
        case BiosAccess::OpenBus: return OpenBus16(a);
        case BiosAccess::Outside: return (a & 3) < 2 ? 0xF000 : 0xE129;
    }
    return 0;
}
u32 BiosRead32(u32 a) {
    switch (ClassifyBiosRead(a)) {
        case BiosAccess::Image: return LoadLe32(BiosImage.Image + (a & 0x3FFC));
        case BiosAccess::Zero: return 0;
        case BiosAccess::OpenBus: return OpenBus32(a);
        case BiosAccess::Outside: return (a & 3) == 3 ? 0xF000E129 : kBiosOutsideWord;
    }
    return 0;
}
// Unlike the read handlers, this ignores the program counter and the CPU mode, so peeks and dumps
// see the image even when a running program would not.
u8* BiosHost(u32 a) { return BiosImage.Image + (a & 0x3FFF); }

// Palette RAM keeps the renderer's 15-bit copy in step.
void PaletteWrite16(u32 a, u16 v) {
    // The mask wraps and aligns in one step, and half the offset is the colour index: 0x05000203
    // gives offset 0x202 and colour 0x101.
    const u32 o = a & 0x3FE;
    StoreLe16(PaletteRam + o, v);
    SetPaletteCopy(o >> 1, v);
}
// The byte is stored in both halves of the colour, so 0x12 becomes 0x1212. An odd address reaches
// the same colour, because PaletteWrite16 drops bit 0.
void PaletteWrite8(u32 a, u8 v) { PaletteWrite16(a, static_cast<u16>((v << 8) | v)); }
void PaletteWrite32(u32 a, u32 v) {
    // Split into two colours so that each one also reaches the renderer's copy; the low half
    // belongs to the lower address.
    PaletteWrite16(a & ~3u, static_cast<u16>(v));
    PaletteWrite16((a & ~3u) + 2, static_cast<u16>(v >> 16));
}

// OAM tells the renderer that its sprite lists are out of date; byte writes
// are ignored.
void OamWrite16(u32 a, u16 v) {
    RamWrite16<Oam, kOamSize - 1>(a, v);
    MarkOamChanged();
}
void OamWrite32(u32 a, u32 v) {
    RamWrite32<Oam, kOamSize - 1>(a, v);
    MarkOamChanged();
}

// A byte write to VRAM stores the byte into both halves of its halfword.
void VramWrite8(u32 a, u8 v) { StoreLe16(Vram + (a & 0x1FFFE), static_cast<u16>((v << 8) | v)); }

// Cartridge ROM: reads beyond the image give 0; writes are ignored.
u8 RomRead8(u32 a) {
    const u32 o = a & kRomMask;
    return o < RomSize ? RomData[o] : 0;
}
u16 RomRead16(u32 a) {
    const u32 o = a & kRomMask & ~1u;
    return o < RomSize ? LoadLe16(RomData + o) : 0;
}
u32 RomRead32(u32 a) {
    const u32 o = a & kRomMask & ~3u;
    // Only the first byte is checked against the size. In an image of 0x101 bytes a read at 0x100
    // covers 0x100 to 0x103, so the image's buffer must have readable bytes behind its end.
    return o < RomSize ? LoadLe32(RomData + o) : 0;
}
// Regions 0x0C-0x0D: a halfword read of exactly 0x0D000000 is the serial
// EEPROM's data line.
u16 RomEepromRead16(u32 a) {
    // Without an EEPROM this address reads as ordinary ROM. Peeks use host memory instead of this
    // handler, so they never take a bit from the EEPROM.
    if (a == 0x0D000000 && RomEeprom) {
        CoreLog(LogInf, "1 bit read from eeprom");
        return RomEeprom->ReadBit();
    }
    return RomRead16(a);
}
u8* RomHost(u32 a) {
    const u32 o = a & kRomMask;
    // The cast makes the pointer writable, which lets a poke patch the ROM image although a
    // program's own writes to it are dropped.
    return o < RomSize ? const_cast<u8*>(RomData) + o : nullptr;
}

// SRAM: byte accesses only.
void SramWrite8(u32 a, u8 v) {
    if (!RomSram) return;
    const u32 o = a & kSramMask;
    RomSram->Dirty = 1;
    // A single write at or above 0x8000 sets the flag, and later writes to the lower half do not
    // clear it. Reads change neither flag.
    if (o >= 0x8000) RomSram->Is64k = 1;
    RomSram->Data[o] = v;
}
u8 SramRead8(u32 a) { return RomSram ? RomSram->Data[a & kSramMask] : 0xFF; }
// Halfword and word reads give 0 whether or not there is SRAM, while a byte read without SRAM
// gives 0xFF.
u16 Zero16(u32) { return 0; }
u32 Zero32(u32) { return 0; }

void SetRegion(u32 region, Read8Fn r8, Read16Fn r16, Read32Fn r32, Write8Fn w8, Write16Fn w16, Write32Fn w32,
               HostPtrFn host) {
    Read8Table[region] = r8;
    Read16Table[region] = r16;
    Read32Table[region] = r32;
    Write8Table[region] = w8;
    Write16Table[region] = w16;
    Write32Table[region] = w32;
    HostPtrTable[region] = host;
}

// Installs plain RAM handlers in all seven tables. A region whose writes have side effects must
// replace its entries after this call, because calling it later would put the plain ones back.
template <u8* Base, u32 Mask>
void SetRam(u32 region) {
    SetRegion(region, RamRead8<Base, Mask>, RamRead16<Base, Mask>, RamRead32<Base, Mask>, RamWrite8<Base, Mask>,
              RamWrite16<Base, Mask>, RamWrite32<Base, Mask>, RamHost<Base, Mask>);
}

}  // namespace

// Every region starts as open bus with ignored writes, so all 256 entries are callable; the mapped
// regions then overwrite theirs.
void InitRegionTables() {
    for (u32 r = 0; r < 256; ++r)
        SetRegion(r, OpenBus8, OpenBus16, OpenBus32, Ignore8, Ignore16, Ignore32, NoHost);
    SetRegion(0x00, BiosRead8, BiosRead16, BiosRead32, Ignore8, Ignore16, Ignore32, BiosHost);
    SetRam<Ewram, kEwramSize - 1>(0x02);
    SetRam<Iwram, kIwramSize - 1>(0x03);
    SetRegion(0x04, IoRead8, IoRead16, IoRead32, IoWrite8, IoWrite16, IoWrite32, IoHostPtr);
    SetRegion(0x05, RamRead8<PaletteRam, 0x3FF>, RamRead16<PaletteRam, 0x3FF>, RamRead32<PaletteRam, 0x3FF>,
              PaletteWrite8, PaletteWrite16, PaletteWrite32, RamHost<PaletteRam, 0x3FF>);
    SetRam<Vram, kVramSize - 1>(0x06);
    Write8Table[0x06] = VramWrite8;
    SetRam<Oam, kOamSize - 1>(0x07);
    Write8Table[0x07] = Ignore8;
    Write16Table[0x07] = OamWrite16;
    Write32Table[0x07] = OamWrite32;
    for (u32 r = 0x08; r <= 0x0D; ++r)
        SetRegion(r, RomRead8, r >= 0x0C ? RomEepromRead16 : RomRead16, RomRead32, Ignore8, Ignore16, Ignore32,
                  RomHost);
    // There is deliberately no host pointer here: a direct write would miss the Dirty and Is64k
    // flags that SramWrite8 keeps.
    for (u32 r = 0x0E; r <= 0x0F; ++r) SetRegion(r, SramRead8, Zero16, Zero32, SramWrite8, Ignore16, Ignore32, NoHost);
    // A running program can write the print buffer but reads open bus here. The host pointer still
    // lets peeks and dumps see what was written.
    SetRegion(0x10, OpenBus8, OpenBus16, OpenBus32, RamWrite8<DebugPrintBuffer, 0x3FF>,
              RamWrite16<DebugPrintBuffer, 0x3FF>, RamWrite32<DebugPrintBuffer, 0x3FF>,
              RamHost<DebugPrintBuffer, 0x3FF>);
}

void InitMemoryGlobals() {
    BiosImage.Clear();
    std::memset(Iwram, 0, kIwramSize);
    std::memset(Ewram, 0, kEwramSize);
    InitIoTables();
    ResetIoRegs();
    std::memset(PaletteRam, 0, kPaletteSize);
    // The renderer's copies too: colour index 0 is flagged transparent there
    // from the start.
    RebuildPaletteCopy();
    std::memset(Vram, 0, kVramSize);
    std::memset(Oam, 0, kOamSize);
    MarkOamChanged();
    std::memset(DebugPrintBuffer, 0, kPrintBufferSize);
    FillGuard(Ewram + kEwramSize);
    FillGuard(Iwram + kIwramSize);
    FillGuard(IoRegisterFile() + kIoSize);
    FillGuard(PaletteRam + kPaletteSize);
    FillGuard(Vram + kVramSize);
    FillGuard(Oam + kOamSize);
    FillGuard(DebugPrintBuffer + kPrintBufferSize);
}

// Clears the same RAM arrays as InitMemoryGlobals but keeps the BIOS image and the guard words,
// which the memsets stop short of. Since memset bypasses the write handlers, the palette copy has
// to be rebuilt and OAM marked as changed by hand.
void ClearMemory() {
    std::memset(Vram, 0, kVramSize);
    std::memset(PaletteRam, 0, kPaletteSize);
    RebuildPaletteCopy();
    ResetIoRegs();
    std::memset(Oam, 0, kOamSize);
    MarkOamChanged();
    std::memset(Iwram, 0, kIwramSize);
    std::memset(Ewram, 0, kEwramSize);
    std::memset(DebugPrintBuffer, 0, kPrintBufferSize);
}

namespace {
struct StateArray {
    u8* data;
    u32 size;
};
// The order is the layout of the saved block, so changing it makes existing states unreadable.
// IoRegistersOfMemoryState also relies on Ewram and Iwram coming first. Cartridge SRAM is not part
// of the block.
const StateArray kStateArrays[] = {
    {Ewram, kEwramSize}, {Iwram, kIwramSize}, {IoRegisterFile(), kIoSize}, {PaletteRam, kPaletteSize},
    {Vram, kVramSize},   {Oam, kOamSize},     {DebugPrintBuffer, kPrintBufferSize},
};
}  // namespace

// The sum is spelled out rather than taken from the list, so an array added to the list must be
// added here too.
static_assert(kEwramSize + kIwramSize + kIoSize + kPaletteSize + kVramSize + kOamSize + kPrintBufferSize ==
              kMemoryStateSize);

void SaveMemoryState(u8* block) {
    for (const StateArray& a : kStateArrays) {
        std::memcpy(block, a.data, a.size);
        block += a.size;
    }
}

const u8* IoRegistersOfMemoryState(const u8* block) { return block + kEwramSize + kIwramSize; }

void LoadMemoryState(const u8* block) {
    for (const StateArray& a : kStateArrays) {
        std::memcpy(a.data, block, a.size);
        block += a.size;
    }
    MarkOamChanged();
}

// Counts the bytes from an address to the end of its region's host memory, or 0 where there is
// none, SRAM included. Mirrors are folded first: 0x4010 lies at BIOS offset 0x10 and leaves 0x3FF0
// bytes. Direct copies are limited by this count, because a host pointer does not wrap as the
// handlers do.
u32 HostExtent(u32 address) {
    switch (address >> 24) {
        case 0x00: return 0x4000 - (address & 0x3FFF);
        case 0x02: return kEwramSize - (address & (kEwramSize - 1));
        case 0x03: return kIwramSize - (address & (kIwramSize - 1));
        case 0x04: return kIoSize - (address & (kIoSize - 1));
        case 0x05: return kPaletteSize - (address & (kPaletteSize - 1));
        case 0x06: return kVramSize - (address & (kVramSize - 1));
        case 0x07: return kOamSize - (address & (kOamSize - 1));
        case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: {
            const u32 o = address & kRomMask;
            return o < RomSize ? RomSize - o : 0;
        }
        case 0x10: return kPrintBufferSize - (address & (kPrintBufferSize - 1));
        default: return 0;
    }
}

namespace {

std::string Hex(u32 value) {
    char text[16];
    // The prefix, eight digits and the terminator take 11 of the 16 bytes.
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// The cartridge's SRAM, for the peeks and pokes (the region has no host
// memory: a program reaches it a byte at a time through its handlers).
bool IsSramAddress(u32 address) { return (address >> 24) == 0x0E || (address >> 24) == 0x0F; }

// Bytes written from outside the machine: what derives from them follows.
void AfterDirectWrite(u32 address, u32 count) {
    if ((address >> 24) == 0x05) {
        // Starts at the even offset so that a colour of which only the upper byte was written is
        // refreshed as well. Two bytes at 0x05000003 visit offsets 2 and 4, which are colours 1
        // and 2. The last test stops a long range at the end of the palette.
        for (u32 o = address & 0x3FE; o < (address & 0x3FF) + count && o < kPaletteSize; o += 2)
            SetPaletteCopy(o >> 1, LoadLe16(PaletteRam + o));
    }
    if ((address >> 24) == 0x07) MarkOamChanged();
    RefreshHeldInstruction(address, count);
}

template <class T>
std::optional<T> PeekUnit(u32 address) {
    // Rounds down to the unit's own size, so a word peek at 0x02000007 reads from 0x02000004.
    address &= ~(u32{sizeof(T)} - 1);
    if (IsSramAddress(address)) {
        if (!RomSram) return std::nullopt;
        u32 v = 0;
        // Builds the value with the lowest address in the lowest bits: bytes 0x34 and 0x12 give
        // 0x1234.
        for (u32 i = 0; i < sizeof(T); ++i) v |= u32{RomSram->Data[(address + i) & kSramMask]} << (8 * i);
        return static_cast<T>(v);
    }
    const u8* p = HostPtr(address);
    // The extent matters for a ROM whose size is not a multiple of the unit. With 0x102 bytes, a
    // word at 0x100 has only two bytes left and the peek gives no value.
    if (!p || HostExtent(address) < sizeof(T)) return std::nullopt;
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <class T>
bool PokeUnit(u32 address, T value) {
    address &= ~(u32{sizeof(T)} - 1);
    if (IsSramAddress(address)) {
        if (!RomSram) return false;
        // Goes through the handler byte by byte so that the Dirty and Is64k flags follow.
        for (u32 i = 0; i < sizeof(T); ++i) SramWrite8(address + i, static_cast<u8>(value >> (8 * i)));
        return true;
    }
    u8* p = HostPtr(address);
    if (!p || HostExtent(address) < sizeof(T)) return false;
    // No region handler runs here, so a byte poked into VRAM changes that byte alone, where
    // VramWrite8 would fill the whole halfword.
    std::memcpy(p, &value, sizeof(T));
    AfterDirectWrite(address, sizeof(T));
    return true;
}

}  // namespace

namespace emu {

std::optional<u8> Peek8(u32 address) { return PeekUnit<u8>(address); }
std::optional<u16> Peek16(u32 address) { return PeekUnit<u16>(address); }
std::optional<u32> Peek32(u32 address) { return PeekUnit<u32>(address); }
bool Poke8(u32 address, u8 value) { return PokeUnit(address, value); }
bool Poke16(u32 address, u16 value) { return PokeUnit(address, value); }
bool Poke32(u32 address, u32 value) { return PokeUnit(address, value); }

TransferResult DumpMemory(u32 address, u32 count, const std::string& path) {
    TransferResult result;
    const u8* host = HostPtr(address);
    if (!host) {
        result.why = "there is no memory at " + Hex(address);
        return result;
    }
    // A dump stops at the end of the region instead of wrapping: 0x100 bytes from 0x3FF0 write
    // 0x10 bytes and report Clipped.
    const u32 bytes = std::min(count, HostExtent(address));
    const std::string failure = ReplaceFile(path, {{host, bytes}});
    if (!failure.empty()) {
        result.why = failure;
        return result;
    }
    result.bytes = bytes;
    if (bytes < count) {
        result.status = TransferStatus::Clipped;
        result.why = "the memory of the region ends at " + Hex(address + bytes) + ": " + std::to_string(bytes) +
                     " of " + std::to_string(count) + " bytes written";
    } else {
        result.status = TransferStatus::Complete;
    }
    return result;
}

TransferResult LoadMemoryFile(const std::string& path, u32 address, u32 size) {
    TransferResult result;
    u8* host = HostPtr(address);
    if (!host) {
        result.why = "there is no memory at " + Hex(address);
        return result;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        result.why = "cannot open " + path + " (" + std::strerror(errno) + ")";
        return result;
    }
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    if (length < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        result.why = "cannot read " + path;
        return result;
    }
    // A size of 0 asks for the whole file. The length is capped before the cast, so a very large
    // file cannot wrap to a small count.
    const u32 wanted = size != 0 ? size : static_cast<u32>(std::min<long>(length, 0x7FFFFFFF));
    const u32 bytes = std::min(wanted, HostExtent(address));
    // Read into a buffer first so a short file leaves memory as it was.
    std::vector<u8> buffer(bytes);
    const size_t got = std::fread(buffer.data(), 1, bytes, f);
    // The error flag has to be read before fclose ends the stream's life.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        result.why = "cannot read " + path;
        return result;
    }
    // Compared with the clipped count, not the requested one. Asking for 0x100 bytes at 0x3FF0
    // from a file of 0x10 bytes therefore passes here and ends as Clipped, with the part that fits
    // written.
    if (got < bytes) {
        result.status = TransferStatus::Short;
        result.why = path + " holds " + std::to_string(got) + " bytes, " + std::to_string(bytes) +
                     " were asked for: nothing was written";
        return result;
    }
    std::memcpy(host, buffer.data(), bytes);
    AfterDirectWrite(address, bytes);
    result.bytes = bytes;
    if (bytes < wanted) {
        result.status = TransferStatus::Clipped;
        result.why = "the memory of the region ends at " + Hex(address + bytes) + ": " + std::to_string(bytes) +
                     " of " + std::to_string(wanted) + " bytes written";
    } else {
        result.status = TransferStatus::Complete;
    }
    return result;
}

}  // namespace emu

// An address without memory also gives 0, so a caller that must tell it from a stored zero needs
// emu::Peek32.
u32 PeekMemory32(u32 address) { return emu::Peek32(address).value_or(0); }
u16 PeekMemory16(u32 address) { return emu::Peek16(address).value_or(0); }

const char* RegionName(u32 a) {
    struct Bound {
        u32 below;
        const char* name;
    };
    // The bounds must stay in ascending order, because the first one above the address wins.
    // Mirrors are not folded: 0x02050000 lies past 0x02040000 and below 0x03000000, so it is named
    // "iextram".
    static constexpr Bound kBounds[] = {
        {0x4000, "bios"},         {0x02000000, "unused"}, {0x02040000, "extram"}, {0x03000000, "iextram"},
        {0x03008000, "intram"},   {0x04000000, "iintram"}, {0x04000400, "ioram"},  {0x05000000, "iioram"},
        {0x05000400, "pal"},      {0x06000000, "ipal"},    {0x06018000, "vram"},   {0x07000000, "ivram"},
        {0x07000400, "oam"},      {0x08000000, "ioam"},    {0x0A000000, "grom0"},  {0x0C000000, "grom1"},
        {0x0E000000, "grom2"},    {0x0E010000, "gram"},    {0x10000000, "igram"},
    };
    for (const Bound& b : kBounds)
        if (a < b.below) return b.name;
    return "nias";
}

u32 RegionIndex(u32 a) {
    if (a < 0x4000) return 0;
    if (a < 0x02000000) return 1;
    // Leaving here for high addresses means the default case below can only be reached by 0x0E and
    // 0x0F.
    if (a >= 0x10000000) return 1;
    const u32 region = a >> 24;
    switch (region) {
        case 0x02: return 2;
        case 0x03: return 3;
        // Only the first 0x400 bytes of this region get an index of their own, so 0x04000400 gives
        // 1, while the RAM regions keep theirs across all mirrors: 0x03FF0000 still gives 3.
        case 0x04: return a < 0x04000400 ? 4 : 1;
        case 0x05: return 5;
        case 0x06: return 6;
        case 0x07: return 7;
        case 0x08: case 0x09: return 8;
        case 0x0A: case 0x0B: return 9;
        case 0x0C: case 0x0D: return 10;
        default: return 11;  // 0x0E, 0x0F
    }
}
