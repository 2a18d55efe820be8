// Shared pieces of the cartridge loader tests: fixture paths, a temporary
// folder, and a fixture that records log lines and ClearLog calls.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/types.h"

namespace loader_test {

// A file made at build time by make_loader_fixtures.
std::string FixturePath(const std::string& name);

std::vector<u8> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<u8>& bytes);

// A fresh folder removed with its contents at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

// Log lines (as RecordedLog) and the number of ClearLog calls; ClearLog
// empties the recorded lines as the console would.
int ClearLogCalls();

}  // namespace loader_test

// Core started, recording callbacks installed, LogInf on, fast mode, and
// ClearLogOnLoad at its start value 0.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    loader_test::TempDir temp_;
};
