/*
 * Builds fixture paths and byte copies for the loader tests, and starts the core before each test
 * and shuts it down after.
 */
#include "tests/loaders/loader_test_util.h"

#include <fstream>
#include <stdexcept>

#include "core/machine/callbacks.h"
#include "core/machine/log.h"
#include "core/machine/machine.h"
#include "core/machine/rom_image.h"
#include "tests/support/machine_fixture.h"

namespace loader_test {

std::string FixturePath(const std::string& name) { return std::string(MIRELO_LOADER_FIXTURES) + "/" + name; }

std::vector<u8> ReadBytes(const std::string& path) {
    // This temporary stream only probes that the file opens; the shared reader opens it again.
    if (!std::ifstream(path, std::ios::binary)) throw std::runtime_error("cannot read " + path);
    return testing_support::ReadBytes(path);
}

std::vector<u8> Image(const RomImage& rom) { return std::vector<u8>(rom.data, rom.data + rom.size); }

}  // namespace loader_test

void LoaderTest::SetUp() {
    CoreInit();
    // Tests compare the whole log, so lines from an earlier test must go.
    testing_support::RecordedLog().clear();
    testing_support::InstallRecordingCallbacks();
    testing_support::CountClearLogCalls();
    SetLogFlags(1, 0, 0, 0, 0, 0, 0);
    SelectFastMode();
    SetClearLogOnLoad(0);
}

void LoaderTest::TearDown() {
    CoreShutdown();
    SetLogFlags(0, 0, 0, 0, 0, 0, 0);
    SetClearLogOnLoad(0);
    // Cleared last, so the recording callbacks stay installed while CoreShutdown runs.
    EmuCallbacks = {};
}
