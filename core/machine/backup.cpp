#include "core/machine/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "core/machine/callbacks.h"
#include "core/machine/log.h"
#include "core/machine/memory.h"
#include "core/machine/rom_image.h"

namespace {

std::vector<std::string> SaveErrors;
u32 TempSerial;

std::string ErrnoText(const char* what) { return std::string(what) + " (" + std::strerror(errno) + ")"; }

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

bool WriteAll(int fd, const u8* data, u32 n) {
    u32 done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, data + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = EIO;
            return false;
        }
        done += static_cast<u32>(w);
    }
    return true;
}

// The file a save replaces: a symbolic link is followed, so a linked save
// stays linked.
std::string SaveTarget(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) return path;
    const std::filesystem::path resolved = std::filesystem::canonical(path, ec);
    return ec ? path : resolved.string();
}

// Writes n bytes to path: a new file beside it, flushed, then renamed over
// it, so the old file stays whole until the new one is complete. Refuses a
// file that this object does not own. Returns "" or why it failed.
std::string WriteBackupFile(const std::string& path, bool ownsFile, const u8* data, u32 n) {
    if (path.empty()) return "the cartridge has no backup file name";
    const std::string target = SaveTarget(path);
    struct stat st {};
    mode_t mode = 0666;
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return "it is not a regular file";
        if (!ownsFile)
            return "the file holds " + std::to_string(static_cast<long long>(st.st_size)) +
                   " bytes that this cartridge did not load";
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return ErrnoText("cannot examine the file");
    }

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(TempSerial++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return ErrnoText("cannot create a file in its folder");
    // The replacement keeps the old file's permissions.
    if (mode != 0666) ::fchmod(fd, mode);
    std::string why;
    if (!WriteAll(fd, data, n))
        why = ErrnoText("cannot write the file");
    else if (::fsync(fd) != 0)
        why = ErrnoText("cannot write the file");
    if (::close(fd) != 0 && why.empty()) why = ErrnoText("cannot write the file");
    if (why.empty() && ::rename(temp.c_str(), target.c_str()) != 0) why = ErrnoText("cannot replace the file");
    if (!why.empty()) ::unlink(temp.c_str());
    return why;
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
