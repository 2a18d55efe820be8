// Shared pieces of the backup tests: a fixture that runs cartridges loaded
// from a temporary folder so that their .sav files land there.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/machine/rom_image.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"

// The machine fixture with LogInf on and ClearLog counted (ClearLogCalls);
// cartridges are copied into a temporary folder and loaded from there.
class BackupTest : public MachineTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Copies a built test cartridge to the folder under the given name.
    std::string CopyCart(const std::string& built, const std::string& name);
    // Loads path as the machine's cartridge; null (with a failure) when the
    // load fails.
    RomImage* LoadCart(const std::string& path);
    // Runs frames until EWRAM word 0xF0 holds 0x600D (at most 30).
    bool RunUntilDone();
    // Deletes the cartridge as the front end does: backup memory is written.
    void DeleteCart();

    testing_support::TempDir temp_;
    std::unique_ptr<RomImage> cart_;
};
