// The cartridge: the image bytes the ROM regions read, its path and its
// backup objects. Filled from a raw image, a ZIP archive or an ELF file.
#pragma once

#include <string>
#include <vector>

#include "core/types.h"

class Eeprom;
class Sram;
class ElfImage;

// Images above this size cannot be addressed by the ROM regions.
constexpr u32 kMaxRomSize = 32u * 1024 * 1024;
// The cartridge header's end: raw images and archive entries are at least
// this long.
constexpr u32 kRomHeaderSize = 192;
// The longest path a cartridge may have (the system's own limit).
constexpr size_t kMaxRomPath = 4095;

class RomImage {
public:
    RomImage();
    // Frees the image, then writes the dirty backup memory to the backup
    // file (SaveCartridgeBackup: the EEPROM when both were written) and
    // deletes the backup objects, then the ELF image.
    ~RomImage();
    RomImage(const RomImage&) = delete;
    RomImage& operator=(const RomImage&) = delete;

    // 0 loaded, -1 failure. The loader is chosen by the path's last four
    // characters: ".zip" and ".elf" (any case), anything else a raw image.
    // A failure leaves the object empty and says why in `error`; an object
    // that already holds a cartridge is not loaded again.
    int Load(const std::string& path);
    // An image of bits / 8 bytes (zeros) named "New rom". 0, or -1 when the
    // size is above the cartridge limit or the object is in use.
    int CreateBlank(u32 bits);
    // Header check of the ROM information dialog; image bytes missing from a
    // short image count as 0.
    u8 HeaderComplement() const;
    int HeaderOk() const;

    std::string path;
    std::string backupPath;
    Eeprom* eeprom = nullptr;
    Sram* sram = nullptr;
    ElfImage* elf = nullptr;
    // The image bytes; the buffer is padded with zeros to a multiple of four
    // and ends in a guard tail, so code running off the end stays inside it.
    u8* data = nullptr;
    u32 size = 0;
    // Why the last Load failed (empty after a success).
    std::string error;
    // What the user should know about a cartridge that loaded: debug
    // information or a backup file that was left alone, and why. Each is
    // also logged.
    std::vector<std::string> notes;

    // Allocates the padded buffer for n image bytes (zeroed, guard filled);
    // false when n is too large or allocation fails.
    bool AllocateData(u32 n);

private:
    bool InUse() const;
    int Fail(const std::string& why);
    void AddNote(const std::string& note);
    void FinishLoad(const std::string& file);
};

extern u8 ClearLogOnLoad;
void SetClearLogOnLoad(u8 value);

// The backup file name: the path with its last four characters replaced by
// ".sav"; a path without a four-character extension, or one that ends in
// ".sav" already, gets ".sav" appended, and a path shorter than five
// characters has none (empty).
std::string BackupFileName(const std::string& path);
