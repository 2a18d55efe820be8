/*
 * Runs one test cartridge at a time in the fixture's machine: LoadCart inserts it and keeps it in
 * cart_, and DeleteCart puts rom_ back before destroying it.
 */
#include "tests/backup/backup_support.h"

#include <filesystem>

#include "core/machine/backup.h"
#include "core/machine/callbacks.h"
#include "core/machine/log.h"
#include "core/machine/machine.h"
#include "core/machine/memory.h"
#include "core/machine/scheduler.h"

void BackupTest::SetUp() {
    MachineTest::SetUp();
    testing_support::CountClearLogCalls();
    SetLogFlags(1, 0, 0, 0, 0, 0, 0);
    TakeBackupSaveErrors();
}

void BackupTest::TearDown() {
    // Runs before the base teardown because it reinserts rom_, and before the errors are taken
    // because deleting can attempt a save.
    DeleteCart();
    TakeBackupSaveErrors();
    MachineTest::TearDown();
}

std::string BackupTest::CopyCart(const std::string& built, const std::string& name) {
    const std::string to = temp_.Path(name);
    std::error_code ec;
    std::filesystem::copy_file(testing_support::CartPath(built), to,
                               std::filesystem::copy_options::overwrite_existing, ec);
    EXPECT_FALSE(ec) << "cartridge " << built << " not built: " << ec.message();
    return to;
}

RomImage* BackupTest::LoadCart(const std::string& path) {
    // The old cartridge's save is written before the new one loads, so reloading the same path
    // finds it.
    DeleteCart();
    auto rom = std::make_unique<RomImage>();
    if (rom->Load(path) != 0) {
        ADD_FAILURE() << "cannot load " << path << ": " << rom->error;
        return nullptr;
    }
    InsertRom(rom.get());
    cart_ = std::move(rom);
    return cart_.get();
}

bool BackupTest::RunUntilDone() {
    for (int frame = 0; frame < 30; ++frame) {
        if (PeekMemory32(0x020000F0) == 0x600D) return true;
        RunFrame();
    }
    // Catches a program that finishes during the thirtieth frame, after the loop's last check.
    return PeekMemory32(0x020000F0) == 0x600D;
}

void BackupTest::DeleteCart() {
    if (!cart_) return;
    // The machine goes back to the fixture's own cartridge.
    InsertRom(rom_.get());
    cart_.reset();
}
