/*
 * Fills a cartridge object from a file or with zeros, and on destruction passes its backup memory
 * on for saving. Load opens the path, hands the descriptor to one of three readers picked by
 * suffix, and ends in FinishLoad, which sets the paths and creates both backup objects. A failure
 * after the in-use test goes through Fail, which drops the partial image so that the object can be
 * tried again. The ClearLogOnLoad flag is shared by all cartridge objects.
 */
#include "core/machine/rom_image.h"

#include <unistd.h>

#include <cstring>
#include <new>

#include "core/machine/backup.h"
#include "core/machine/callbacks.h"
#include "core/machine/elf_image.h"
#include "core/machine/file_read.h"
#include "core/machine/log.h"
#include "core/machine/machine.h"
#include "core/machine/memory.h"
#include "core/machine/zip_loader.h"

// Zero keeps the log through the next successful load or blank image. Both set the flag back to 1
// at their end, so a zero lasts for one cartridge; a failed load leaves it as it was.
u8 ClearLogOnLoad;
void SetClearLogOnLoad(u8 value) { ClearLogOnLoad = value; }

namespace {

// upperSuffix must be four characters in upper case, since only the path's letters are folded.
bool SuffixIs(const std::string& path, const char* upperSuffix) {
    if (path.size() < 4) return false;
    for (size_t i = 0; i < 4; ++i) {
        char c = path[path.size() - 4 + i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upperSuffix[i]) return false;
    }
    return true;
}

}  // namespace

RomImage::RomImage() = default;

RomImage::~RomImage() {
    ForgetCartridge(this);
    delete[] data;
    // Which memory the .sav file gets is decided with both in view.
    if (sram && eeprom) SaveCartridgeBackup(*sram, *eeprom);
    delete sram;
    delete eeprom;
    delete elf;
}

bool RomImage::AllocateData(u32 n) {
    if (n > kMaxRomSize) return false;
    // Rounds up to a multiple of four: n = 5 gives 8. size keeps the unrounded 5, so the three
    // padding bytes are not counted as image.
    const u32 padded = (n + 3) & ~3u;
    u8* buffer = new (std::nothrow) u8[padded + kGuardBytes];
    if (!buffer) return false;
    std::memset(buffer, 0, padded);
    FillGuard(buffer + padded);
    // The old buffer goes only once the new one is ready, so a failed call leaves data and size as
    // they were.
    delete[] data;
    data = buffer;
    size = n;
    return true;
}

std::string BackupFileName(const std::string& path) {
    if (path.size() < 5) return "";
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // The dot must lie in the file name, not in a directory: in "/a.b/c" it is four characters
    // from the end but before the last slash, so the result is "/a.b/c.sav". "/a/game.gba" passes
    // and gives "/a/game.sav".
    const bool fourCharExtension = dot != std::string::npos && dot == path.size() - 4 &&
                                   (slash == std::string::npos || dot > slash);
    // A cartridge already named .sav would otherwise be its own backup
    // file, and the first save would write over the cartridge.
    if (!fourCharExtension || path.compare(dot, 4, ".sav") == 0) return path + ".sav";
    return path.substr(0, path.size() - 4) + ".sav";
}

bool RomImage::InUse() const { return data || sram || eeprom || elf || !path.empty(); }

void RomImage::AddNote(const std::string& note) {
    if (note.empty()) return;
    notes.push_back(note);
    CoreLogAlways(LogInf, "%s", note.c_str());
}

// Leaves path and the backup objects alone, because FinishLoad sets them after the last step that
// can fail.
int RomImage::Fail(const std::string& why) {
    delete[] data;
    data = nullptr;
    size = 0;
    delete elf;
    elf = nullptr;
    error = why;
    return -1;
}

void RomImage::FinishLoad(const std::string& file) {
    if (ClearLogOnLoad && EmuCallbacks.ClearLog) EmuCallbacks.ClearLog();
    // Logged after the clear so that the line about this cartridge stays.
    if (elf) {
        CoreLogAlways(LogInf, "ELF file detected");
        AddNote(elf->lineTableNote);
    }
    path = file;
    backupPath = BackupFileName(file);
    CoreLogAlways(LogInf, "Rom loaded : %s", file.c_str());
    sram = new Sram(backupPath);
    eeprom = new Eeprom(backupPath);
    AddNote(UnusedBackupFileNote(*eeprom, *sram));
    ClearLogOnLoad = 1;
}

