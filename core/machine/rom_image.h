// The cartridge: the image bytes the ROM regions read, its path and its
// backup objects.
#pragma once

#include <string>

#include "core/types.h"

class Eeprom;
class Sram;
class FlashRom;
class ElfImage;

// Images above this size cannot be addressed by the ROM regions.
constexpr u32 kMaxRomSize = 32u * 1024 * 1024;

class RomImage {
public:
    RomImage();
    ~RomImage();
    RomImage(const RomImage&) = delete;
    RomImage& operator=(const RomImage&) = delete;

    // 0 loaded, -1 failure (the object is then left empty).
    int Load(const std::string& path);
    int CreateBlank(u32 bits);
    u8 HeaderComplement() const;
    int HeaderOk() const;

    std::string path;
    std::string backupPath;
    Eeprom* eeprom = nullptr;
    Sram* sram = nullptr;
    FlashRom* flash = nullptr;
    ElfImage* elf = nullptr;
    // The image bytes; the buffer is padded with zeros to a multiple of four
    // and ends in a guard tail, so code running off the end stays inside it.
    u8* data = nullptr;
    u32 size = 0;

    // Allocates the padded buffer for n image bytes (zeroed, guard filled);
    // false when n is too large or allocation fails.
    bool AllocateData(u32 n);
};

extern u8 ClearLogOnLoad;
void SetClearLogOnLoad(u8 value);

// The backup file name: the path with its last four characters replaced by
// ".sav"; a path without a four-character extension gets ".sav" appended.
std::string BackupFileName(const std::string& path);
