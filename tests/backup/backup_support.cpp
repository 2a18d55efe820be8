#include "tests/backup/backup_support.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "core/machine/backup.h"
#include "core/machine/callbacks.h"
#include "core/machine/log.h"
#include "core/machine/machine.h"
#include "core/machine/memory.h"
#include "core/machine/scheduler.h"

namespace backup_test {

namespace {
int ClearCount;
void CountClear() {
    ++ClearCount;
    testing_support::RecordedLog().clear();
}
}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mirelo-backup-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary folder";
    dir_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
}

std::vector<std::string> TempDir::List() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<u8> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<u8>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::vector<u8> Pattern(u32 n, u8 seed) {
    std::vector<u8> bytes(n);
    for (u32 i = 0; i < n; ++i) bytes[i] = static_cast<u8>(i * 7 + seed);
    return bytes;
}

int ClearLogCalls() { return ClearCount; }

}  // namespace backup_test

void BackupTest::SetUp() {
    MachineTest::SetUp();
    backup_test::ClearCount = 0;
    EmuCallbacks.ClearLog = backup_test::CountClear;
    SetLogFlags(1, 0, 0, 0, 0, 0, 0);
    TakeBackupSaveErrors();
}

void BackupTest::TearDown() {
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
    return PeekMemory32(0x020000F0) == 0x600D;
}

void BackupTest::DeleteCart() {
    if (!cart_) return;
    // The machine goes back to the fixture's own cartridge.
    InsertRom(rom_.get());
    cart_.reset();
}
