// Cartridge backup media: serial EEPROM (512 or 8192 bytes) and SRAM (32 or
// 64 KB). Every cartridge has one of each, bound to the same .sav file; each
// loads the file only when its size is one of its own, so the saved size
// tells which kind the program used. The file holds the raw bytes.
//
// One .sav file has one owner: the object that loaded it, or the one that
// wrote it first. An object never writes over a file it does not own, so
// the memory a program did not use cannot replace the one it did.
//
// A real cartridge has one kind of save memory, but many programs that keep
// their save in the EEPROM write a byte of SRAM first, to see whether it is
// there. So when the cartridge is deleted (SaveCartridgeBackup) and the
// program wrote both memories, the EEPROM is the one saved, also over a file
// the SRAM loaded, and the SRAM's writes are only logged; the same log line,
// not an error, stands for SRAM writes against a file the EEPROM loaded when
// the program used the EEPROM in that run.
//
// Saves go through a temporary file in the same folder that is then renamed
// over the old one; a failed save leaves the old file as it was, logs why and
// is kept for the front end (TakeBackupSaveErrors).
#pragma once

#include <string>
#include <vector>

#include "core/types.h"

constexpr u32 kEepromSmallSize = 512;  // 4 kbit
constexpr u32 kEepromLargeSize = 8192;  // 64 kbit
constexpr u32 kSramSmallSize = 32768;
constexpr u32 kSramLargeSize = 65536;

// What a memory found at its backup file when it loaded, if not a size.
constexpr s64 kNoBackupFile = -1;
constexpr s64 kNotARegularFile = -2;

class Eeprom {
public:
    // Binds the object to path and loads it when its size fits.
    explicit Eeprom(const std::string& path);
    // Writes the contents back when a write command arrived since loading.
    ~Eeprom();
    Eeprom(const Eeprom&) = delete;
    Eeprom& operator=(const Eeprom&) = delete;

    // 0 loaded; -1 not loaded (no file, another size, or a failed read).
    int Load();
    // 0 saved; -1 not saved (reason logged and recorded).
    int Save();
    // Save when dirty; 0 also when there was nothing to save.
    int SaveIfDirty();
    // A DMA channel 3 transfer of count halfwords from source to 0x0D000000:
    // one serial bit per halfword (bit 0), most significant first.
    void Write(u32 count, u32 source);
    // A DMA channel 3 transfer from 0x0D000000: 68 halfwords, each a
    // ReadBit, written from destination on.
    void Read(u32 destination);
    // The serial output line: 1 while idle; after a read request 4 zeros,
    // then the 64 bits of the address's 8 bytes, first byte's top bit first.
    u16 ReadBit();

    enum : u32 { kIdle = 0, kDummyBits = 3, kDataBits = 4 };

    u32 State = kIdle;
    u8 Data[kEepromLargeSize] = {};
    std::string Path;
    u32 Address = 0;  // in units of 8 bytes
    u32 BitCounter = 0;
    u8 Dirty = 0;  // a write command arrived since loading
    u8 Used = 0;   // a read or write command arrived since loading
    u8 Is64k = 0;  // the 8192-byte size is in use (never cleared)
    u8 OwnsFile = 0;  // this object loaded Path or wrote it
    s64 FoundSize = kNoBackupFile;  // the file's size when loading
};

class Sram {
public:
    explicit Sram(const std::string& path);
    ~Sram();
    Sram(const Sram&) = delete;
    Sram& operator=(const Sram&) = delete;

    int Load();
    int Save();
    int SaveIfDirty();

    // Read and written byte-wise by the memory map, which sets Dirty on every
    // write and Is64k on a write at 0x8000 or above.
    u8 Data[kSramLargeSize] = {};
    std::string Path;
    u8 Dirty = 0;
    u8 Is64k = 0;
    u8 OwnsFile = 0;
    s64 FoundSize = kNoBackupFile;
};

// Writes back a cartridge's dirty memories when the cartridge is deleted,
// just before it deletes them, by the rule above: when both were written the
// EEPROM is saved and the SRAM only logged. Afterwards neither is dirty, so
// each failure is reported once.
void SaveCartridgeBackup(Sram& sram, Eeprom& eeprom);

// The messages of the backup saves that failed since the last call, oldest
// first; the record is emptied.
std::vector<std::string> TakeBackupSaveErrors();

// Why a cartridge's backup file is left alone by both of its memories (a
// size that fits neither, or not a regular file), or "" when one of them
// loaded it or there is none.
std::string UnusedBackupFileNote(const Eeprom& eeprom, const Sram& sram);
