// Shared pieces of the backup tests: a temporary folder per test, file
// helpers, and a fixture that runs cartridges loaded from such a folder so
// that their .sav files land there.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/machine/rom_image.h"
#include "core/types.h"
#include "tests/support/machine_fixture.h"

namespace backup_test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    const std::filesystem::path& Dir() const { return dir_; }
    // Names in the folder, sorted.
    std::vector<std::string> List() const;

private:
    std::filesystem::path dir_;
};

std::vector<u8> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<u8>& bytes);
// n bytes with byte i = (i * 7 + seed) & 0xFF.
std::vector<u8> Pattern(u32 n, u8 seed);

// ClearLog calls since the fixture started; ClearLog empties RecordedLog as
// the console would.
int ClearLogCalls();

}  // namespace backup_test

// The machine fixture with LogInf on and ClearLog counted; cartridges are
// copied into a temporary folder and loaded from there.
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

    backup_test::TempDir temp_;
    std::unique_ptr<RomImage> cart_;
};
