#include "core/machine/rom_image.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>

#include "core/machine/backup.h"
#include "core/machine/callbacks.h"
#include "core/machine/log.h"
#include "core/machine/machine.h"
#include "core/machine/memory.h"

u8 ClearLogOnLoad;
void SetClearLogOnLoad(u8 value) { ClearLogOnLoad = value; }

RomImage::RomImage() = default;

RomImage::~RomImage() {
    if (CurrentRom == this) {
        CurrentRom = nullptr;
        AttachCartridge(nullptr);
    }
    delete[] data;
    delete sram;
    delete eeprom;
}

bool RomImage::AllocateData(u32 n) {
    if (n > kMaxRomSize) return false;
    const u32 padded = (n + 3) & ~3u;
    u8* buffer = new (std::nothrow) u8[padded + kGuardBytes];
    if (!buffer) return false;
    std::memset(buffer, 0, padded);
    FillGuard(buffer + padded);
    delete[] data;
    data = buffer;
    size = n;
    return true;
}

std::string BackupFileName(const std::string& path) {
    if (path.size() < 5) return "";
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const bool fourCharExtension = dot != std::string::npos && dot == path.size() - 4 &&
                                   (slash == std::string::npos || dot > slash);
    if (!fourCharExtension) return path + ".sav";
    return path.substr(0, path.size() - 4) + ".sav";
}

namespace {
void FinishLoad(RomImage& rom, const std::string& path) {
    if (ClearLogOnLoad && EmuCallbacks.ClearLog) EmuCallbacks.ClearLog();
    rom.path = path;
    rom.backupPath = BackupFileName(path);
    CoreLogAlways(LogInf, "Rom loaded : %s", path.c_str());
    rom.sram = new Sram(rom.backupPath);
    rom.eeprom = new Eeprom(rom.backupPath);
    ClearLogOnLoad = 1;
}
}  // namespace

// First version: raw images only; ZIP and ELF come with the loaders.
int RomImage::Load(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    if (st.st_size < 0 || static_cast<u64>(st.st_size) > kMaxRomSize) return -1;
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return -1;
    const u32 n = static_cast<u32>(st.st_size);
    if (!AllocateData(n)) {
        std::fclose(f);
        return -1;
    }
    const bool ok = std::fread(data, 1, n, f) == n;
    std::fclose(f);
    if (!ok) {
        delete[] data;
        data = nullptr;
        size = 0;
        return -1;
    }
    FinishLoad(*this, file);
    return 0;
}

int RomImage::CreateBlank(u32 bits) {
    if (!AllocateData(bits >> 3)) return -1;
    if (ClearLogOnLoad && EmuCallbacks.ClearLog) EmuCallbacks.ClearLog();
    path = "New rom";
    backupPath = "New.sav";
    CoreLogAlways(LogInf, "New rom %i mbits", static_cast<int>(bits >> 10));
    sram = new Sram(backupPath);
    eeprom = new Eeprom(backupPath);
    ClearLogOnLoad = 1;
    return 0;
}

u8 RomImage::HeaderComplement() const {
    u32 sum = 0;
    for (u32 i = 0xA0; i <= 0xBC; ++i) sum += data[i];
    return static_cast<u8>(-sum - 0x19);
}

int RomImage::HeaderOk() const {
    if (size < 0xC0) return 0;
    return data[0xBD] == HeaderComplement() && LoadLe16(data + 0xBE) == 0 && data[0xB2] == 0x96 ? 1 : 0;
}
