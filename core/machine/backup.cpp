#include "core/machine/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/machine/callbacks.h"
#include "core/machine/file_read.h"
#include "platform/files/file_replace.h"
#include "core/machine/log.h"
#include "core/machine/memory.h"
#include "core/machine/rom_image.h"

namespace {

std::vector<std::string> SaveErrors;

// Reads the whole backup file into dest when its size is one of the two
// accepted; returns the size read, or 0. *found is what the file held:
// kNoBackupFile, kNotARegularFile or its size. The open does not block, so a
// FIFO named like the backup file is passed over instead of waiting for a
// writer.
u32 ReadBackupFile(const std::string& path, u32 smallSize, u32 largeSize, u8* dest, s64* found) {
    *found = kNoBackupFile;
    if (path.empty()) return 0;
    int fd = -1;
    u64 fileSize = 0;
    std::string why;
    if (!OpenRegularFile(path, &fd, &fileSize, &why)) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) *found = kNotARegularFile;
        return 0;
    }
    *found = static_cast<s64>(fileSize);
    const bool fits = fileSize == smallSize || fileSize == largeSize;
    const bool read = fits && ReadAll(fd, dest, static_cast<size_t>(fileSize));
    ::close(fd);
    return read ? static_cast<u32>(fileSize) : 0;
}

// Writes the backup file, refusing one that this object does not own.
// Returns "" or why it failed.
std::string WriteBackupFile(const char* kind, const std::string& path, bool ownsFile, s64 found, const u8* data,
                            u32 n) {
    if (path.empty()) return "the cartridge has no backup file name";
    struct stat st {};
    if (!ownsFile && ::stat(ReplaceTarget(path).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // Both memories looked at the file when the cartridge loaded; a file
        // of the other one's size that is still that size is the one the
        // other memory loaded.
        const bool eeprom = std::strcmp(kind, "EEPROM") == 0;
        const bool otherSize = eeprom ? found == kSramSmallSize || found == kSramLargeSize
                                      : found == kEepromSmallSize || found == kEepromLargeSize;
        if (otherSize && st.st_size == found)
            return std::string("the file was loaded as ") + (eeprom ? "SRAM" : "EEPROM") + " (" +
                   std::to_string(found) + " bytes) and is kept";
        return "the file holds " + std::to_string(static_cast<long long>(st.st_size)) +
               " bytes that this cartridge did not load";
    }
    return ReplaceFile(path, {{data, n}});
}

// A save's log starts empty: the front end shows what the save says.
void StartSaveLog() {
    if (EmuCallbacks.ClearLog) EmuCallbacks.ClearLog();
    SetClearLogOnLoad(0);
}

// The common end of both saves: the log is emptied, then the file is
// written.
int SaveBackup(const char* kind, const std::string& path, u8* ownsFile, s64 found, u8* dirty, const u8* data,
               u32 n) {
    StartSaveLog();
    const std::string why = WriteBackupFile(kind, path, *ownsFile != 0, found, data, n);
    if (!why.empty()) {
        const std::string where = path.empty() ? "" : " to " + path;
        CoreLogAlways(LogInf, "%s not saved%s: %s", kind, where.c_str(), why.c_str());
        SaveErrors.push_back(std::string(kind) + " not saved" + where + ": " + why);
        return -1;
    }
    *ownsFile = 1;
    *dirty = 0;
    CoreLog(LogInf, "%s saved to %s", kind, path.c_str());
    return 0;
}

}  // namespace

void SaveCartridgeBackup(Sram& sram, Eeprom& eeprom) {
    // Why the SRAM's writes are not saved, when they are taken for the
    // save-type probe of a program that keeps its save in the EEPROM.
    const char* probe = nullptr;
    if (sram.Dirty && eeprom.Dirty) {
        probe = "the program wrote its EEPROM too, and the file is the EEPROM's";
        // The file the SRAM loaded may be one that such a probe left when no
        // file was there yet; the EEPROM replaces it.
        if (sram.OwnsFile) eeprom.OwnsFile = 1;
        sram.OwnsFile = 0;
    } else if (sram.Dirty && eeprom.OwnsFile && eeprom.Used) {
        probe = "the file holds the EEPROM the program uses, and is kept";
    }
    if (probe) sram.Dirty = 0;
    sram.SaveIfDirty();
    const bool eepromSaves = eeprom.Dirty != 0;
    eeprom.SaveIfDirty();
    if (probe) {
        if (!eepromSaves) StartSaveLog();
        CoreLogAlways(LogInf, "SRAM not saved to %s: %s", sram.Path.c_str(), probe);
    }
    sram.Dirty = 0;
    eeprom.Dirty = 0;
}

std::vector<std::string> TakeBackupSaveErrors() { return std::exchange(SaveErrors, {}); }

