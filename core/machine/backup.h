// Cartridge backup media: serial EEPROM and SRAM, saved to the cartridge's
// .sav file.
#pragma once

#include <string>

#include "core/types.h"

class Eeprom {
public:
    explicit Eeprom(const std::string& path);
    ~Eeprom();
    Eeprom(const Eeprom&) = delete;
    Eeprom& operator=(const Eeprom&) = delete;

    int Load();
    int Save();
    void SaveIfDirty();
    void Write(u32 count, u32 source);
    void Read(u32 destination);
    u16 ReadBit();

    u32 State = 0;
    u8 Data[8192] = {};
    std::string Path;
    u32 Address = 0;
    u32 BitCounter = 0;
    u8 Dirty = 0;
    u8 Is64k = 0;
};

class Sram {
public:
    explicit Sram(const std::string& path);
    ~Sram();
    Sram(const Sram&) = delete;
    Sram& operator=(const Sram&) = delete;

    int Load();
    int Save();

    u8 Data[65536] = {};
    std::string Path;
    u8 Dirty = 0;
    u8 Is64k = 0;
};