int RomImage::Load(const std::string& file) {
    // Every check that can refuse the path comes before anything changes.
    if (InUse()) {
        // Returns without Fail, which would free the image this object is holding.
        error = "this cartridge object already holds an image";
        return -1;
    }
    error.clear();
    notes.clear();
    if (file.empty()) return Fail("no file name given");
    if (file.size() > kMaxRomPath) return Fail("the path is too long");

    int fd = -1;
    u64 fileSize = 0;
    std::string why;
    if (!OpenRegularFile(file, &fd, &fileSize, &why)) return Fail(why);
    if (fileSize == 0) {
        ::close(fd);
        return Fail("the file is empty");
    }

    // fd passes to the ZIP or ELF reader with the call; it is closed here only on the ways that
    // give it to neither.
    if (SuffixIs(file, ".ZIP")) {
        if (LoadZipCartridge(fd, this, &why) != 0) return Fail(why);
    } else if (SuffixIs(file, ".ELF")) {
        elf = new (std::nothrow) ElfImage;
        if (!elf) {
            ::close(fd);
            return Fail("out of memory");
        }
        if (elf->Open(fd, &why) != 0) return Fail(why);
        // Open must come first, as it supplies the image size; the sections are then copied into
        // the zeroed buffer.
        if (!AllocateData(elf->ImageSize())) return Fail("out of memory for the image");
        if (!elf->CopySections(data, size)) return Fail("the sections do not fit the image");
        // libelf is needed only while the sections are copied.
        elf->Release();
    } else {
        // The size limits are tested before the cast to u32: a file of 4294967488 bytes would
        // otherwise be cut to 192 and pass.
        const bool ok = fileSize >= kRomHeaderSize && fileSize <= kMaxRomSize &&
                        AllocateData(static_cast<u32>(fileSize)) && ReadAll(fd, data, size);
        ::close(fd);
        if (!ok) {
            // Repeats the tests in the order of the chain above to find which one failed. data was
            // null on entry, so a null here means the allocation failed.
            if (fileSize < kRomHeaderSize)
                return Fail("the file is too short for a cartridge (" + std::to_string(fileSize) +
                            " bytes, under the 192-byte header)");
            if (fileSize > kMaxRomSize) return Fail("the file is larger than 32 MB");
            if (!data) return Fail("out of memory for the image");
            return Fail("the file could not be read to its end");
        }
    }
    FinishLoad(file);
    return 0;
}

int RomImage::CreateBlank(u32 bits) {
    // InUse is tested first because AllocateData would replace a held image. 268435456 bits give
    // 33554432 bytes, exactly the limit.
    if (InUse() || !AllocateData(bits >> 3)) return -1;
    if (ClearLogOnLoad && EmuCallbacks.ClearLog) EmuCallbacks.ClearLog();
    path = "New rom";
    backupPath = "New.sav";
    CoreLogAlways(LogInf, "New rom %i mbits", static_cast<int>(bits >> 10));
    sram = new Sram(backupPath);
    eeprom = new Eeprom(backupPath);
    notes.clear();
    AddNote(UnusedBackupFileNote(*eeprom, *sram));
    ClearLogOnLoad = 1;
    return 0;
}

u8 RomImage::HeaderComplement() const {
    u32 sum = 0;
    for (u32 i = 0xA0; i <= 0xBC && i < size; ++i) sum += data[i];
    // Only the low byte of the sum matters. Bytes that are all zero give 0 - 0x19, which is 0xE7.
    return static_cast<u8>(0u - sum - 0x19);
}

int RomImage::HeaderOk() const {
    // Keeps the reads below, up to byte 0xBF, inside the image. A blank image of sufficient size
    // still returns 0: its byte 0xBD is 0, not 0xE7.
    if (size < 0xC0) return 0;
    return data[0xBD] == HeaderComplement() && LoadLe16(data + 0xBE) == 0 && data[0xB2] == 0x96 ? 1 : 0;
}
