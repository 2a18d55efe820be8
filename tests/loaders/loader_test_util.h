// Shared pieces of the cartridge loader tests: fixture paths, files read
// whole, and a fixture that records log lines and ClearLog calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/machine/rom_image.h"
#include "core/types.h"
#include "tests/support/files.h"

namespace loader_test {

// A file made at build time by make_loader_fixtures.
std::string FixturePath(const std::string& name);

// The whole file; throws when it cannot be opened, as the tests slice what
// they read.
std::vector<u8> ReadBytes(const std::string& path);

// The loaded cartridge's bytes.
std::vector<u8> Image(const RomImage& rom);

}  // namespace loader_test

// Core started, recording callbacks installed (ClearLog counted by
// ClearLogCalls), LogInf on, fast mode, and ClearLogOnLoad at its start
// value 0.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    testing_support::TempDir temp_;
};
