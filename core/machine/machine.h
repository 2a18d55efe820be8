// Machine entry points the front end calls, and the explicit start-up and
// shut-down of the core.
#pragma once

#include "core/types.h"

class RomImage;

// Builds the decode tables, the region and I/O tables and binds the device
// registers, in the machine's construction order. Call once before anything
// else in the core; calling it again does nothing.
void CoreInit();
// Leaves the machine without a cartridge. The caller owns the RomImage and
// deletes it (which writes its backup memory).
void CoreShutdown();

// The cartridge in the slot (null when none).
RomImage* CurrentCartridge();
// A cartridge is being deleted: when it is the machine's, the machine is left
// without one.
void ForgetCartridge(const RomImage* rom);

void GbaReset();
int InsertRom(RomImage* rom);
void SelectFastMode();
void SelectDebugMode();
bool InDebugMode();
void RaiseCartIrq();
