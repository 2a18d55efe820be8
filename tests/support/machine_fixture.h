// Test support: a machine reset for each test, recording callbacks, and
// cartridges built from bytes or loaded from the built test cartridges.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/machine/rom_image.h"
#include "core/types.h"

namespace testing_support {

// Log lines the core handed to LogMessage since the fixture started.
std::vector<std::string>& RecordedLog();

// Installs recording callbacks (log lines kept, keys from PressedKeys).
void InstallRecordingCallbacks();
extern u16 PressedKeys;  // bit set = key held

// Installs a ClearLog callback that empties RecordedLog as the console would
// and counts its calls from 0.
void CountClearLogCalls();
int ClearLogCalls();

// An LCD event that records the instruction address it comes at in
// EventPcs, ends the frame and comes again 1000 cycles later.
extern std::vector<u32> EventPcs;
u32 RecordingLcdEvent();
// The recording LCD event comes after `cycles` cycles counted from 0; no
// timer runs.
void ArmRecordingLcdEvent(u32 cycles);

// A cartridge made from raw bytes (padded, with guard tail).
std::unique_ptr<RomImage> MakeRom(const std::vector<u8>& bytes, const std::string& path = "test.gba");

// Path of a cartridge built from tests/carts, and of a public test cartridge
// (empty when the shared folder is absent).
std::string CartPath(const std::string& name);
std::string TestRomPath(const std::string& name);

// Little-endian words as bytes.
std::vector<u8> Words(std::initializer_list<u32> words);

}  // namespace testing_support

// Resets the machine before each test with a cartridge of the given words at
// 0x08000000, logging to RecordedLog, fast mode, no BIOS boot.
class MachineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Replaces the cartridge and resets.
    void Insert(const std::vector<u8>& bytes);

    std::unique_ptr<RomImage> rom_;
};
