// Test support: a temporary folder for each test, and whole files read and
// written as bytes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/types.h"

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with all it
// holds at the end. Folders a test left without permissions (this one
// included) get them back first so that nothing stays behind.
class TempDir {
public:
    TempDir();  // throws std::runtime_error when no folder can be made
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

// A full disk, as far as this process can tell: while it lives, writes past
// `bytes` into any file fail with EFBIG (the signal they would raise is
// ignored). Ok() says whether the limit could be set.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Ok() const { return ok_; }

private:
    unsigned long oldCurrent_ = 0;
    void (*oldHandler_)(int) = nullptr;
    bool ok_ = false;
};

// Root may read and write past file permissions: while this object lives,
// the thread that made it cannot (its effective capabilities lose the
// overrides), so that a test sees what the permissions refuse a user.
// Nothing changes for a process without those capabilities.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride();
    ~WithoutPermissionOverride();
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    struct Saved;
    Saved* saved_ = nullptr;
};

// Whether this thread can create a file in the folder now (tried, and the
// file removed again).
bool CanCreateIn(const std::string& folder);

// The names in a folder, sorted; empty when it cannot be read.
std::vector<std::string> ListFolder(const std::string& dir);

// The whole file; empty when it cannot be read.
std::vector<u8> ReadBytes(const std::string& path);
// Replaces the file; throws std::runtime_error when it cannot be written.
void WriteBytes(const std::string& path, const std::vector<u8>& bytes);
// n bytes with byte i = (i * 7 + seed) & 0xFF.
std::vector<u8> Pattern(size_t n, u8 seed);

}  // namespace testing_support
