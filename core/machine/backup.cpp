#include "core/machine/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/machine/callbacks.h"
#include "platform/file_replace/file_replace.h"
#include "core/machine/log.h"
#include "core/machine/memory.h"
#include "core/machine/rom_image.h"

namespace {

std::vector<std::string> SaveErrors;

// Reads the whole backup file into dest when its size is one of the two
// accepted; returns the size read, or 0. The open does not block, so a FIFO
// named like the backup file is passed over instead of waiting for a writer.
u32 ReadBackupFile(const std::string& path, u32 smallSize, u32 largeSize, u8* dest) {
    if (path.empty()) return 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_size != static_cast<off_t>(smallSize) && st.st_size != static_cast<off_t>(largeSize))) {
        ::close(fd);
        return 0;
    }
    const u32 size = static_cast<u32>(st.st_size);
    u32 got = 0;
    while (got < size) {
        const ssize_t r = ::read(fd, dest + got, size - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<u32>(r);
    }
    ::close(fd);
    return got == size ? size : 0;
}

// Writes the backup file, refusing one that this object does not own.
// Returns "" or why it failed.
std::string WriteBackupFile(const std::string& path, bool ownsFile, const u8* data, u32 n) {
    if (path.empty()) return "the cartridge has no backup file name";
    struct stat st {};
    if (!ownsFile && ::stat(ReplaceTarget(path).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return "the file holds " + std::to_string(static_cast<long long>(st.st_size)) +
               " bytes that this cartridge did not load";
    return ReplaceFile(path, {{data, n}});
}

// The common end of both saves: the log is emptied first (the front end
// shows what the save says), then the file is written.
int SaveBackup(const char* kind, const std::string& path, u8* ownsFile, u8* dirty, const u8* data, u32 n) {
    if (EmuCallbacks.ClearLog) EmuCallbacks.ClearLog();
    SetClearLogOnLoad(0);
    const std::string why = WriteBackupFile(path, *ownsFile != 0, data, n);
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

std::vector<std::string> TakeBackupSaveErrors() { return std::exchange(SaveErrors, {}); }

// ---- EEPROM -----------------------------------------------------------------

Eeprom::Eeprom(const std::string& path) : Path(path) { Load(); }

Eeprom::~Eeprom() { SaveIfDirty(); }

int Eeprom::Load() {
    const u32 size = ReadBackupFile(Path, kEepromSmallSize, kEepromLargeSize, Data);
    if (size == 0) return -1;
    if (size == kEepromLargeSize) Is64k = 1;
    OwnsFile = 1;
    CoreLog(LogInf, "EEPROM loaded from %s", Path.c_str());
    return 0;
}

int Eeprom::Save() {
    return SaveBackup("EEPROM", Path, &OwnsFile, &Dirty, Data, Is64k ? kEepromLargeSize : kEepromSmallSize);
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
    const u32 size = ReadBackupFile(Path, kSramSmallSize, kSramLargeSize, Data);
    if (size == 0) return -1;
    if (size == kSramLargeSize) Is64k = 1;
    OwnsFile = 1;
    CoreLog(LogInf, "SRAM loaded from %s", Path.c_str());
    return 0;
}

int Sram::Save() { return SaveBackup("SRAM", Path, &OwnsFile, &Dirty, Data, Is64k ? kSramLargeSize : kSramSmallSize); }

int Sram::SaveIfDirty() { return Dirty ? Save() : 0; }