std::string UnusedBackupFileNote(const Eeprom& eeprom, const Sram& sram) {
    if (eeprom.OwnsFile || sram.OwnsFile) return "";
    if (sram.FoundSize == kNotARegularFile) return sram.Path + " is not a regular file: left untouched";
    if (sram.FoundSize == kNoBackupFile) return "";
    const bool fits = sram.FoundSize == kSramSmallSize || sram.FoundSize == kSramLargeSize ||
                      sram.FoundSize == kEepromSmallSize || sram.FoundSize == kEepromLargeSize;
    if (fits) return sram.Path + " cannot be read: left untouched";
    return sram.Path + " holds " + std::to_string(sram.FoundSize) +
           " bytes, the size of no backup memory (512, 8192, 32768 or 65536): left untouched";
}

// ---- EEPROM -----------------------------------------------------------------

Eeprom::Eeprom(const std::string& path) : Path(path) { Load(); }

Eeprom::~Eeprom() { SaveIfDirty(); }

int Eeprom::Load() {
    const u32 size = ReadBackupFile(Path, kEepromSmallSize, kEepromLargeSize, Data, &FoundSize);
    if (size == 0) return -1;
    if (size == kEepromLargeSize) Is64k = 1;
    OwnsFile = 1;
    CoreLog(LogInf, "EEPROM loaded from %s", Path.c_str());
    return 0;
}

int Eeprom::Save() {
    return SaveBackup("EEPROM", Path, &OwnsFile, FoundSize, &Dirty, Data, Is64k ? kEepromLargeSize : kEepromSmallSize);
}

int Eeprom::SaveIfDirty() { return Dirty ? Save() : 0; }

void Eeprom::Write(u32 count, u32 source) {
    const u32 base = source & ~1u;
    auto bit = [base](u32 k) -> u32 { return Read16(base + 2 * k) & 1; };
    auto field = [&bit](u32 first, u32 bits) {
        u32 v = 0;
        for (u32 i = 0; i < bits; ++i) v = (v << 1) | bit(first + i);
        return v;
    };
    // The chip is told its size by the stream: a request of 2 command bits,
    // the address (6 bits on 4 kbit, 14 on 64 kbit, of which 10 are used), 64
    // data bits for a write, and a stop bit.
    const bool readRequest = count == 9 || count == 17;
    const bool writeRequest = count == 73 || count == 81;
    const bool wide = count == 17 || count == 81;
    if (!(readRequest || writeRequest) || bit(0) != 1 || bit(1) != (readRequest ? 1u : 0u)) {
        CoreLog(LogInf, "unknown eeprom command");
        return;
    }
    const u32 addressBits = wide ? 14 : 6;
    Used = 1;
    if (wide) Is64k = 1;
    Address = field(2, addressBits) & (wide ? 0x3FFu : 0x3Fu);
    if (readRequest) {
        State = kDummyBits;
        BitCounter = 0;
        return;
    }
    for (u32 i = 0; i < 8; ++i) Data[8 * Address + i] = static_cast<u8>(field(2 + addressBits + 8 * i, 8));
    Dirty = 1;
    State = kIdle;
    CoreLog(LogInf, wide ? "8 bytes written to eeprom 64kb" : "8 bytes written to eeprom 4kb");
}

u16 Eeprom::ReadBit() {
    switch (State) {
        case kDummyBits:
            if (++BitCounter == 4) {
                State = kDataBits;
                BitCounter = 0;
            }
            return 0;
        case kDataBits: {
            const u8 byte = Data[8 * Address + BitCounter / 8];
            const u16 value = (byte >> (7 - BitCounter % 8)) & 1;
            if (++BitCounter == 64) State = kIdle;
            return value;
        }
        default:
            return 1;  // ready
    }
}

void Eeprom::Read(u32 destination) {
    const u32 base = destination & ~1u;
    for (u32 k = 0; k < 68; ++k) Write16(base + 2 * k, ReadBit());
    CoreLog(LogInf, "8 bytes read from eeprom");
}

// ---- SRAM -------------------------------------------------------------------

Sram::Sram(const std::string& path) : Path(path) { Load(); }

Sram::~Sram() { SaveIfDirty(); }

int Sram::Load() {
    const u32 size = ReadBackupFile(Path, kSramSmallSize, kSramLargeSize, Data, &FoundSize);
    if (size == 0) return -1;
    if (size == kSramLargeSize) Is64k = 1;
    OwnsFile = 1;
    CoreLog(LogInf, "SRAM loaded from %s", Path.c_str());
    return 0;
}

int Sram::Save() {
    return SaveBackup("SRAM", Path, &OwnsFile, FoundSize, &Dirty, Data, Is64k ? kSramLargeSize : kSramSmallSize);
}

int Sram::SaveIfDirty() { return Dirty ? Save() : 0; }
