#include "core/machine/backup.h"

// First version: backup memory lives only in memory; the backup unit adds
// the serial protocol and the .sav file.
Eeprom::Eeprom(const std::string& path) : Path(path) {}
Eeprom::~Eeprom() = default;
int Eeprom::Load() { return -1; }
int Eeprom::Save() { return -1; }
void Eeprom::SaveIfDirty() {}
void Eeprom::Write(u32, u32) {}
void Eeprom::Read(u32) {}
u16 Eeprom::ReadBit() { return 1; }

Sram::Sram(const std::string& path) : Path(path) {}
Sram::~Sram() = default;
int Sram::Load() { return -1; }
int Sram::Save() { return -1; }
